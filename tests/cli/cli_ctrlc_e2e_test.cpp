// Ctrl+C during load and set: the tool stops after the write in flight,
// says where, and leaves the rest of the drive, and drives not yet started,
// as they were.
#include "clirun.h"
#include "drivefiles.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Every setting a download writes, each changed and still within its range.
const QMap<int, int> kEveryChange = {{1, 201},   {2, 999},   {3, 51},    {6, 301},   {7, 51},    {13, 4999},
                                     {14, 1666}, {15, 0x0104}, {16, 3},  {17, 6666}, {18, 11},   {19, 11},
                                     {20, 1},    {21, 834},  {22, 1668}, {23, 2501}, {24, 3334}, {25, 4168},
                                     {26, 5001}, {27, 5834}, {30, 3},    {31, 84}};
// The words a download writes, in order; 28 and 29 the drive measures, so
// its noise may change them.
const std::vector<int> kDownloaded = {1, 2, 3, 6, 7, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31};
const char *const kNames[32] = {"DriveVariant", "Ci", "CurrentLimit", "OverCurTime", "", "", "Vp", "Vi", "", "", "",
                                "", "", "MaxInputSpeed", "InternalSpeed", "HallPhasePolePair", "InputSelect",
                                "VelocityLimit", "RiseTime", "DecTime", "Speed0", "Speed1", "Speed2", "Speed3",
                                "Speed4", "Speed5", "Speed6", "Speed7", "", "", "SignalPolarity", "StopVel"};

// The tool started with its frame log on standard error, and SIGINT sent
// as soon as the first write request is on the line.
CliRun interruptAtFirstWrite(const QStringList &args)
{
    QProcess cli;
    cli.setReadChannel(QProcess::StandardError);
    startCli(cli, args, {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("bldc.frames.debug=true")}});
    QString err;
    const QRegularExpression write(QStringLiteral("tx \"[0-9A-F]{2} 06 "));
    while (!err.contains(write) && cli.waitForReadyRead(10000))
        err += QString::fromUtf8(cli.readAllStandardError());
    EXPECT_TRUE(err.contains(write)) << err.toStdString();
    ::kill(pid_t(cli.processId()), SIGINT);
    CliRun r = finishCli(cli);
    r.err.prepend(err);
    return r;
}

// The drive's words in the order written: the first `written` hold the new
// values, the rest the old ones.
void heldUpTo(const Dump &d, int address, const std::vector<int> &order, const QMap<int, int> &wanted, int written)
{
    for (size_t i = 0; i < order.size(); ++i) {
        const int k = order[i];
        EXPECT_EQ(d.word(address, k), int(i) < written ? wanted.value(k, kStart[k]) : kStart[k])
            << "address " << address << ", word " << k << ", " << written << " written";
    }
}

// How many writes the message says were done on the drive at address, after
// which register; -1 when it names none or another one.
int writtenBeforeStop(const QString &err, int address, const QString &device, const std::vector<int> &order,
                      int total)
{
    const QRegularExpression stopped(
        QStringLiteral("Stopped by Ctrl\\+C after register 0x80([0-9A-F]{2}) \\((\\w+)\\), (\\d+) of %1 written: the "
                       "drive at address %2 on %3 holds a mix of old and new values.")
            .arg(total)
            .arg(address)
            .arg(QRegularExpression::escape(device)));
    const QRegularExpressionMatch m = stopped.match(err);
    if (!m.hasMatch())
        return -1;
    const int written = m.captured(3).toInt();
    const int word = m.captured(1).toInt(nullptr, 16);
    if (written < 1 || size_t(written) > order.size() || order[size_t(written - 1)] != word
        || m.captured(2) != QLatin1String(kNames[word]))
        return -1;
    return written;
}

// The drives the summary names as not started, such as "address 5 on /dev/pts/3".
QStringList notStarted(const QString &err)
{
    const QString lead = QStringLiteral("not started, so left as they were: ");
    const int from = err.indexOf(lead);
    if (from < 0)
        return {};
    const int end = err.indexOf(QLatin1String(".\n"), from);
    return err.mid(from + lead.size(), end - from - lead.size()).split(QStringLiteral(", "));
}

struct Bus {
    std::unique_ptr<SimProcess> sim;
    QString dump;
};

// Drives at 1 and 5 on each of so many buses, each answering 40 ms after a
// request: a download takes about a second.
std::vector<Bus> slowBuses(const QTemporaryDir &dir, int count)
{
    std::vector<Bus> buses;
    for (int i = 0; i < count; ++i) {
        const QString dump = dir.filePath(QStringLiteral("drive%1.dump").arg(i));
        buses.push_back({std::make_unique<SimProcess>(QStringList{"--baud", "115200", "--delay-ms", "40", "--address",
                                                                  "1,5", "--dump", dump}),
                         dump});
    }
    return buses;
}

} // namespace

