#include "multibus.h"

#include "anycomm.h"
#include "progressbar.h"

#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Where the buses wait for each other's checks: none goes on to write
// until all have checked, and none does if one check failed.
class CheckGate {
public:
    explicit CheckGate(size_t buses) : m_waiting(buses) {}
    bool arrive(bool passed)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_failed = m_failed || !passed;
        if (--m_waiting == 0)
            m_done.notify_all();
        m_done.wait(lock, [this] { return m_waiting == 0; });
        return !m_failed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    size_t m_waiting;
    bool m_failed = false;
};

// Thrown on a bus whose own check passed when another bus's failed.
struct FailedElsewhere {};

} // namespace

std::vector<DriveResult> runBusesInParallel(CliContext &c, const BusCheck &first, const DriveBody &body)
{
    CheckGate gate(c.buses.size());
    std::mutex mutex; // guards failures
    std::vector<std::vector<DriveResult>> byBus(c.buses.size());
    std::vector<CliFailure> failures;
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < c.buses.size(); ++i) {
        threads.emplace_back(QThread::create([&, i] {
            const BusPlan &plan = c.buses[i];
            // Made on this thread: the port's notifiers and the link's timer belong to its event loop.
            AnyComm comm;
            QString outText;
            QString errText;
            QTextStream out(&outText);
            QTextStream err(&errText);
            CliContext bc{c.options, out, err, comm, c.bus, plan.addresses, {}};
            bc.bus.port = plan.port;
            bc.buses = c.buses;
            bc.severalBuses = true;
            bc.progress = c.progress;
            bc.afterDrive = [&] {
                out.flush();
                err.flush();
                c.progress->printAbove(c.err, std::exchange(errText, {}));
                c.progress->printAbove(c.out, std::exchange(outText, {}));
            };
            bool arrived = !first;
            const BusCheck gated = [&](CliContext &bc, BusClient &bus) {
                try {
                    first(bc, bus);
                } catch (const CliFailure &) {
                    arrived = true;
                    gate.arrive(false);
                    throw;
                }
                arrived = true;
                if (!gate.arrive(true))
                    throw FailedElsewhere{};
            };
            std::vector<DriveResult> &own = byBus[i]; // this thread's alone
            try {
                runDrivesOfBus(bc, first ? gated : BusCheck(), body, own);
            } catch (const CliFailure &f) {
                const std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(f);
            } catch (const FailedElsewhere &) {
            }
            // A bus whose port did not open has nothing to check.
            if (!arrived)
                gate.arrive(true);
            bc.afterDrive();
        }));
    }
    for (const auto &thread : threads)
        thread->start();
    for (const auto &thread : threads)
        thread->wait();
    if (!failures.empty()) {
        CliFailure worst{ExitOk, {}};
        QStringList messages;
        for (const CliFailure &f : failures) {
            worst.status = std::max(worst.status, f.status);
            messages << f.message;
        }
        worst.message = messages.join(QLatin1Char('\n'));
        throw worst;
    }
    // The table in the order of the command line, whichever bus ended first.
    std::vector<DriveResult> results;
    for (const auto &bus : byBus)
        results.insert(results.end(), bus.begin(), bus.end());
    return results;
}
