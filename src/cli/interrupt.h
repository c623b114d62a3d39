#pragma once

#include "clifailure.h"

#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

// The command line's one way to take signals. While a scope lives, the
// signals given only set a flag that the command reads between its steps,
// so that a drive is never left with half a frame, nor the master without
// its acknowledgement; the handlers before it come back when it goes.
class SignalScope {
public:
    enum class Second {
        SetsTheFlag, // a second signal must not cut short restoring writes
        EndsAtOnce,  // a second signal ends the program at once, and says so
    };
    // ignoreBrokenPipe: a closed output must not kill the program between a
    // write to the drive and the one that puts it back.
    explicit SignalScope(std::initializer_list<int> taken, Second second = Second::SetsTheFlag,
                         bool ignoreBrokenPipe = false);
    ~SignalScope();
    SignalScope(const SignalScope &) = delete;
    SignalScope &operator=(const SignalScope &) = delete;

    // The last signal caught since the scope began; 0 for none.
    static int caught();

private:
    std::vector<std::pair<int, struct sigaction>> m_previous;
};

// Ctrl+C while a command writes to drives: the first one asks the command
// to stop after the write in flight; a second one ends the program at once.
class InterruptGuard : public SignalScope {
public:
    InterruptGuard() : SignalScope({SIGINT}, Second::EndsAtOnce) {}

    static bool interrupted() { return caught() != 0; }
};

// The failure that ends a drive's writes after Ctrl+C: where they stopped
// (after the word lastWord, -1 before any), so many of total written, and
// what that leaves in the drive at where.
CliFailure stoppedByCtrlC(const QString &where, int lastWord, int written, int total);
