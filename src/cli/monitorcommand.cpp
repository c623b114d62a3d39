// monitor: the live values, sampled at an interval.
#include "clicontext.h"
#include "parameterimage.h"
#include "parametertable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_stop{false};

void onInterrupt(int)
{
    g_stop = true;
}

// The measured and reported values, in the order of the columns.
const char *const kLiveNames[] = {"VelFeed", "VelFeedback", "CurFeedback", "SupplyVoltage", "SvInputVoltage",
                                  "AdcOffset", "EnPin", "BkPin", "FrPin", "X1X2X3", "HallStates",
                                  "Short", "HallValueError", "HallPulseError", "OverCurrent", "LowVoltage",
                                  "OverVoltage", "SoftDisable"};

// Two short reads instead of one of 26 registers: words 4..12 and 28..29.
RegisterBlock sample(BusClient &bus)
{
    RegisterBlock block{};
    const std::vector<uint16_t> first = bus.read(AdcOffset, WarningStates - AdcOffset + 1);
    std::copy(first.begin(), first.end(), block.begin() + AdcOffset);
    const std::vector<uint16_t> second = bus.read(SvInputVoltage, 2);
    std::copy(second.begin(), second.end(), block.begin() + SvInputVoltage);
    return block;
}

QString csvHeader()
{
    QStringList columns{QStringLiteral("timestamp"), QStringLiteral("elapsed_ms")};
    for (const char *name : kLiveNames) {
        const Parameter &p = parameterNamed(name);
        columns << (*p.unit ? QStringLiteral("%1_%2").arg(QLatin1String(name), QLatin1String(p.unit))
                            : QLatin1String(name));
    }
    return columns.join(QLatin1Char(','));
}

QString csvRow(const QDateTime &when, qint64 elapsedMs, const RegisterBlock &block)
{
    QStringList cells{when.toString(Qt::ISODateWithMs), QString::number(elapsedMs)};
    for (const char *name : kLiveNames) {
        const Parameter &p = parameterNamed(name);
        cells << parameterText(p, block[size_t(p.word)], QLocale::c());
    }
    return cells.join(QLatin1Char(','));
}

QString textRow(const QDateTime &when, const RegisterBlock &block)
{
    QStringList cells{when.toString(QStringLiteral("HH:mm:ss.zzz"))};
    QStringList warnings;
    for (const char *name : kLiveNames) {
        const Parameter &p = parameterNamed(name);
        const QString text = parameterText(p, block[size_t(p.word)], QLocale::c());
        if (p.word == WarningStates) {
            if (p.bitsOf(block[size_t(p.word)]))
                warnings << QLatin1String(name);
            continue;
        }
        cells << QStringLiteral("%1=%2%3").arg(QLatin1String(name), text,
                                               *p.unit ? QLatin1String(p.unit) : QLatin1String(""));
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
    QFile csv(c.options.csv);
    if (!c.options.csv.isEmpty() && !csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw CliFailure{ExitFile, QStringLiteral("Cannot write %1: %2").arg(c.options.csv, csv.errorString())};
    BusClient bus(c.comm, c.bus);
    bus.open();
    bus.setAddress(c.addresses.front());

    g_stop = false;
    const auto previousInt = std::signal(SIGINT, onInterrupt);
    const auto previousTerm = std::signal(SIGTERM, onInterrupt);
    if (csv.isOpen())
        csv.write((csvHeader() + QLatin1Char('\n')).toUtf8());
    QElapsedTimer clock;
    clock.start();
    int taken = 0;
    int answered = 0;
    QDeadlineTimer next(0);
    while (!g_stop && (c.options.count == 0 || taken < c.options.count)) {
        waitUntil(next);
        if (g_stop)
            break;
        next = QDeadlineTimer(c.options.intervalMs);
        const QDateTime when = QDateTime::currentDateTimeUtc();
        const qint64 elapsed = clock.elapsed();
        ++taken;
        try {
            const RegisterBlock block = sample(bus);
            ++answered;
            if (csv.isOpen()) {
                csv.write((csvRow(when, elapsed, block) + QLatin1Char('\n')).toUtf8());
                csv.flush(); // a crash loses no sample already taken
            } else {
                c.out << textRow(when, block) << '\n';
                c.out.flush();
            }
        } catch (const CliFailure &f) {
            if (f.status != ExitNoAnswer || !bus.isOpen())
                throw;
            c.err << when.toString(QStringLiteral("HH:mm:ss.zzz")) << " no answer from " << bus.where() << '\n';
            c.err.flush();
        }
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (answered == 0 && taken > 0)
        throw CliFailure{ExitNoAnswer, QStringLiteral("No sample was answered by %1.").arg(bus.where())};
    return ExitOk;
}
