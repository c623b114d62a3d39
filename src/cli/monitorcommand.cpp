// monitor: the live values, sampled at an interval.
#include "clicontext.h"
#include "eventwait.h"
#include "interrupt.h"
#include "parameterimage.h"
#include "apperror.h"
#include "livevalues.h"
#include "parametertable.h"
#include "perdrive.h"
#include "quantitytext.h"
#include "samplerecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <csignal>
#include <memory>
#include <optional>

namespace {

// The values and reads of the window's Monitor page, and its CSV rows.
PollSample sample(BusClient &bus, const QElapsedTimer &clock)
{
    PollSample sample;
    for (const RegisterRange &range : pollRanges()) {
        // The word index is the register number less 0x8000: a range starting at 0x8010 is read
        // from word 16 and stored from word 16 on, so samples are indexed by p.word like any other
        // block.
        const int first = range.start - 0x8000;
        const std::vector<uint16_t> words = bus.read(first, range.count);
        std::copy(words.begin(), words.end(), sample.words.begin() + first);
    }
    // Taken after the last range is read, so it marks the end of the reads; nanoseconds are cut to
    // whole microseconds, 1234567 becoming 1234.
    sample.us = clock.nsecsElapsed() / 1000;
    return sample;
}

// The cells follow the order of liveValues(), except that warnings are gathered into one last cell
// wherever they stand in that list.
QString textRow(const QDateTime &when, const RegisterBlock &block)
{
    QStringList cells{when.toString(QStringLiteral("HH:mm:ss.zzz"))};
    QStringList warnings;
    for (const LiveValue &v : liveValues()) {
        const Parameter &p = *v.parameter;
        if (v.group == LiveGroup::Warning) {
            // Only a warning whose bits are not zero is named, so two active ones end the row as
            // warnings=A,B and none as warnings=none.
            if (p.bitsOf(block[size_t(p.word)]))
                warnings << QLatin1String(p.name);
            continue;
        }
        cells << QStringLiteral("%1=%2").arg(QLatin1String(p.name), quantityText(p, block[size_t(p.word)], QLocale::c()));
    }
    cells << QStringLiteral("warnings=%1").arg(warnings.isEmpty() ? QStringLiteral("none")
                                                                  : warnings.join(QLatin1Char(',')));
    // Two spaces between values, one between a number and its unit.
    return cells.join(QStringLiteral("  "));
}

// The parameters of the live values, warnings included.
const std::vector<const Parameter *> &liveParameters()
{
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const std::vector<const Parameter *> params = [] {
        std::vector<const Parameter *> all;
        for (const LiveValue &v : liveValues())
            all.push_back(v.parameter);
        return all;
    }();
    return params;
}

// Waits until deadline on the event loop, or until Ctrl+C.
void waitUntil(const QDeadlineTimer &deadline)
{
    // The signal is looked at only between slices, so each lasts at most 50 ms: with 120 ms left
    // they are about 50, 50 and 20.
    while (!SignalScope::caught() && !deadline.hasExpired())
        waitForEvents(int(std::min<qint64>(deadline.remainingTime(), 50)));
}

} // namespace

