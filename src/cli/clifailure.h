#pragma once

#include <QString>

// Exit status of the command-line tool: the worst outcome wins.
enum ExitStatus : int {
    ExitOk = 0,
    ExitRefused = 1, // the drive refused, or a comparison found a difference
    ExitUsage = 2,
    ExitNoAnswer = 3, // no answer, or the port failed
    ExitFile = 4,
    ExitInterrupted = 130, // stopped by Ctrl+C, as a shell tells a SIGINT
};

// A command that cannot go on: one sentence for standard error, naming the
// port, address or file, and the exit status it ends with.
struct CliFailure {
    ExitStatus status;
    QString message;
};
