#include "netcomm.h"

#include "qtreplytimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

Q_DECLARE_LOGGING_CATEGORY(lcComm)

namespace {

// Enough for a line of text; frames before it do not matter.
constexpr qsizetype kHeardBytes = 160;

// The operating system's code nearest to a socket's failure, for callers
// that tell a missing port from a busy one.
int osErrorFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::HostNotFoundError:
        return EHOSTUNREACH;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    default:
        return EIO;
    }
}

// The text a server sent last, as it closed, such as "Port already in
// use": the printable tail of what it sent, when that is a line of words.
// Empty when the bytes were frames, whose tails may print by chance.
QString partingWords(const QByteArray &heard)
{
    qsizetype start = heard.size();
    while (start > 0) {
        const uchar ch = uchar(heard[start - 1]);
        if ((ch < 0x20 || ch > 0x7e) && ch != '\r' && ch != '\n' && ch != '\t')
            break;
        --start;
    }
    const QByteArray tail = heard.mid(start);
    const QString text = QString::fromLatin1(tail).simplified();
    const bool endsLine = tail.endsWith('\n') || tail.endsWith('\r');
    const bool hasLetter = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    if (!endsLine || !hasLetter || !text.contains(QLatin1Char(' ')))
        return {};
    return text;
}

// "127.0.0.1:4001 closed the connection", with what the server said.
QString closedText(const QString &hostPort, const QByteArray &heard)
{
    const QString said = partingWords(heard);
    return said.isEmpty() ? QStringLiteral("%1 closed the connection").arg(hostPort)
                          : QStringLiteral("%1 closed the connection, saying \"%2\"").arg(hostPort, said);
}

} // namespace

NetComm::NetComm(ReplyTimer *deadline)
    : m_ownDeadline(deadline ? nullptr : new QtReplyTimer(kConnectTimeoutMs)),
      m_deadline(deadline ? deadline : m_ownDeadline.get())
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { onReadyRead(); });
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                     [this](QAbstractSocket::SocketError e) { onSocketError(e); });
}

NetComm::~NetComm()
{
    stopComm();
}

void NetComm::startComm()
{
    if (m_open)
        throw ECommsError(QStringLiteral("This serial port already opened"), 0);
    m_address = NetPortName::parse(m_name);
    if (m_address.kind == NetPortName::Kind::Serial || !m_address.error.isEmpty())
        throw ECommsError(QStringLiteral("Error opening %1").arg(m_name), EINVAL, m_address.error);

    setOpeningNote({});
    resetCodec();
    m_requestSent = false;
    m_dropReason.clear();
    m_heard.clear();
    ++m_generation;
    m_connecting = true;
    m_socket.abort();
    QElapsedTimer connecting;
    connecting.start();
    m_socket.connectToHost(m_address.host, m_address.port);
    // The event loop runs while the connection is made; a click cannot
    // start anything in the meantime.
    const bool connected =
        waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, m_connectTimeoutMs);
    if (!connected) {
        const bool timedOut = m_socket.state() != QAbstractSocket::UnconnectedState;
        const QString reason = timedOut ? QStringLiteral("No connection within %1 s").arg(m_connectTimeoutMs / 1000.0)
                                        : m_socket.errorString();
        const int osError = timedOut ? ETIMEDOUT : osErrorFor(m_socket.error());
        m_socket.abort();
        m_connecting = false;
        throw ECommsError(QStringLiteral("Cannot connect to %1").arg(m_address.hostPort()), osError, reason);
    }
    // A name's lookup counts too: a round trip at most, and seldom more.
    m_connectUs = connecting.nsecsElapsed() / 1000;
    // Frames are a few bytes each way: none may wait for more to fill a segment.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    quickAck();
    const auto dropped = [this] {
        m_socket.abort();
        m_connecting = false;
        return ECommsError(QStringLiteral("Cannot connect to %1").arg(m_address.hostPort()), EPROTO, m_dropReason);
    };
    try {
        afterConnect();
    } catch (...) {
        if (!m_dropReason.isEmpty())
            throw dropped();
        m_socket.abort();
        m_connecting = false;
        throw;
    }
    if (!m_dropReason.isEmpty())
        throw dropped();
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        const QString reason = m_socket.error() == QAbstractSocket::RemoteHostClosedError
                                   ? closedText(m_address.hostPort(), m_heard)
                                   : m_socket.errorString();
        m_socket.abort();
        m_connecting = false;
        throw ECommsError(QStringLiteral("Cannot connect to %1").arg(m_address.hostPort()), ECONNRESET, reason);
    }
    m_connecting = false;
    m_open = true;
}

void NetComm::stopComm()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_generation;
    m_socket.abort();
}

bool NetComm::writeCommData(const uint8_t *data, int length)
{
    if (!m_open || length <= 0)
        return false;
    m_requestSent = true;
    const QByteArray bytes = wrap(data, length);
    if (bytes.isEmpty())
        return true; // nothing a server would answer; the link times it out
    sendRaw(bytes);
    return true;
}

