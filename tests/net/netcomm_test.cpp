// The network ports on real sockets, against a peer in the test: opening,
// failing to open, banners, a lost connection, and the Telnet server's side
// of serial port control.
#include "anycomm.h"
#include "manualtimer.h"
#include "netcomm.h"
#include "rfc2217comm.h"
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
    bool reads = true; // false: a server that stops reading (give the socket a small read buffer)

    Peer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
                if (!reads)
                    return;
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

// ---- servers that misbehave ----

constexpr int kIac = 255, kSb = 250, kSe = 240, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kComPort = 44;

// The server's side of serial port control: agrees to the opening and
// answers the four settings, the rate with confirmedRate (0: as asked).
void serveComPort(Peer &peer, uint32_t confirmedRate = 0)
{
    peer.onData = [confirmedRate, agreed = false, answered = false](Peer &p) mutable {
        if (!agreed && p.received.contains(bytes({kIac, kWill, kComPort}))) {
            agreed = true;
            p.send(bytes({kIac, kDo, 0, kIac, kWill, 0, kIac, kDo, 3, kIac, kWill, 3, kIac, kDo, kComPort}));
        }
        if (!answered && p.received.contains(bytes({kIac, kSb, kComPort, 4}))) {
            answered = true;
            const int at = int(p.received.indexOf(bytes({kIac, kSb, kComPort, 1})));
            QByteArray rate = p.received.mid(at + 4, 4); // no 0xFF in the rates used here
            if (confirmedRate != 0)
                rate = bytes({int(confirmedRate >> 24), int(confirmedRate >> 16) & 0xFF,
                              int(confirmedRate >> 8) & 0xFF, int(confirmedRate & 0xFF)});
            p.send(bytes({kIac, kSb, kComPort, 101}) + rate + bytes({kIac, kSe}) +
                   bytes({kIac, kSb, kComPort, 102, 8, kIac, kSe, kIac, kSb, kComPort, 103, 1, kIac, kSe, //
                          kIac, kSb, kComPort, 104, 1, kIac, kSe}));
        }
    };
}

void runEvents(int passes = 50)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

TEST(Rfc2217Comm, TheRateTheServerConfirmsIsTheLinesAndTheUserIsTold)
{
    struct Row {
        int asked;
        uint32_t confirmed; // 0: as asked
        int rate;
        QString note;
    };
    const Row rows[] = {
        {115200, 300, 300, QStringLiteral("the device server runs the line at 300 baud, not 115200")},
        {9600, 57600, 57600, QStringLiteral("the device server runs the line at 57600 baud, not 9600")},
        {19200, 0, 19200, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.asked);
        Peer peer;
        serveComPort(peer, r.confirmed);
        Opened o(peer.url("rfc2217"), r.asked);
        o.comm.startComm();
        ASSERT_TRUE(o.comm.isOpen());
        EXPECT_EQ(o.comm.baudRate(), r.rate); // the link times its frames by the server's line
        EXPECT_EQ(o.comm.openingNote(), r.note);
        o.comm.stopComm();
    }
}

// A server that asks again whenever it is refused: one refusal each, and
// the port carries frames.
TEST(Rfc2217Comm, AServerAskingAgainAfterEachRefusalGetsOneAnswer)
{
    Peer peer;
    serveComPort(peer);
    const auto agreeAndServe = peer.onData;
    int scanned = 0;
    peer.onData = [&](Peer &p) {
        agreeAndServe(p);
        for (; scanned + 2 < p.received.size(); ++scanned) {
            if (uint8_t(p.received[scanned]) != kIac)
                continue;
            const uint8_t verb = uint8_t(p.received[scanned + 1]);
            const int option = uint8_t(p.received[scanned + 2]);
            if (verb == kWont)
                p.send(bytes({kIac, kDo, option}));
            else if (verb == kDont)
                p.send(bytes({kIac, kWill, option}));
        }
    };
    Opened o(peer.url("rfc2217"));
    o.comm.startComm();
    ASSERT_TRUE(o.comm.isOpen());
    peer.send(bytes({kIac, kDo, 99, kIac, kWill, 98, kIac, kDont, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.contains(bytes({kIac, kWont, 0})); }, kDeadlineMs));
    runEvents(200);
    EXPECT_EQ(peer.received.count(bytes({kIac, kWont, 99})), 1);
    EXPECT_EQ(peer.received.count(bytes({kIac, kDont, 98})), 1);
    EXPECT_EQ(peer.received.count(bytes({kIac, kWont, 0})), 1);
    EXPECT_TRUE(o.comm.isOpen());
    EXPECT_TRUE(o.lost.isEmpty()) << o.lost.join(' ').toStdString();
    ASSERT_TRUE(o.write(bytes({0x01, 0x03})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.endsWith(bytes({0x01, 0x03})); }, kDeadlineMs));
}

