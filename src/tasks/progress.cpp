/*
 * Fills the gauge when a watched transaction is answered and passes every value set on to the
 * listener, if one is installed.
 */
#include "progress.h"

#include "linequeue.h"

Progress::Progress(LineQueue &queue) : m_queue(queue)
{
    m_queue.watchEnds([this](const LineRequest &request, const LineEnd &end) {
        const bool kept = request.kind == LineRequest::Kind::Read && request.answer != LineRequest::Answer::Store;
        if (end.answered && !kept && !request.ownProgress)
            set(100);
    });
}

Progress::~Progress()
{
    // The watcher captures this and must not outlive it.
    m_queue.watchEnds(nullptr);
}

void Progress::set(int value)
{
    m_value = value;
    if (m_shown)
        m_shown(value);
}