void NetComm::sendRaw(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !m_dropReason.isEmpty() || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write(bytes);
    // Out now, not at the next pass of the event loop.
    m_socket.flush();
    if (m_socket.bytesToWrite() > kMaxBytesWaiting)
        dropConnection(QStringLiteral("%1 does not read what is sent (%2 KB waiting)")
                           .arg(m_address.hostPort())
                           .arg(m_socket.bytesToWrite() / 1024));
}

void NetComm::dropConnection(const QString &reason)
{
    if (!m_dropReason.isEmpty() || (!m_connecting && !m_open))
        return;
    m_dropReason = reason;
    qCWarning(lcComm) << "connection dropped:" << reason;
    // An opening fails in startComm, which checks for a reason after each wait.
    if (!m_connecting)
        loseConnection(reason);
}

bool NetComm::receivePending()
{
    if (!m_open)
        return false;
    if (m_socket.bytesAvailable() > 0) {
        onReadyRead();
        return true;
    }
    pollfd pfd{int(m_socket.socketDescriptor()), POLLIN, 0};
    if (pfd.fd < 0 || ::poll(&pfd, 1, 0) != 1 || !(pfd.revents & POLLIN))
        return false;
    // Reads what the system holds and delivers it through readyRead.
    return m_socket.waitForReadyRead(0);
}

bool NetComm::waitFor(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    if (!m_dropReason.isEmpty())
        return false;
    QEventLoop loop;
    m_deadline->setInterval(ms);
    m_deadline->setTimeoutHandler([&] { loop.quit(); });
    const auto check = [&] {
        if (done() || !m_dropReason.isEmpty() || m_socket.state() == QAbstractSocket::UnconnectedState)
            loop.quit();
    };
    const auto a = QObject::connect(&m_socket, &QTcpSocket::stateChanged, &loop, check);
    const auto b = QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, check, Qt::QueuedConnection);
    m_deadline->setEnabled(true);
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_deadline->setEnabled(false);
    m_deadline->setTimeoutHandler({});
    QObject::disconnect(a);
    QObject::disconnect(b);
    return done();
}

void NetComm::onReadyRead()
{
    const QByteArray raw = m_socket.readAll();
    quickAck();
    if (raw.isEmpty() || !m_dropReason.isEmpty())
        return;
    m_heard = (m_heard + raw).right(kHeardBytes);
    const QByteArray bytes = unwrap(reinterpret_cast<const uint8_t *>(raw.constData()), int(raw.size()));
    if (!m_requestSent || !m_open || !m_dropReason.isEmpty())
        return; // a banner, or negotiation still going on
    deliver(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
}

void NetComm::quickAck()
{
#ifdef TCP_QUICKACK
    // Linux falls back to delayed acknowledgements after a while: a server
    // that keeps Nagle's algorithm would hold a reply's tail until our
    // acknowledgement came, so acknowledge at once, again after each read.
    const qintptr fd = m_socket.socketDescriptor();
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
#endif
}

void NetComm::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_connecting || !m_open || !m_dropReason.isEmpty())
        return; // startComm says why, the port was closed on purpose, or its loss is on its way
    // A wait for bytes that found none (receivePending) leaves the
    // connection as it was.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    const QString reason = error == QAbstractSocket::RemoteHostClosedError
                               ? closedText(m_address.hostPort(), m_heard)
                               : QStringLiteral("%1: %2").arg(m_address.hostPort(), m_socket.errorString());
    qCWarning(lcComm) << "connection lost:" << reason;
    loseConnection(reason);
}

void NetComm::loseConnection(const QString &reason)
{
    const unsigned generation = m_generation;
    // From the event loop, not from inside the socket's own notification.
    QMetaObject::invokeMethod(
        &m_socket,
        [this, generation, reason] {
            if (generation != m_generation || !m_open)
                return;
            m_open = false;
            ++m_generation;
            m_socket.abort();
            reportLost(reason);
        },
        Qt::QueuedConnection);
}

QByteArray TcpComm::unwrap(const uint8_t *data, int length)
{
    // A Telnet server opens with a negotiation (IAC and a verb): taken as
    // RTU it would read as a damaged reply, so the port is lost with a
    // reason that says what it is instead.
    constexpr uint8_t kIac = 255, kWill = 251, kDont = 254;
    if (m_head.size() < 2) {
        m_head.append(reinterpret_cast<const char *>(data), std::min(length, 2 - int(m_head.size())));
        if (m_head.size() == 2 && uint8_t(m_head[0]) == kIac && uint8_t(m_head[1]) >= kWill
            && uint8_t(m_head[1]) <= kDont) {
            dropConnection(QStringLiteral("%1 speaks Telnet: it is an RFC 2217 port, to be opened as rfc2217://%1")
                               .arg(address().hostPort()));
            return {};
        }
    }
    return QByteArray(reinterpret_cast<const char *>(data), length);
}
