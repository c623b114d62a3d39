/*
 * Turns signals into a flag that commands poll between their steps. A scope clears the shared
 * state, installs the handler and keeps the actions it displaced, which its destructor puts back.
 * The state is global because a plain signal handler gets no context, so scopes share it.
 * stoppedByCtrlC words what a stopped run of writes leaves behind.
 */
#include "interrupt.h"

#include "parameterimage.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> g_caught{0};
std::atomic<int> g_count{0};
std::atomic<bool> g_endAtOnce{false};

// fetch_add returns the count before this signal: 0 for the first, which just sets the flag, 1 for
// the second, which ends the program if the scope chose EndsAtOnce.
void onSignal(int signal)
{
    // Only async-signal-safe calls here: flags, or write and _exit.
    if (g_count.fetch_add(1) > 0 && g_endAtOnce.load()) {
        static const char kText[] = "\nbldc-config-cli: Stopped at once by a second Ctrl+C: whether the drive took "
                                    "the request in flight is not known.\n";
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kText, sizeof kText - 1);
        _exit(ExitInterrupted);
    }
    g_caught = signal;
}

} // namespace

SignalScope::SignalScope(std::initializer_list<int> taken, Second second, bool ignoreBrokenPipe)
{
    // Cleared before the first sigaction: done later, it could wipe out a signal that had just
    // been caught.
    g_caught = 0;
    g_count = 0;
    g_endAtOnce = second == Second::EndsAtOnce;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read the signal cuts short goes on; the waits of
    // the commands look at the flag at least every 50 ms.
    action.sa_flags = SA_RESTART;
    for (int signal : taken) {
        m_previous.push_back({signal, {}});
        sigaction(signal, &action, &m_previous.back().second);
    }
    if (ignoreBrokenPipe) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        m_previous.push_back({SIGPIPE, {}});
        sigaction(SIGPIPE, &ignore, &m_previous.back().second);
    }
}

SignalScope::~SignalScope()
{
    // Backwards, so that a signal saved twice ends with the action from before the scope.
    for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it)
        sigaction(it->first, &it->second, nullptr);
}

int SignalScope::caught()
{
    return g_caught.load();
}

CliFailure stoppedByCtrlC(const QString &where, int lastWord, int written, int total)
{
    // -1 has to leave here: below, lastWord indexes kRegisterMap.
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
