#pragma once

#include "linequeue.h"

class LostWrite;
class Notifier;
class Progress;

// What is said of a transaction given up on when its owner has nothing of
// its own to say: "overtime", or what the drive said; a lost write goes to
// the lost-write check, which finds out what the drive holds. Either ends
// the user's progress. The port's loss is left to the port's own message.
class Unanswered {
public:
    // lostWrite: none, and a lost write is only said ("overtime").
    Unanswered(Progress &progress, Notifier &notifier, LostWrite *lostWrite = nullptr)
        : m_progress(progress), m_notifier(notifier), m_lostWrite(lostWrite)
    {
    }

    void tell(const LineEnd &end);
    void tellWrite(const LineEnd &end);

private:
    Progress &m_progress;
    Notifier &m_notifier;
    LostWrite *m_lostWrite;
};
