// monitor: the live values, sampled at an interval.
#include "clicontext.h"
#include "parameterimage.h"
#include "apperror.h"
#include "livevalues.h"
#include "parametertable.h"
#include "samplerecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_stop{false};

void onInterrupt(int)
{
    g_stop = true;
}

// The values and reads of the window's Monitor page, and its CSV rows.
PollSample sample(BusClient &bus, const QElapsedTimer &clock)
{
    PollSample sample;
    for (const RegisterRange &range : pollRanges()) {
        const int first = range.start - 0x8000;
        const std::vector<uint16_t> words = bus.read(first, range.count);
        std::copy(words.begin(), words.end(), sample.words.begin() + first);
    }
    sample.us = clock.nsecsElapsed() / 1000;
    return sample;
}

QString textRow(const QDateTime &when, const RegisterBlock &block)
{
    QStringList cells{when.toString(QStringLiteral("HH:mm:ss.zzz"))};
    QStringList warnings;
    for (const LiveValue &v : liveValues()) {
        const Parameter &p = *v.parameter;
        if (v.group == LiveGroup::Warning) {
            if (p.bitsOf(block[size_t(p.word)]))
                warnings << QLatin1String(p.name);
            continue;
        }
        cells << QStringLiteral("%1=%2%3").arg(QLatin1String(p.name), parameterText(p, block[size_t(p.word)], QLocale::c()),
                                               QLatin1String(p.unit));
    }
    cells << QStringLiteral("warnings=%1").arg(warnings.isEmpty() ? QStringLiteral("none")
                                                                  : warnings.join(QLatin1Char(',')));
    return cells.join(QLatin1Char(' '));
}

// Waits until deadline on the event loop, or until Ctrl+C.
void waitUntil(const QDeadlineTimer &deadline)
{
    while (!g_stop && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::min<qint64>(deadline.remainingTime(), 50)));
}

} // namespace

int runMonitor(CliContext &c)
{
    BusClient bus(c.comm, c.bus);
    bus.open();
    bus.setAddress(c.addresses.front());
    QElapsedTimer clock;
    clock.start();
    SampleRecorder recorder;
    if (!c.options.csv.isEmpty()) {
        try {
            recorder.start(c.options.csv, 0, QDateTime::currentDateTime());
        } catch (const AppError &e) {
            throw CliFailure{ExitFile, e.message()};
        }
    }

    g_stop = false;
    const auto previousInt = std::signal(SIGINT, onInterrupt);
    const auto previousTerm = std::signal(SIGTERM, onInterrupt);
    int taken = 0;
    int answered = 0;
    QDeadlineTimer next(0);
    while (!g_stop && (c.options.count == 0 || taken < c.options.count)) {
        waitUntil(next);
        if (g_stop)
            break;
        next = QDeadlineTimer(c.options.intervalMs);
        const QDateTime when = QDateTime::currentDateTime();
        ++taken;
        try {
            const PollSample s = sample(bus, clock);
            ++answered;
            if (recorder.recording()) {
                if (!recorder.add(s) || !recorder.flushIfDue(s.us))
                    throw CliFailure{ExitFile, recorder.error()};
            } else {
                c.out << textRow(when, s.words) << '\n';
                c.out.flush();
            }
        } catch (const CliFailure &f) {
            if (f.status != ExitNoAnswer || !bus.isOpen())
                throw;
            c.err << when.toString(QStringLiteral("HH:mm:ss.zzz")) << " no answer from " << bus.where() << '\n';
            c.err.flush();
        }
    }
    const bool recorded = recorder.stop();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (!recorded)
        throw CliFailure{ExitFile, recorder.error()};
    if (answered == 0 && taken > 0)
        throw CliFailure{ExitNoAnswer, QStringLiteral("No sample was answered by %1.").arg(bus.where())};
    return ExitOk;
}
