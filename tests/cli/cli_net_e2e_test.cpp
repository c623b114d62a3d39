// The command-line tool over network ports: the simulated drive behind its
// Modbus TCP side, a device server that turns the connection away, and
// names that are no network address.
#include "clirun.h"
#include "drivefiles.h"
#include "simprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A device server whose port is busy, as ser2net's: it says so, if it says
// anything, and closes each connection at once. It serves while the event
// loop runs.
struct ClosingServer {
    QTcpServer server;
    QByteArray parting;

    // Port 0 lets the system pick a free port, so url() gives a usable address only once this
    // constructor has run listen().
    explicit ClosingServer(QByteArray text) : parting(std::move(text))
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        // The lambda captures this, so the struct must stay where it was built. With the server as
        // context object, the connection ends when the server is destroyed.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            // Connected before the close below, since a socket with nothing left to send may
            // report disconnected straight away. Without it each socket would stay until the
            // server that owns it is destroyed.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (!parting.isEmpty())
                socket->write(parting);
            // This sends what write() has queued before it closes; abort() would drop the parting
            // words and the busy case would look like the silent one.
            socket->disconnectFromHost();
        });
    }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()); }
};

// The tool run while this process's event loop turns, for a server in it.
CliRun runServing(const QStringList &args)
{
    // QProcess::waitForFinished() would block this thread without delivering newConnection to a
    // ClosingServer living in it, so the tool would wait on a server that cannot act. qWaitFor
    // turns the event loop until the tool ends or 60 seconds pass.
    QProcess cli;
    startCli(cli, args);
    if (!QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 60000))
        return finishCli(cli); // kills it: status -1
    CliRun r;
    // A crash has no meaningful exit code, so it becomes -1, which none of the expected statuses
    // equals.
    r.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = QString::fromUtf8(cli.readAllStandardOutput());
    r.err = QString::fromUtf8(cli.readAllStandardError());
    return r;
}

// Counts messages by the program name in front of them, so a text running over several lines still
// counts as one. Tests use it to show that a fault is reported once rather than once per address
// or rate.
int messages(const CliRun &r)
{
    return int(r.err.count(QLatin1String("bldc-config-cli:")));
}

// Picks what runCase sets up behind {port}. With None the port stays empty, so such a case has to
// spell out its own --port name.
enum class Server { SimOverTcp, ClosesAtOnce, SaysBusyAndCloses, None };

// One run of the tool and what it must give. Members left out at the end of a row take their
// defaults, so a row may stop after errLacks.
struct Case {
    const char *name;
    Server server;
    QStringList args; // {port} is the server's name, {dir} the test's folder
    int status;
    QStringList errHas;  // each must appear in the standard error
    QStringList errLacks; // none may
    // Further checks on the whole result, run after the status and text checks; an empty function
    // is skipped.
    std::function<void(const CliRun &)> output = {};
};

// Sets up the server, fills in the placeholders, runs the tool and checks the result. A failed
// ASSERT here returns from this function alone, so the caller's loop goes on to its next case.
void runCase(const Case &c)
{
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Written for every case, though just the load rows name it through {dir}.
    ASSERT_TRUE(writeParameterFile(dir.filePath("changed.esp"), {{6, 400}, {18, 25}}));
    // Both owners are declared outside the switch so that the chosen server lives until the tool
    // has ended and its output is checked.
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ClosingServer> closing;
    QString port;
    switch (c.server) {
    case Server::SimOverTcp:
        // Drive 7 only, so that one drive answers however often it is asked.
        sim = std::make_unique<SimProcess>(QStringList{"--tcp", "0", "--address", "7"});
        port = sim->device();
        // Stops the case if the simulator gave no network name; otherwise the tool would be run
        // against an empty or wrong port.
        ASSERT_TRUE(port.startsWith(QLatin1String("modbus-tcp://"))) << port.toStdString();
        break;
    case Server::ClosesAtOnce:
        closing = std::make_unique<ClosingServer>(QByteArray());
        port = closing->url();
        break;
    case Server::SaysBusyAndCloses:
        closing = std::make_unique<ClosingServer>("Port already in use\r\n");
        port = closing->url();
        break;
    case Server::None:
        break;
    }
    QStringList args;
    // replace() changes the string in place, so each constant argument is copied first. "{port}@7"
    // becomes the server's name followed by "@7", and "{dir}/changed.esp" a path in this case's
    // own folder.
    for (const QString &a : c.args)
        args << QString(a).replace(QLatin1String("{port}"), port).replace(QLatin1String("{dir}"), dir.path());
    // Every case gets --baud as well, scans included. The scan that expects an empty standard
    // error therefore also shows that --baud by itself draws no remark about ignored settings.
    const CliRun r = runServing(args + QStringList{"--baud", "9600"});
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    for (const QString &has : c.errHas)
        EXPECT_TRUE(r.err.contains(has)) << "wants \"" << has.toStdString() << "\" in: " << r.err.toStdString();
    for (const QString &lacks : c.errLacks)
        EXPECT_FALSE(r.err.contains(lacks)) << "has \"" << lacks.toStdString() << "\": " << r.err.toStdString();
    if (c.output)
        c.output(r);
}

