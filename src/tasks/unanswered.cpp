/*
 * Puts the progress back to zero and turns a failed transaction into a message or, for a write,
 * into a lost-write check where one is set.
 */
#include "unanswered.h"

#include "failurewords.h"
#include "lostwrite.h"
#include "notifier.h"
#include "progress.h"

void Unanswered::tell(const LineEnd &end)
{
    m_progress.set(0);
    if (const QString text = unansweredText(end.request, end.failure); !text.isEmpty())
        m_notifier.message(text);
}

void Unanswered::tellWrite(const LineEnd &end)
{
    // Tested first, so that the port's loss touches neither the progress nor the check.
    if (end.portLost())
        return;
    m_progress.set(0);
    if (m_lostWrite)
        m_lostWrite->handle(end.request, end.failure);
    else
        m_notifier.message(writeLostText(end.failure));
}