// A flood of requests: refused once, then the server is dropped for it,
// whether it floods as the port opens or later, reading or not.
TEST(Rfc2217Comm, AServerFloodingRequestsIsDroppedWithoutPilingUpAnswers)
{
    QByteArray flood;
    for (int i = 0; i < 20000; ++i)
        flood += bytes({kIac, kDo, 99});
    for (const bool atOpening : {true, false}) {
        SCOPED_TRACE(atOpening ? "as the port opens" : "once open, not reading");
        Peer peer;
        if (atOpening)
            peer.onConnect = [&](Peer &p) { p.send(flood); };
        else
            serveComPort(peer);
        Rfc2217Comm comm;
        QStringList lost;
        comm.setLostHandler([&](const QString &reason) { lost << reason; });
        comm.setCommName(peer.url("rfc2217"));
        const QString expected = QStringLiteral("127.0.0.1:%1 keeps negotiating").arg(peer.server.serverPort());
        if (atOpening) {
            try {
                comm.startComm();
                ADD_FAILURE() << "opened";
            } catch (const ECommsError &e) {
                EXPECT_TRUE(e.detail().startsWith(expected)) << e.detail().toStdString();
            }
            runEvents();
            EXPECT_LE(peer.received.count(bytes({kIac, kWont, 99})), 1);
        } else {
            comm.startComm();
            ASSERT_TRUE(comm.isOpen());
            peer.reads = false;
            peer.socket->setReadBufferSize(1);
            peer.send(flood);
            qint64 mostWaiting = 0;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    mostWaiting = std::max(mostWaiting, comm.bytesWaiting());
                    return !lost.isEmpty();
                },
                kDeadlineMs));
            EXPECT_LE(mostWaiting, NetComm::kMaxBytesWaiting);
            runEvents();
            ASSERT_EQ(lost.size(), 1);
            EXPECT_TRUE(lost[0].startsWith(expected)) << lost[0].toStdString();
        }
        EXPECT_FALSE(comm.isOpen());
    }
}

// A server that takes what is sent but never reads it: once too much
// waits, the port is lost with a reason that says so.
TEST(NetComm, AServerThatDoesNotReadIsDroppedBeforeMuchWaits)
{
    Peer peer;
    peer.reads = false;
    peer.onConnect = [](Peer &p) { p.socket->setReadBufferSize(1); };
    TcpComm comm;
    QStringList lost;
    comm.setLostHandler([&](const QString &reason) { lost << reason; });
    comm.setCommName(peer.url("tcp"));
    comm.startComm();
    const QByteArray chunk(64 * 1024, '\x01');
    qint64 mostWaiting = 0;
    for (int i = 0; i < 1024 && lost.isEmpty(); ++i) { // 64 MB at most
        comm.writeCommData(reinterpret_cast<const uint8_t *>(chunk.constData()), int(chunk.size()));
        mostWaiting = std::max(mostWaiting, comm.bytesWaiting());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].contains(QLatin1String("does not read what is sent"))) << lost[0].toStdString();
    EXPECT_LE(mostWaiting, NetComm::kMaxBytesWaiting + chunk.size());
    EXPECT_FALSE(comm.isOpen());
    EXPECT_FALSE(comm.writeCommData(reinterpret_cast<const uint8_t *>(chunk.constData()), 1));
}