// Standard output holds nothing: nothing claims to have been done.
void saysNothingDone(const CliRun &r)
{
    // Trimmed first, so a lone line break still counts as nothing.
    EXPECT_TRUE(r.out.trimmed().isEmpty()) << r.out.toStdString();
}

} // namespace

// Behind a device server that keeps its own line, another rate or parity
// asks the same drive again: it is listed once, without a rate the tool
// never set.
TEST(CliOverNetwork, AScanBehindAServersLineSearchesAddressesOnly)
{
    // The lambdas below hold this by reference, so it must outlive the loop that calls them.
    const QString serversLine = QStringLiteral("address 7 at the device server's line settings: ");
    // The simulated drive answers at address 7 alone: ranges 1-9, 5-8 and 6-8 find it with status
    // 0, while 1-3 misses it and must end with status 3.
    const Case cases[] = {
        {"rates and parities asked for are ignored, and said so once", Server::SimOverTcp,
         {"scan", "--port", "{port}", "--address", "1-9", "--bauds", "9600,19200,115200", "--parities", "N,E"}, 0,
         {"--bauds and --parities are ignored on", "the device server sets the line's rate and parity"}, {},
         [&](const CliRun &r) {
             // Comparing the whole output catches a repeat: three rates times two parities would
             // make six passes, and a drive listed on each would give six lines.
             EXPECT_EQ(r.out, serversLine + QStringLiteral("Vision_A (variant 1)\n"));
             EXPECT_EQ(messages(r), 1) << r.err.toStdString();
         }},
        {"parities alone", Server::SimOverTcp, {"scan", "--port", "{port}", "--address", "5-8", "--parities", "E,O"},
         0, {"--parities is ignored on"}, {"--bauds"},
         [&](const CliRun &r) {
             // Address 7 lies in the range 5-8 and two parities are asked for, so a second pass
             // would raise this count to 2. The row's errLacks also checks that the remark names
             // just the option given.
             EXPECT_EQ(r.out.count(QLatin1String("address 7")), 1) << r.out.toStdString();
             EXPECT_FALSE(r.out.contains(QLatin1String("parity"))) << r.out.toStdString();
         }},
        {"nothing asked for: nothing to say", Server::SimOverTcp, {"scan", "--port", "{port}", "--address", "6-8"},
         0, {}, {"ignored"},
         [&](const CliRun &r) {
             EXPECT_EQ(r.out, serversLine + QStringLiteral("Vision_A (variant 1)\n"));
             EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
         }},
        {"JSON names no rate nor parity", Server::SimOverTcp,
         {"scan", "--port", "{port}", "--address", "7", "--bauds", "19200", "--json"}, 0, {"--bauds is ignored"}, {},
         [](const CliRun &r) {
             // Text that is not one JSON object parses to an empty one, whose address reads as 0,
             // so a second object after the first fails the next check.
             const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
             EXPECT_EQ(o.value("address").toInt(), 7) << r.out.toStdString();
             // A missing key gives an undefined value, for which isNull() is false. The keys must
             // therefore be present and hold null.
             EXPECT_TRUE(o.value("baud").isNull()) << r.out.toStdString();
             EXPECT_TRUE(o.value("parity").isNull()) << r.out.toStdString();
             EXPECT_EQ(o.value("variant").toInt(), 1);
         }},
        {"no drive there: the line is not named as ours", Server::SimOverTcp,
         {"scan", "--port", "{port}", "--address", "1-3", "--bauds", "9600,19200"}, 3,
         {"No drive answered on modbus-tcp://", "at the device server's line settings."}, {"19200 baud"},
         saysNothingDone},
    };
    for (const Case &c : cases)
        runCase(c);
}

