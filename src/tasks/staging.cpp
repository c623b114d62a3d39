/*
 * Queues one register write per edit and settles it in the callback, which leads either to
 * commit() or to m_unanswered.
 */
#include "staging.h"

#include "drivelink.h"
#include "parameterimage.h"
#include "unanswered.h"

void Staging::StageImageWord(int word, uint16_t value)
{
    m_staged = {word, value};
    // word and value are captured by copy, because a later edit may have replaced m_staged before
    // this answer comes.
    m_user.send(LineRequest::write(registerOf(word), value), [this, word, value](const LineEnd &end) {
        if (end.answered)
            commit(word, value);
        else
            m_unanswered.tellWrite(end);
    });
}

void Staging::commit(int word, uint16_t value)
{
    m_image.setWord(word, value);
    m_image.markFromDrive(word, 1);
    if (m_committed)
        m_committed(word, value);
}