// rfc2217:// at a raw port: no Telnet answer by the deadline, so the port
// does not open and nothing follows the requests that went out.
TEST(Rfc2217Comm, APortThatGivesNoTelnetAnswerIsRefused)
{
    const QByteArray opening = TelnetCodec().openingRequests();
    for (const bool greets : {false, true}) {
        SCOPED_TRACE(greets ? "a port with a greeting" : "a silent port");
        Peer peer;
        if (greets)
            peer.onConnect = [](Peer &p) { p.send("login: "); };
        ManualTimer deadline;
        Rfc2217Comm comm(&deadline);
        comm.setCommName(peer.url("rfc2217"));
        // The clock moves once the requests have arrived, inside the wait for an answer.
        bool advanced = false;
        std::function<void()> moveClock = [&] {
            if (peer.received.size() >= opening.size()) {
                advanced = true;
                deadline.advance(NetComm::kConnectTimeoutMs);
            } else {
                QMetaObject::invokeMethod(qApp, moveClock, Qt::QueuedConnection);
            }
        };
        QMetaObject::invokeMethod(qApp, moveClock, Qt::QueuedConnection);
        try {
            comm.startComm();
            ADD_FAILURE() << "opened";
        } catch (const ECommsError &e) {
            const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(peer.server.serverPort());
            EXPECT_EQ(e.message(), QStringLiteral("%1 is not an RFC 2217 port").arg(hostPort));
            EXPECT_TRUE(e.detail().contains(QLatin1String("tcp://") + hostPort)) << e.detail().toStdString();
        }
        EXPECT_TRUE(advanced);
        EXPECT_FALSE(comm.isOpen());
        EXPECT_FALSE(comm.writeCommData(reinterpret_cast<const uint8_t *>("\x01\x03"), 2));
        runEvents();
        EXPECT_EQ(peer.received.toHex(' ').toStdString(), opening.toHex(' ').toStdString());
    }
}

// tcp:// at a Telnet port: its negotiation is no damaged reply; the port
// is lost with a reason naming the scheme to use. A reply that merely
// starts with 0xFF is still a reply.
TEST(NetComm, ATelnetPortOpenedAsRawSaysWhatItIs)
{
    struct Row {
        const char *name;
        QByteArray first;
        bool telnet;
    };
    const Row rows[] = {
        {"Telnet negotiation", bytes({kIac, kDo, 0, kIac, kWill, 3}), true},
        {"a refusal first", bytes({kIac, kWont, 1}), true},
        {"a reply from address 255", bytes({0xFF, 0x03, 0x02, 0x00, 0x01}), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Peer peer;
        Opened o(peer.url("tcp"));
        o.comm.startComm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.socket != nullptr; }, kDeadlineMs));
        if (r.telnet) {
            peer.send(r.first);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !o.lost.isEmpty(); }, kDeadlineMs));
            const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(peer.server.serverPort());
            EXPECT_TRUE(o.lost[0].contains(QLatin1String("rfc2217://") + hostPort)) << o.lost[0].toStdString();
            EXPECT_TRUE(o.lost[0].contains(QLatin1String("RFC 2217 port"))) << o.lost[0].toStdString();
            EXPECT_TRUE(o.delivered.isEmpty());
            EXPECT_FALSE(o.comm.isOpen());
        } else {
            peer.onData = [&](Peer &p) { p.send(r.first); };
            ASSERT_TRUE(o.write(bytes({0xFF, 0x03, 0x80, 0x00, 0x00, 0x01})));
            ASSERT_TRUE(QTest::qWaitFor([&] { return o.delivered.size() >= r.first.size(); }, kDeadlineMs));
            EXPECT_EQ(o.delivered, r.first);
            runEvents();
            EXPECT_TRUE(o.lost.isEmpty()) << o.lost.join(' ').toStdString();
            EXPECT_TRUE(o.comm.isOpen());
        }
    }
}

} // namespace