TEST(CliOverNetwork, AConnectionClosedBeforeTheFirstWriteWroteNothingAndSaysWhy)
{
    // The load cases need this sentence whole, as it tells the user that the drive is unchanged.
    // The read case leaves it out because a read has nothing to write.
    const QString nothing =
        QStringLiteral("The download stopped before its first value was sent: nothing was written, so the drive "
                       "still holds its old values.");
    // Wordings for other outcomes: a download broken off midway, a port that was not open, and a
    // guess. The silent server's case adds "saying", since there are no words to quote.
    const QStringList notThese = {"mix of old and new", "is not open", "perhaps"};
    const Case cases[] = {
        {"closed at once", Server::ClosesAtOnce, {"load", "{dir}/changed.esp", "--port", "{port}", "--address", "1"},
         3, {"closed the connection", nothing}, notThese + QStringList{"saying"}, saysNothingDone},
        {"ser2net's port in use", Server::SaysBusyAndCloses,
         {"load", "{dir}/changed.esp", "--port", "{port}", "--address", "1"}, 3,
         {"closed the connection, saying \"Port already in use\"", nothing}, notThese, saysNothingDone},
        {"a read: the server's words too", Server::SaysBusyAndCloses, {"read", "--port", "{port}", "--address", "1"},
         3, {"closed the connection, saying \"Port already in use\""}, {"is not open"}, saysNothingDone},
    };
    for (const Case &c : cases)
        runCase(c);
}

// A name that is no network address is the command line's fault: exit 2,
// said once, before any port is opened.
TEST(CliOverNetwork, AMalformedNetworkNameIsAUsageErrorSaidOnce)
{
    // Shared by all rows: one message, no attempt to open a port reported, and nothing on standard
    // output.
    const auto once = [](const CliRun &r) {
        EXPECT_EQ(messages(r), 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("Cannot open"))) << r.err.toStdString();
        saysNothingDone(r);
    };
    // In the last row the first --port is good and has a live drive behind it, yet the second,
    // with port 0, must stop the whole load with status 2. The message quotes that name without
    // its "@1" address part.
    const Case cases[] = {
        {"a port past 65535", Server::None, {"read", "--port", "tcp://127.0.0.1:99999", "--address", "1"}, 2,
         {"tcp://127.0.0.1:99999 needs a port number from 1 to 65535, not 99999."}, {}, once},
        {"no port", Server::None, {"read", "--port", "tcp://127.0.0.1", "--address", "1"}, 2,
         {"tcp://127.0.0.1 needs a port number, 1 to 65535."}, {}, once},
        {"no host", Server::None, {"scan", "--port", "rfc2217://:4001", "--address", "1"}, 2,
         {"rfc2217://:4001 is not rfc2217://HOST:PORT."}, {}, once},
        {"a bad name among good ones stops before any bus", Server::SimOverTcp,
         {"load", "{dir}/changed.esp", "--port", "{port}@7", "--port", "tcp://127.0.0.1:0@1"}, 2,
         {"tcp://127.0.0.1:0 needs a port number from 1 to 65535, not 0."}, {}, once},
    };
    for (const Case &c : cases)
        runCase(c);
}

// Monitoring, the server goes away: the connection closed, and nothing else.
TEST(CliOverNetwork, MonitorSaysTheConnectionClosedWhenTheServerGoes)
{
    // The simulator is a process of its own, so it answers without this process's event loop,
    // unlike ClosingServer.
    SimProcess sim({"--tcp", "0", "--address", "7"});
    ASSERT_TRUE(sim.device().startsWith(QLatin1String("modbus-tcp://"))) << sim.device().toStdString();
    QProcess cli;
    startCli(cli, {"monitor", "--port", sim.device(), "--address", "7", "--baud", "9600", "--interval", "500"});
    // A complete line on standard output shows that monitoring is under way before the server is
    // stopped. Stopping earlier would test a failed start instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cli.canReadLine(); }, 10000)) << "no first sample";
    EXPECT_EQ(sim.stop(), 0);
    // Taken after the simulator has stopped, so the result holds what the tool said about the
    // loss.
    const CliRun r = finishCli(cli);
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(sim.device().mid(int(qstrlen("modbus-tcp://"))) + QLatin1String(" closed the connection")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("is not open"))) << r.err.toStdString();
    // A first sample did arrive, so the message for a run without any answer would be wrong here.
    EXPECT_FALSE(r.err.contains(QLatin1String("No sample was answered"))) << r.err.toStdString();
    EXPECT_EQ(messages(r), 1) << r.err.toStdString();
}
