// step: a speed step on one drive, measured, and everything it wrote put back.
#include "clicontext.h"
#include "eventwait.h"
#include "interrupt.h"
#include "perdrive.h"
#include "steptest.h"

#include <QCoreApplication>
#include <csignal>
#include <poll.h>
#include <tuple>
#include <unistd.h>

namespace {

// Whether whoever reads standard output has gone (a pipe's reader closed).
bool outputClosed()
{
    // No events are asked for, as poll reports POLLERR and POLLHUP regardless. The timeout of 0
    // makes this a check that never waits, so it can run inside the event loop.
    pollfd fd{STDOUT_FILENO, 0, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLERR | POLLHUP)) != 0;
}

// One decimal in fixed notation, so 12.34 gives 12.3. An empty value gives the bare JSON word
// null, without quotes.
QString jsonNumber(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'f', 1) : QStringLiteral("null");
}

QString jsonEdge(const std::optional<EdgeFigures> &f, StepEdge edge)
{
    if (!f)
        return QStringLiteral("null");
    // A figure that could not be measured is null, with its reason beside it.
    const QLocale c = QLocale::c();
    QString reasons;
    // Each reason brings its own leading comma, so the collected text can follow the ripple figure
    // directly and may be empty.
    const auto reason = [&](const char *name, const QString &why) {
        reasons += QStringLiteral(", \"%1\": %2").arg(QLatin1String(name), jsonString(why));
    };
    if (!f->t10Ms)
        reason("t10Reason", missingText(f->t10Missing, *f, edge, c));
    if (!f->t90Ms)
        reason("t90Reason", missingText(f->t90Missing, *f, edge, c));
    if (!f->settlingMs)
        reason("settlingReason", missingText(f->settlingMissing, *f, edge, c));
    if (!f->rippleRpm)
        reason("rippleReason", rippleText(*f, c));
    // The eight strings go in through one arg call, which fills their places in a single pass: a
    // percent sign inside a reason is not taken for a place marker.
    return QStringLiteral("{\"fromRpm\": %1, \"toRpm\": %2, \"rampMs\": %3, \"t10Ms\": %4, \"t90Ms\": %5, "
                          "\"overshootRpm\": %6, \"overshootPercent\": %7, \"settlingMs\": %8, \"rippleRpm\": %9%10}")
        .arg(f->fromRpm)
        .arg(f->toRpm)
        .arg(jsonNumber(f->rampMs), jsonNumber(f->t10Ms), jsonNumber(f->t90Ms), jsonNumber(f->overshootRpm),
             jsonNumber(f->overshootPercent), jsonNumber(f->settlingMs), jsonNumber(f->rippleRpm), reasons);
}

// The objects keep the order of the runs, and no runs give an empty array. The edges are finished
// JSON already, so they are inserted without quoting.
QString jsonRuns(const std::vector<StepRun> &runs)
{
    QStringList out;
    for (const StepRun &run : runs)
        out << QStringLiteral("{\"vp\": %1, \"vi\": %2, \"samples\": %3, \"samplesPerSecond\": %4, \"up\": %5, "
                              "\"down\": %6}")
                   .arg(run.gains.vp)
                   .arg(run.gains.vi)
                   .arg(run.samples.size())
                   .arg(QString::number(run.samplesPerSecond, 'f', 1), jsonEdge(run.up, StepEdge::Up),
                        jsonEdge(run.down, StepEdge::Down));
    return QLatin1Char('[') + out.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void printRuns(QTextStream &out, const std::vector<StepRun> &runs)
{
    // The C locale keeps the printed figures the same whatever the user's language settings are.
    const QLocale c = QLocale::c();
    for (size_t i = 0; i < runs.size(); ++i) {
        const StepRun &run = runs[i];
        out << QStringLiteral("Run %1, Vp %2, Vi %3: %4 samples, %5 a second\n")
                   .arg(i + 1)
                   .arg(run.gains.vp)
                   .arg(run.gains.vi)
                   .arg(run.samples.size())
                   .arg(run.samplesPerSecond, 0, 'f', 1);
        // The tuples hold pointers to the optional edges: *edge is the optional, **edge its
        // figures. An edge without figures prints no line.
        for (const auto &[name, edge, kind] :
             {std::tuple{"up", &run.up, StepEdge::Up}, std::tuple{"down", &run.down, StepEdge::Down}}) {
            if (!*edge)
                continue;
            // The width of -4 pads on the right, so "up" takes as much room as "down" and the
            // figures line up.
            out << QStringLiteral("  %1 %2 -> %3 RPM")
                       .arg(QLatin1String(name), -4)
                       .arg((*edge)->fromRpm)
                       .arg((*edge)->toRpm);
            if ((*edge)->rampMs > 0)
                out << ", " << measuredFromText(**edge, c);
            out << ": " << edgeText(**edge, kind, c) << '\n';
        }
    }
}

} // namespace

