// The network ports against real peers on 127.0.0.1: ser2net serving the
// simulated drive's pty (raw TCP and RFC 2217), and the simulated drive's
// own Modbus TCP side, checked with libmodbus and then used by the CLI.
#include "anycomm.h"
#include "clirun.h"
#include "simprocess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fcntl.h>
#include <map>
#include <memory>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#ifdef BLDC_HAVE_LIBMODBUS
#include <modbus.h>
#endif

namespace {

// A port nobody listens on now, chosen by the system.
quint16 freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

QString findSer2net()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/sbin"});
    return path;
}

// ser2net in the foreground, serving one device on one port of 127.0.0.1;
// ready once the port takes a connection, stopped by its process id.
class Ser2net {
public:
    Ser2net(const QString &program, const QString &folder, const QString &accepter, const QString &device)
    {
        m_port = freePort();
        const QString config = folder + QStringLiteral("/ser2net.yaml");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        // kickolduser: the readiness check's connection must not keep the
        // device from the tool's.
        f.write(QStringLiteral("connection: &drive\n"
                               "  accepter: %1,127.0.0.1,%2\n"
                               "  connector: serialdev,%3,115200n81,local\n"
                               "  options:\n"
                               "    kickolduser: true\n")
                    .arg(accepter)
                    .arg(m_port)
                    .arg(device)
                    .toUtf8());
        f.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {"-n", "-d", "-c", config, "-P", folder + QStringLiteral("/ser2net.pid")});
        if (!m_process.waitForStarted(5000))
            return;
        m_ready = QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                const bool up = probe.waitForConnected(200);
                probe.abort();
                return up || m_process.state() == QProcess::NotRunning;
            },
            10000) && m_process.state() == QProcess::Running;
    }
    ~Ser2net()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() const { return m_ready; }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
};

