#pragma once

#include "clifailure.h"

// Ctrl+C while a command writes to drives: the first one asks the command
// to stop after the write in flight (a drive is never left with half a
// frame, nor the master without its acknowledgement); a second one ends the
// program at once. The handler only sets a flag, which the command reads
// between writes; the previous handler comes back when the guard goes.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    static bool interrupted();
};

// The failure that ends a drive's writes after Ctrl+C: where they stopped
// (after the word lastWord, -1 before any), so many of total written, and
// what that leaves in the drive at where.
CliFailure stoppedByCtrlC(const QString &where, int lastWord, int written, int total);
