#include "interrupt.h"

#include "parameterimage.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> g_interrupts{0};
struct sigaction g_previous;

void onInterrupt(int)
{
    // Only async-signal-safe calls here: a flag, or write and _exit for the second.
    if (g_interrupts.fetch_add(1) > 0) {
        static const char kText[] = "\nbldc-config-cli: Stopped at once by a second Ctrl+C: whether the drive took "
                                    "the request in flight is not known.\n";
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kText, sizeof kText - 1);
        _exit(ExitInterrupted);
    }
}

} // namespace

InterruptGuard::InterruptGuard()
{
    g_interrupts = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read or poll the signal cuts short goes on.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previous);
}

InterruptGuard::~InterruptGuard()
{
    sigaction(SIGINT, &g_previous, nullptr);
}

bool InterruptGuard::interrupted()
{
    return g_interrupts.load() > 0;
}

CliFailure stoppedByCtrlC(const QString &where, int lastWord, int written, int total)
{
    if (lastWord < 0)
        return {ExitInterrupted, QStringLiteral("Stopped by Ctrl+C before the first write: the drive at %1 is "
                                                "unchanged.").arg(where)};
    return {ExitInterrupted, QStringLiteral("Stopped by Ctrl+C after register %1 (%2), %3 of %4 written: the drive "
                                            "at %5 holds a mix of old and new values.")
                                 .arg(registerHex(registerOf(lastWord)), QLatin1String(kRegisterMap[size_t(lastWord)].name))
                                 .arg(written)
                                 .arg(total)
                                 .arg(where)};
}