TEST(NetPeers, CliReadsAndWritesThroughSer2net)
{
    const QString ser2net = findSer2net();
    if (ser2net.isEmpty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    struct Row {
        const char *name;
        const char *accepter;
        const char *scheme;
    };
    const Row rows[] = {
        {"raw TCP", "tcp", "tcp"},
        {"Telnet with RFC 2217", "telnet(rfc2217),tcp", "rfc2217"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString dump = dir.filePath(QStringLiteral("drive.dump"));
        SimProcess sim({"--baud", "115200", "--dump", dump});
        ASSERT_FALSE(sim.device().isEmpty());
        Ser2net server(ser2net, dir.path(), QLatin1String(r.accepter), sim.device());
        ASSERT_TRUE(server.ready());
        const QString port = QStringLiteral("%1://127.0.0.1:%2").arg(r.scheme).arg(server.port());

        const CliRun set = runCli({"set", "Vp=400", "RiseTime=2.5", "--port", port, "--baud", "115200"});
        EXPECT_EQ(set.status, 0) << set.err.toStdString();
        const CliRun read = runCli({"read", "--port", port, "--baud", "115200"});
        EXPECT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_TRUE(read.out.contains(QLatin1String("Vp                 400\n"))) << read.out.toStdString();
        EXPECT_TRUE(read.out.contains(QLatin1String("CurrentLimit       10.00 A\n"))) << read.out.toStdString();
        sim.stop();
        EXPECT_EQ(Dump::read(dump).word(1, 6), 400);
        EXPECT_EQ(Dump::read(dump).word(1, 18), 25);
    }
}

// While the port is open, ser2net's device runs at the tool's rate and
// parity, whatever its own configuration says.
TEST(NetPeers, Rfc2217SetsTheLineOfTheServersDevice)
{
    const QString ser2net = findSer2net();
    if (ser2net.isEmpty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimProcess sim;
    ASSERT_FALSE(sim.device().isEmpty());
    Ser2net server(ser2net, dir.path(), QStringLiteral("telnet(rfc2217),tcp"), sim.device());
    ASSERT_TRUE(server.ready());
    struct Row {
        int baud;
        Comm::Parity parity;
        speed_t speed;
        tcflag_t odd; // a pty clears PARENB itself, but keeps PARODD
    };
    const Row rows[] = {
        {19200, Comm::Parity::Even, B19200, 0},
        {4800, Comm::Parity::Odd, B4800, PARODD},
        {57600, Comm::Parity::None, B57600, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.baud);
        AnyComm comm;
        comm.setCommName(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
        comm.setBaudRate(r.baud);
        comm.setParity(r.parity);
        comm.startComm();
        ASSERT_TRUE(comm.isOpen());
        const int fd = ::open(sim.device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&t), r.speed);
        EXPECT_EQ(t.c_cflag & PARODD, r.odd);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
        comm.stopComm();
    }
}

// A program of this machine's, or empty.
QString findProgram(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A process of the test's, stopped by its id.
struct Peer {
    QProcess process;
    ~Peer()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// socat as the simplest device server (a TCP port joined to a pty) in front
// of a pymodbus RTU slave: the link against a slave that is not ours.
TEST(NetPeers, CliThroughSocatToPymodbus)
{
    const QString socat = findProgram("socat");
    // Debian's own, where python3-pymodbus puts the module, before any other.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = findProgram("python3");
    if (socat.isEmpty() || python.isEmpty())
        GTEST_SKIP() << "socat or python3 is not installed (Debian packages socat, python3-pymodbus)";
    if (QProcess::execute(python, {"-c", "import pymodbus.server"}) != 0)
        GTEST_SKIP() << "pymodbus is not installed (Debian package python3-pymodbus)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tty = dir.filePath(QStringLiteral("tty"));
    const quint16 port = freePort();
    Peer server;
    server.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.process.start(socat, {QStringLiteral("PTY,link=%1,raw,echo=0").arg(tty),
                                 QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tty); }, 10000));
    Peer slave;
    slave.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    slave.process.start(python, {QStringLiteral(BLDC_NET_TEST_DIR "/rtuslave.py"), tty});
    ASSERT_TRUE(QTest::qWaitFor([&] { return slave.process.canReadLine(); }, 10000));
    // socat serves one connection: set checks its write by reading back.
    // Retries cover the moment the slave takes to open its device.
    const CliRun set = runCli({"set", "Vp=400", "--retries", "10", "--port",
                               QStringLiteral("tcp://127.0.0.1:%1").arg(port), "--baud", "115200"});
    EXPECT_EQ(set.status, 0) << set.err.toStdString();
    EXPECT_TRUE(set.err.isEmpty()) << set.err.toStdString();
}

quint16 portOf(const QString &url)
{
    return quint16(QUrl(url).port());
}

TEST(NetPeers, SimulatedGatewayAnswersLibmodbus)
{
#ifndef BLDC_HAVE_LIBMODBUS
    GTEST_SKIP() << "libmodbus was not found when the tests were built (Debian package libmodbus-dev)";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dump = dir.filePath(QStringLiteral("drive.dump"));
    SimProcess sim({"--tcp", "0", "--dump", dump});
    ASSERT_TRUE(sim.device().startsWith(QLatin1String("modbus-tcp://127.0.0.1:"))) << sim.device().toStdString();

    modbus_t *ctx = modbus_new_tcp("127.0.0.1", portOf(sim.device()));
    ASSERT_NE(ctx, nullptr);
    modbus_set_response_timeout(ctx, 2, 0);
    modbus_set_slave(ctx, 1);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    uint16_t regs[32] = {};
    EXPECT_EQ(modbus_read_registers(ctx, 0x8000, 32, regs), 32) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 0x0100); // variant 1, as the drive starts
    EXPECT_EQ(regs[1], 200);
    EXPECT_EQ(regs[6], 300);
    EXPECT_EQ(regs[31], 83);
    EXPECT_EQ(modbus_write_register(ctx, 0x8006, 777), 1) << modbus_strerror(errno);
    uint16_t vp = 0;
    EXPECT_EQ(modbus_read_registers(ctx, 0x8006, 1, &vp), 1);
    EXPECT_EQ(vp, 777);
    // The drive's own exception, and the gateway's for a unit without a drive.
    EXPECT_EQ(modbus_read_registers(ctx, 0x9000, 1, &vp), -1);
    EXPECT_EQ(errno, EMBXILADD);
    modbus_set_slave(ctx, 9);
    EXPECT_EQ(modbus_read_registers(ctx, 0x8000, 1, &vp), -1);
    EXPECT_EQ(errno, EMBXGTAR);
    modbus_close(ctx);
    modbus_free(ctx);
    sim.stop();
    EXPECT_EQ(Dump::read(dump).word(1, 6), 777);
#endif
}

TEST(NetPeers, CliThroughTheSimulatedGateway)
{
    struct Row {
        const char *name;
        QStringList sim;
        QStringList args;
        int status;
        const char *out;
        const char *err;
        int vi1, vi5; // word 7 of drives 1 and 5 afterwards
    };
    const Row rows[] = {
        {"read", {}, {"read"}, 0, "CurrentLimit       10.00 A\n", "", 50, -1},
        {"set on several drives, one missing", {"--address", "1,5"}, {"set", "Vi=77", "--address", "1-2,5", "--retries", "1"},
         3, "      5  ok", "address 2", 77, 77},
        // A unit the gateway has no drive at: its own word, not a refusal.
        {"no drive at that unit", {}, {"read", "--address", "7", "--retries", "1"}, 3, "",
         "the gateway says unit 7 did not answer", 50, -1},
        // The gateway's "target failed to respond" is silence, not a reply.
        {"no drive answers", {"--drop-every", "1"}, {"read", "--retries", "1"}, 3, "", "No answer from address 1", 50, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString dump = dir.filePath(QStringLiteral("drive.dump"));
        SimProcess sim(QStringList{"--tcp", "0", "--dump", dump} + r.sim);
        ASSERT_TRUE(sim.device().startsWith(QLatin1String("modbus-tcp://"))) << sim.device().toStdString();
        const CliRun c = runCli(r.args + QStringList{"--port", sim.device(), "--baud", "115200"});
        EXPECT_EQ(c.status, r.status) << c.err.toStdString();
        EXPECT_TRUE(c.out.contains(QLatin1String(r.out))) << c.out.toStdString();
        EXPECT_TRUE(c.err.contains(QLatin1String(r.err))) << c.err.toStdString();
        sim.stop();
        EXPECT_EQ(Dump::read(dump).word(1, 7), r.vi1);
        EXPECT_EQ(Dump::read(dump).word(5, 7), r.vi5);
    }
}

// A gateway across a VPN: 125 ms each way, give or take 20. Through it the
// tool reads and loads a drive as it does nearby, sending each request
// once: as many requests as through the same relay without the delay.
TEST(NetPeers, ASlowGatewayGetsEveryRequestOnce)
{
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString ser2net = findSer2net();
    struct Row {
        const char *name;
        bool gateway; // the simulated drive's Modbus TCP side, or its pty behind ser2net's raw port
    };
    for (const Row &r : {Row{"Modbus TCP gateway", true}, Row{"raw TCP through ser2net", false}}) {
        SCOPED_TRACE(r.name);
        if (!r.gateway && ser2net.isEmpty())
            continue; // the gateway row still runs
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        SimProcess sim(r.gateway ? QStringList{"--tcp", "0"} : QStringList{"--baud", "115200"});
        ASSERT_FALSE(sim.device().isEmpty());
        std::unique_ptr<Ser2net> server;
        if (!r.gateway) {
            server = std::make_unique<Ser2net>(ser2net, dir.path(), QStringLiteral("tcp"), sim.device());
            ASSERT_TRUE(server->ready());
        }
        const quint16 upstream = r.gateway ? portOf(sim.device()) : server->port();
        const QString scheme = r.gateway ? QStringLiteral("modbus-tcp") : QStringLiteral("tcp");
        const QString file = dir.filePath(QStringLiteral("drive.esp"));
        std::map<int, int> requests; // by one-way delay
        for (const int oneWayMs : {0, 125}) {
            SCOPED_TRACE(oneWayMs);
            const QString counted = dir.filePath(QStringLiteral("count%1").arg(oneWayMs));
            Peer relay;
            relay.process.start(python, {QStringLiteral(BLDC_NET_TEST_DIR "/delayrelay.py"), QString::number(upstream),
                                         QString::number(oneWayMs), QString::number(oneWayMs ? 20 : 0), counted,
                                         r.gateway ? QStringLiteral("mbap") : QStringLiteral("rtu")});
            ASSERT_TRUE(QTest::qWaitFor([&] { return relay.process.canReadLine(); }, 10000));
            const QString port =
                QStringLiteral("%1://127.0.0.1:%2").arg(scheme, QString::fromLatin1(relay.process.readLine().trimmed()));
            const QStringList bus{"--port", port, "--baud", "115200"};
            const auto countNow = [&] {
                QFile count(counted);
                return count.open(QIODevice::ReadOnly) ? count.readAll().toInt() : 0;
            };
            // Uncounted: the device server opens its device for the first
            // connection, and what comes meanwhile may be lost.
            const CliRun save = runCli(QStringList{"save", file} + bus);
            ASSERT_EQ(save.status, 0) << save.err.toStdString();
            const int before = countNow();
            const CliRun read = runCli(QStringList{"read"} + bus);
            EXPECT_EQ(read.status, 0) << read.err.toStdString();
            const CliRun load = runCli(QStringList{"load", file, "--verify"} + bus);
            EXPECT_EQ(load.status, 0) << load.err.toStdString();
            requests[oneWayMs] = countNow() - before;
        }
        EXPECT_GE(requests[0], 26); // a read, 24 writes and the read that verifies them
        EXPECT_EQ(requests[125], requests[0]);
    }
}

} // namespace
