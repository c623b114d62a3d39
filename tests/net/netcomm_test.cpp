// The network ports on real sockets, against a peer in the test: opening,
// failing to open, banners, a lost connection, and the Telnet server's side
// of serial port control.
#include "anycomm.h"
#include "manualtimer.h"
#include "netcomm.h"
#include "telnetcodec.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kDeadlineMs = 5000;

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// A server on 127.0.0.1 at a port the system chose.
struct Peer {
    QTcpServer server;
    QTcpSocket *socket = nullptr;
    QByteArray received;
    std::function<void(Peer &)> onConnect;
    std::function<void(Peer &)> onData;

    Peer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
                received += socket->readAll();
                if (onData)
                    onData(*this);
            });
            if (onConnect)
                onConnect(*this);
        });
    }
    QString url(const char *scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.serverPort()); }
    void send(const QByteArray &b)
    {
        socket->write(b);
        socket->flush();
    }
};

// A Comm with what it delivered and reported.
struct Opened {
    AnyComm comm;
    QByteArray delivered;
    QStringList lost;

    explicit Opened(const QString &name, int baud = 9600, Comm::Parity parity = Comm::Parity::None, int stopBits = 1)
    {
        comm.setReceiveHandler([this](const uint8_t *d, int n) { delivered.append(reinterpret_cast<const char *>(d), n); });
        comm.setLostHandler([this](const QString &reason) { lost << reason; });
        comm.setCommName(name);
        comm.setBaudRate(baud);
        comm.setParity(parity);
        comm.setStopBits(stopBits);
    }
    bool write(const QByteArray &b) { return comm.writeCommData(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size())); }
};

TEST(NetComm, AFailedConnectNamesHostPortAndReason)
{
    quint16 closedPort = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    for (const char *scheme : {"tcp", "rfc2217", "modbus-tcp"}) {
        SCOPED_TRACE(scheme);
        Opened o(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(closedPort));
        try {
            o.comm.startComm();
            ADD_FAILURE() << "opened";
        } catch (const ECommsError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(closedPort))) << e.message().toStdString();
            EXPECT_EQ(e.osError(), ECONNREFUSED);
            EXPECT_TRUE(e.detail().contains(QLatin1String("refused"), Qt::CaseInsensitive)) << e.detail().toStdString();
        }
        EXPECT_FALSE(o.comm.isOpen());
        EXPECT_FALSE(o.write("\x01\x03"));
    }
    Opened bad(QStringLiteral("tcp://127.0.0.1"));
    EXPECT_THROW(bad.comm.startComm(), ECommsError);
    EXPECT_EQ(bad.comm.probe(QStringLiteral("tcp://127.0.0.1:1")), 0); // no connection to find out
}

// A server whose queue of connections is full drops the handshake: the
// connect waits until the deadline, which the test's clock brings.
TEST(NetComm, AConnectThatHangsEndsAtTheDeadline)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length), 0);
    const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0); // fills the queue
    const int port = ntohs(addr.sin_port);

    ManualTimer deadline;
    TcpComm comm(&deadline);
    comm.setCommName(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    bool waitedFull = false;
    // Run inside the wait of startComm, one after the other.
    QMetaObject::invokeMethod(
        qApp, [&] { deadline.advance(NetComm::kConnectTimeoutMs - 1); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            waitedFull = deadline.firedCount() == 0;
            deadline.advance(1);
        },
        Qt::QueuedConnection);
    try {
        comm.startComm();
        ADD_FAILURE() << "connected";
    } catch (const ECommsError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(port))) << e.message().toStdString();
        EXPECT_EQ(e.osError(), ETIMEDOUT);
        EXPECT_TRUE(e.detail().contains(QLatin1String("3 s"))) << e.detail().toStdString();
    }
    EXPECT_TRUE(waitedFull);
    EXPECT_FALSE(comm.isOpen());
    EXPECT_FALSE(deadline.isEnabled());
    ::close(queued);
    ::close(listener);
}

