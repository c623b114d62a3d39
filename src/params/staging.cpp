/*
 * Keeps a written word aside until the link's reply action runs, then puts it in the image and
 * tells the listener.
 */
#include "staging.h"

#include "drivelink.h"
#include "parameterimage.h"

void Staging::StageImageWord(int word, uint16_t value)
{
    m_staged = {word, value};
    m_link.setReplyAction({QStringLiteral("CommitStagedWord"), [this] { CommitStagedWord(); }});
}

void Staging::CommitStagedWord()
{
    m_image.setWord(m_staged.word, m_staged.value);
    m_image.markFromDrive(m_staged.word, 1);
    if (m_committed)
        m_committed(m_staged.word, m_staged.value);
}