// Polls every address once per round until the count is reached or a signal is caught, then closes
// the recordings and judges each drive by whether it ever answered.
int runMonitor(CliContext &c)
{
    const QString &csv = c.options.csv;
    // Without %a every drive's recorder would be started on the same file name.
    if (c.addresses.size() > 1 && !csv.isEmpty() && !csv.contains(QLatin1String("%a")))
        throw CliFailure{ExitUsage, QStringLiteral("monitor with several addresses needs %a in the --csv file name, "
                                                   "such as live-%a.csv.")};
    BusClient bus(c.comm, c.bus, &c.err);
    bus.open();
    QElapsedTimer clock;
    clock.start();
    // The drives are polled in turn, each with its own recording.
    struct Drive {
        // Held by pointer, so a recorder stays where it is in memory while the vector grows.
        uint8_t address;
        std::unique_ptr<SampleRecorder> recorder;
        int answered = 0;
    };
    std::vector<Drive> drives;
    for (uint8_t address : c.addresses) {
        drives.push_back({address, std::make_unique<SampleRecorder>(), 0});
        if (csv.isEmpty())
            continue;
        try {
            // For address 3, live-%a.csv becomes live-3.csv. All recordings start before the first
            // poll, so a file that cannot be started ends the command with no sample taken.
            drives.back().recorder->start(QString(csv).replace(QLatin1String("%a"), QString::number(address)), 0,
                                          QDateTime::currentDateTime());
        } catch (const AppError &e) {
            throw CliFailure{ExitFile, e.message()};
        }
    }

    // An optional, so that the scope can be ended before the function returns.
    std::optional<SignalScope> endOnSignals(std::in_place, std::initializer_list<int>{SIGINT, SIGTERM});
    int taken = 0;
    // Already expired, so the first round starts at once.
    QDeadlineTimer next(0);
    // A count of 0 means no limit. Rounds are counted, not answers: a count of 5 with two drives
    // polls ten times, silent ones included.
    while (!SignalScope::caught() && (c.options.count == 0 || taken < c.options.count)) {
        waitUntil(next);
        if (SignalScope::caught())
            break;
        // Set before the reads, so their time is part of the interval: at 1000 ms with 300 ms of
        // reads, about 700 ms are waited. A round longer than the interval is followed by the next
        // without a pause.
        next = QDeadlineTimer(c.options.intervalMs);
        ++taken;
        for (Drive &d : drives) {
            bus.setAddress(d.address);
            const QDateTime when = QDateTime::currentDateTime();
            try {
                const PollSample s = sample(bus, clock);
                ++d.answered;
                if (c.options.json) {
                    c.jsonFields = {{QStringLiteral("time"), jsonString(when.toString(Qt::ISODateWithMs))},
                                    {QStringLiteral("values"), jsonParameters(s.words, liveParameters())}};
                    printJsonObject(c, d.address, ExitOk, {});
                } else if (d.recorder->recording()) {
                    // This failure is thrown inside the try, but its status is not ExitNoAnswer,
                    // so the handler below passes it on and the command ends.
                    if (!d.recorder->add(s) || !d.recorder->flushIfDue(s.us))
                        throw CliFailure{ExitFile, d.recorder->error()};
                } else {
                    c.out << drivePrefix(c, d.address) << textRow(when, s.words) << '\n';
                    c.out.flush();
                }
            } catch (const CliFailure &f) {
                // A silent drive costs only its own sample while the bus is still open; the other
                // drives and later rounds go on. Any other failure, or a closed bus, ends the
                // command.
                if (f.status != ExitNoAnswer || !bus.isOpen())
                    throw;
                c.err << when.toString(QStringLiteral("HH:mm:ss.zzz")) << " no answer from " << bus.where() << '\n';
                c.err.flush();
                if (c.options.json) {
                    c.jsonFields = {{QStringLiteral("time"), jsonString(when.toString(Qt::ISODateWithMs))}};
                    printJsonObject(c, d.address, f.status, f.message);
                }
            }
        }
    }
    bool recorded = true;
    QString recordError;
    for (Drive &d : drives) {
        // stop() stands before the && so that every recorder is stopped even after one has failed;
        // the first error is the one reported.
        if (!d.recorder->stop() && recorded) {
            recorded = false;
            recordError = d.recorder->error();
        }
    }
    endOnSignals.reset(); // the signals' own handlers for what follows
    if (!recorded)
        throw CliFailure{ExitFile, recordError};
    if (drives.size() == 1) {
        // With taken at 0 a signal came before the first round, and having no answer is then no
        // failure.
        if (drives.front().answered == 0 && taken > 0)
            throw CliFailure{ExitNoAnswer, QStringLiteral("No sample was answered by %1.").arg(bus.where())};
        return ExitOk;
    }
    // As the other commands over a list: each silent drive told, then the table.
    int worst = ExitOk;
    for (const Drive &d : drives) {
        if (d.answered == 0 && taken > 0) {
            // bus.where() is used for the message, so the bus must first be set to the drive being
            // reported.
            bus.setAddress(d.address);
            c.err << "bldc-config-cli: No sample was answered by " << bus.where() << ".\n";
            worst = ExitNoAnswer;
        }
    }
    QTextStream &table = c.options.json ? c.err : c.out;
    table << "address  result\n";
    for (const Drive &d : drives) {
        const int status = d.answered == 0 && taken > 0 ? ExitNoAnswer : ExitOk;
        table << QStringLiteral("%1  %2\n").arg(d.address, 7).arg(resultText(c, status));
    }
    return worst;
}