TEST(NetComm, DropsTheBannerThenCarriesFramesBothWays)
{
    Peer peer;
    peer.onConnect = [](Peer &p) { p.send("Welcome to the device server\r\n"); };
    Opened o(peer.url("tcp"), 115200);
    o.comm.startComm();
    ASSERT_TRUE(o.comm.isOpen());
    EXPECT_EQ(o.comm.baudRate(), 115200); // the server's line keeps its rate; the link times by this one
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.comm.receivePending(); }, kDeadlineMs)); // the banner arrives
    QCoreApplication::processEvents();

    const QByteArray request = bytes({0x01, 0x03, 0x80, 0x00, 0x00, 0x20, 0xED, 0xD2});
    ASSERT_TRUE(o.write(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.size() >= request.size(); }, kDeadlineMs));
    EXPECT_EQ(peer.received, request);
    peer.send(bytes({0x01, 0x03, 0x40}));
    peer.send(bytes({0xFF, 0x00}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.delivered.size() >= 5; }, kDeadlineMs));
    EXPECT_EQ(o.delivered, bytes({0x01, 0x03, 0x40, 0xFF, 0x00})); // no banner before it
}

TEST(NetComm, ReceivePendingDeliversWhatWaitsWithoutTheEventLoop)
{
    Peer peer;
    Opened o(peer.url("tcp"));
    o.comm.startComm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.socket != nullptr; }, kDeadlineMs));
    ASSERT_TRUE(o.write(bytes({0x01})));
    peer.send(bytes({0x01, 0x06, 0x80}));
    // No event loop from here: only receivePending can hand the bytes over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    bool got = false;
    while (!got && std::chrono::steady_clock::now() < deadline)
        got = o.comm.receivePending();
    ASSERT_TRUE(got);
    EXPECT_EQ(o.delivered, bytes({0x01, 0x06, 0x80}));
    // Nothing more waits: that is no failure of the connection.
    EXPECT_FALSE(o.comm.receivePending());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(o.comm.isOpen());
    EXPECT_TRUE(o.lost.isEmpty()) << o.lost.join(' ').toStdString();
}

TEST(NetComm, ALostConnectionIsReportedOnceAndTheNameOpensAgain)
{
    for (const char *scheme : {"tcp", "modbus-tcp"}) {
        SCOPED_TRACE(scheme);
        Peer peer;
        Opened o(peer.url(scheme));
        o.comm.startComm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.socket != nullptr; }, kDeadlineMs));
        peer.socket->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !o.lost.isEmpty(); }, kDeadlineMs));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(o.lost.size(), 1);
        EXPECT_TRUE(o.lost[0].contains(QStringLiteral("127.0.0.1:%1").arg(peer.server.serverPort())))
            << o.lost[0].toStdString();
        EXPECT_FALSE(o.comm.isOpen());
        EXPECT_FALSE(o.write(bytes({0x01, 0x03})));

        peer.socket = nullptr;
        o.comm.startComm();
        EXPECT_TRUE(o.comm.isOpen());
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.socket != nullptr; }, kDeadlineMs));
        // Closed on purpose: no loss to report.
        o.comm.stopComm();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(o.lost.size(), 1);
    }
}

// A device server that turns a connection away (ser2net with its port busy)
// says why in a line of text, then closes: those words are the reason.
TEST(NetComm, AServersPartingWordsAreInTheReasonItClosed)
{
    struct Row {
        const char *name;
        const char *scheme;
        bool requestFirst; // the port sent a request before the server spoke
        QByteArray parting;
        const char *said; // empty: no words of the server in the reason
    };
    const Row rows[] = {
        {"ser2net busy, before any request", "tcp", false, "Port already in use\r\n", "Port already in use"},
        {"ser2net busy, after the first request", "tcp", true, "Port already in use\r\n", "Port already in use"},
        {"a gateway's text", "modbus-tcp", false, "\r\nPort already in use\r\n", "Port already in use"},
        {"a frame whose tail prints is no line", "tcp", true, bytes({0x01, 0x03, 0x02, 0x41, 0x42, 0x20, 0x43}), ""},
        {"a frame whose CRC ends like a line", "tcp", true, bytes({0x01, 0x03, 0x02, 0x41, 0x42, 0x43, 0x0A}), ""},
        {"nothing said", "tcp", false, {}, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Peer peer;
        Opened o(peer.url(r.scheme));
        o.comm.startComm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.socket != nullptr; }, kDeadlineMs));
        if (r.requestFirst) {
            ASSERT_TRUE(o.write(bytes({0x01, 0x03, 0x80, 0x00, 0x00, 0x01, 0xAD, 0xCA})));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.received.isEmpty(); }, kDeadlineMs));
        }
        if (!r.parting.isEmpty())
            peer.send(r.parting);
        peer.socket->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !o.lost.isEmpty(); }, kDeadlineMs));
        const QString reason = o.lost.value(0);
        EXPECT_TRUE(reason.contains(QLatin1String("closed the connection"))) << reason.toStdString();
        if (*r.said)
            EXPECT_TRUE(reason.endsWith(QStringLiteral("saying \"%1\"").arg(QLatin1String(r.said))))
                << reason.toStdString();
        else
            EXPECT_FALSE(reason.contains(QLatin1String("saying"))) << reason.toStdString();
    }
}