// Works in two halves: prepare yields a plan to show, and only start sets the test going.
// Refusals, a missing yes option and an early signal all leave between the two. Once started, the
// test is waited for until it is no longer busy, and the end is then turned into a status and a
// report.
int runStep(CliContext &c)
{
    if (c.addresses.size() != 1)
        throw CliFailure{ExitUsage, QStringLiteral("step moves one motor: give one --address.")};
    StepSettings settings;
    settings.startRpm = c.options.startRpm.value_or(0);
    // Relies on targetRpm being set, and below on vi being set whenever vp is: reading an empty
    // optional is undefined.
    settings.targetRpm = *c.options.targetRpm;
    settings.holdMs = c.options.holdMs;
    if (c.options.vp)
        settings.secondGains = GainSet{uint16_t(*c.options.vp), uint16_t(*c.options.vi)};
    settings.softDisableWhenStopped = !c.options.noSoftDisable;
    settings.removeRamps = c.options.noRamps;

    // From the first: a signal before the start means no start, and a closed
    // output must not kill the program between a set-point and its write back.
    // Ctrl+C, SIGTERM and SIGHUP end the test through its restoring writes.
    const SignalScope endOnSignals({SIGINT, SIGTERM, SIGHUP}, SignalScope::Second::SetsTheFlag, true);
    BusClient bus(c.comm, c.bus, &c.err);
    bus.open();
    bus.setAddress(c.addresses.front());
    StepTest test(bus.link());
    // The test moves on through events, so they must be kept running while it is busy. The
    // callback runs after each wait, and an empty one is allowed.
    const auto waitWhileBusy = [&](const std::function<void()> &each) {
        while (test.busy()) {
            waitForEvents(50);
            if (each)
                each();
        }
    };
    test.prepare(settings);
    waitWhileBusy({});
    if (!test.plan())
        throw CliFailure{ExitNoAnswer, test.endText()};
    // The plan goes where the user reads it; with --json standard output is the script's.
    QTextStream &text = c.options.json ? c.err : c.out;
    text << test.plan()->text() << '\n';
    text.flush();
    // Judged before the yes option is looked at, so a trial without it already ends in ExitRefused
    // when the real run would not start.
    const QStringList refusals = test.plan()->refusals();
    if (!refusals.isEmpty())
        throw CliFailure{ExitRefused, QStringLiteral("Not started: %1").arg(refusals.join(QLatin1Char(' ')))};
    if (!c.options.yes) {
        text << "Nothing was written: give --yes to run it.\n";
        return ExitOk;
    }

    // The waits above do not look at the flag, so a signal that came during preparation is caught
    // here, before start.
    if (SignalScope::caught())
        throw CliFailure{ExitInterrupted, QStringLiteral("Stopped by signal %1 before the start: nothing was written.")
                                              .arg(SignalScope::caught())};
    bool outputGone = false;
    if (!test.start())
        throw CliFailure{ExitRefused, QStringLiteral("Not started: the link to %1 is busy.").arg(bus.where())};
    waitWhileBusy([&] {
        // A stop is asked for only while the test runs; in any other phase it is left to reach its
        // own end.
        if (test.phase() != StepTest::Phase::Running)
            return;
        // Once set it stays set and the output is not polled again. The report below uses it to
        // name the cause.
        outputGone = outputGone || outputClosed();
        if (SignalScope::caught() || outputGone)
            test.stop();
    });

    int status = ExitOk;
    // Settings not put back outrank every other result: a test that completed, or was stopped by a
    // signal, still gives ExitNoAnswer if restored is false.
    if (!test.restored())
        status = ExitNoAnswer;
    else if (test.end() == StepTest::End::Stopped)
        status = ExitInterrupted;
    else if (test.end() == StepTest::End::ReadUnanswered)
        status = ExitNoAnswer;
    else if (test.end() != StepTest::End::Completed)
        status = ExitRefused;
    QString report = test.report();
    // The test's own text blames the user for every stop, so the real cause is put in: SIGINT,
    // number 2, gives "Stopped by signal 2." If the output closed as well, that is the cause
    // named.
    if (test.end() == StepTest::End::Stopped)
        report.replace(QLatin1String("Stopped by the user."),
                       outputGone ? QStringLiteral("Stopped: the output was closed.")
                                  : QStringLiteral("Stopped by signal %1.").arg(SignalScope::caught()));
    if (c.options.json) {
        c.jsonFields = {{QStringLiteral("runs"), jsonRuns(test.runs())},
                        {QStringLiteral("samplesPerSecond"), QString::number(test.sampleRate(), 'f', 1)},
                        {QStringLiteral("restored"), test.restored() ? QStringLiteral("true") : QStringLiteral("false")},
                        {QStringLiteral("report"), jsonString(report)}};
        // The report is passed as the message only on failure; the report field carries it in both
        // cases.
        printJsonObject(c, c.addresses.front(), status, status == ExitOk ? QString() : report);
    } else {
        printRuns(c.out, test.runs());
        c.out << QStringLiteral("Speeds read %1 times a second.\n").arg(test.sampleRate(), 0, 'f', 1);
        c.out.flush();
    }
    // What was put back, and what was not, goes where a closed output cannot lose it.
    c.err << report << '\n';
    c.err.flush();
    return status;
}