TEST(CliCtrlC, LoadStopsAfterTheWriteInFlightAndStartsNoOtherDrive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("all.esp"));
    ASSERT_TRUE(writeParameterFile(file, kEveryChange));
    // One bus, then two at once: each bus stops the drive it is writing to,
    // or starts none.
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        std::vector<Bus> buses = slowBuses(dir, count);
        QStringList args{"load", file, "--baud", "115200"};
        for (const Bus &b : buses) {
            ASSERT_FALSE(b.sim->device().isEmpty());
            args << "--port" << b.sim->device() + QStringLiteral("@1,5");
        }
        const CliRun r = interruptAtFirstWrite(args);
        EXPECT_EQ(r.status, 130) << r.err.toStdString();
        const QStringList untouched = notStarted(r.err);
        int stopped = 0;
        for (Bus &b : buses) {
            const QString device = b.sim->device();
            b.sim->stop();
            const Dump d = Dump::read(b.dump);
            // Another bus's first write may come before this one's: then
            // this bus had not started its first drive.
            int written = writtenBeforeStop(r.err, 1, device, kDownloaded, 24);
            // Whatever the scheduling, a bus stopped after an acknowledged
            // write, or it is unchanged and says so: not started, or its
            // first drive asked (the read before its first write) but not
            // yet written to.
            const QString leftAlone =
                QStringLiteral("Stopped by Ctrl+C before the first write: the drive at address 1 on %1 is unchanged.")
                    .arg(device);
            if (written > 0)
                ++stopped;
            else
                EXPECT_TRUE(untouched.contains(QStringLiteral("address 1 on %1").arg(device)) || r.err.contains(leftAlone))
                    << r.err.toStdString();
            heldUpTo(d, 1, kDownloaded, kEveryChange, std::max(written, 0));
            heldUpTo(d, 5, kDownloaded, kEveryChange, 0);
            EXPECT_TRUE(untouched.contains(QStringLiteral("address 5 on %1").arg(device))) << r.err.toStdString();
        }
        // The write seen went out on one of them.
        EXPECT_GE(stopped, 1) << r.err.toStdString();
        const QString table = count == 1 ? QStringLiteral("      1  stopped\n      5  not started\n")
                                         : QStringLiteral("        1  stopped\n");
        EXPECT_TRUE(r.out.contains(table)) << r.out.toStdString();
    }
}

TEST(CliCtrlC, SetStopsAfterTheWriteInFlight)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Bus> buses = slowBuses(dir, 1);
    const QString device = buses[0].sim->device();
    ASSERT_FALSE(device.isEmpty());
    const CliRun r = interruptAtFirstWrite(
        {"set", "Ci=201", "Vp=301", "Vi=51", "RiseTime=1.1", "StopVel=84", "--port", device, "--baud", "115200"});
    EXPECT_EQ(r.status, 130) << r.err.toStdString();
    buses[0].sim->stop();
    const std::vector<int> order = {1, 6, 7, 18, 31};
    const int written = writtenBeforeStop(r.err, 1, device, order, 5);
    EXPECT_GT(written, 0) << r.err.toStdString();
    heldUpTo(Dump::read(buses[0].dump), 1, order, {{1, 201}, {6, 301}, {7, 51}, {18, 11}, {31, 84}}, written);
}

// monitor runs until a signal, then ends cleanly: its recording whole, the
// terminal's handlers its own again.
TEST(CliSignals, MonitorEndsCleanlyOnCtrlCOrSigterm)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        SimProcess sim(QStringList{"--baud", "115200"});
        ASSERT_FALSE(sim.device().isEmpty());
        const QString csv = dir.filePath(QStringLiteral("live.csv"));
        QProcess cli;
        startCli(cli, {"monitor", "--interval", "100", "--csv", csv, "--port", sim.device(), "--baud", "115200"});
        // Two rows: one to wait on, one behind the header.
        const auto rows = [&] {
            QFile f(csv);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
        };
        // However slowly a loaded machine starts it; a program that ended
        // early stops the wait.
        const QDeadlineTimer patience(30000);
        while (rows() < 3 && !patience.hasExpired() && !cli.waitForFinished(50)) {
        }
        ASSERT_GE(rows(), 3) << cli.readAllStandardError().toStdString();
        ::kill(pid_t(cli.processId()), signal);
        const CliRun r = finishCli(cli);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.endsWith('\n')) << "only whole rows";
    }
}