// The server's side of RFC 2217, enough to check what the port asks for.
// Its answers come in pieces that cut commands in two.
TEST(Rfc2217Comm, SetsTheServersLineAndEscapesBothWays)
{
    constexpr int IAC = 255, SB = 250, SE = 240, DO = 253, WILL = 251, COMPORT = 44;
    Peer peer;
    bool agreed = false;
    bool answered = false;
    peer.onData = [&](Peer &p) {
        if (!agreed && p.received.contains(bytes({IAC, WILL, COMPORT}))) {
            agreed = true;
            const QByteArray yes = bytes({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, DO, COMPORT});
            p.send(yes.left(5));
            p.send(yes.mid(5));
        }
        if (!answered && p.received.contains(bytes({IAC, SB, COMPORT, 4}))) {
            answered = true;
            const QByteArray acks = bytes({IAC, SB, COMPORT, 101, 0, 0, 0x4B, 0, IAC, SE, IAC, SB, COMPORT, 102, 8,
                                           IAC, SE, IAC, SB, COMPORT, 103, 2, IAC, SE, IAC, SB, COMPORT, 104, 1, IAC, SE});
            p.send(acks.left(11));
            p.send(acks.mid(11));
        }
    };
    Opened o(peer.url("rfc2217"), 19200, Comm::Parity::Odd, 2);
    o.comm.startComm();
    ASSERT_TRUE(o.comm.isOpen());
    EXPECT_TRUE(answered); // the line was set before the port counts as open
    EXPECT_TRUE(peer.received.contains(bytes({IAC, SB, COMPORT, 1, 0x00, 0x00, 0x4B, 0x00, IAC, SE})));
    EXPECT_TRUE(peer.received.contains(bytes({IAC, SB, COMPORT, 2, 8, IAC, SE})));
    EXPECT_TRUE(peer.received.contains(bytes({IAC, SB, COMPORT, 3, 2, IAC, SE}))); // odd
    EXPECT_TRUE(peer.received.contains(bytes({IAC, SB, COMPORT, 4, 2, IAC, SE}))); // two stop bits
    // Agreement to what it asked for is not answered again.
    EXPECT_FALSE(peer.received.contains(bytes({IAC, 252}))); // WONT
    EXPECT_FALSE(peer.received.contains(bytes({IAC, 254}))); // DONT

    peer.received.clear();
    ASSERT_TRUE(o.write(bytes({0x01, 0x06, 0x80, 0x06, 0x00, 0xFF})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.size() >= 7; }, kDeadlineMs));
    EXPECT_EQ(peer.received, bytes({0x01, 0x06, 0x80, 0x06, 0x00, IAC, IAC}));
    peer.send(bytes({0x01, 0x06, 0x80, IAC})); // the doubled IAC cut in two
    peer.send(bytes({IAC, 0x00, IAC, 241})); // and a no-operation after the data
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.delivered.size() >= 5; }, kDeadlineMs));
    EXPECT_EQ(o.delivered, bytes({0x01, 0x06, 0x80, 0xFF, 0x00}));
}

// A server without serial port control says so; the port opens at once,
// sends no settings, and carries frames as a raw one.
TEST(Rfc2217Comm, AServerThatRefusesSerialControlStillCarriesFrames)
{
    constexpr int IAC = 255, SB = 250, DONT = 254, WILL = 251, COMPORT = 44;
    Peer peer;
    peer.onData = [&](Peer &p) {
        if (p.received.contains(bytes({IAC, WILL, COMPORT})))
            p.send(bytes({IAC, DONT, COMPORT}));
    };
    Opened o(peer.url("rfc2217"), 19200);
    o.comm.startComm();
    ASSERT_TRUE(o.comm.isOpen());
    peer.onData = nullptr;
    ASSERT_TRUE(o.write(bytes({0x01, 0x03})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.endsWith(bytes({0x01, 0x03})); }, kDeadlineMs));
    EXPECT_FALSE(peer.received.contains(bytes({IAC, SB}))) << peer.received.toHex(' ').toStdString();
}

} // namespace
