#include "serialcomm.h"

#include "apperror.h"

#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Off by default, warnings too: QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcComm, "bldc.comm", QtCriticalMsg)

namespace {

const QString kOpenError = QStringLiteral("Error opening serial port");

QString reasonFor(int osError, const QString &name)
{
    QString reason = QString::fromLocal8Bit(std::strerror(osError));
    if (osError == EACCES || osError == EPERM) {
        QString group = QStringLiteral("dialout");
        struct stat st {};
        if (::stat(name.toLocal8Bit().constData(), &st) == 0) {
            if (const struct group *g = ::getgrgid(st.st_gid))
                group = QString::fromLocal8Bit(g->gr_name);
        }
        reason += QStringLiteral(
                      ". To get access, add your user to the group that owns %1 (typically "
                      "\"%2\": sudo usermod -aG %2 $USER) and log in again")
                      .arg(name, group);
    }
    return reason;
}

// The device opened without blocking, with the exclusive lock that another
// program holding the port makes fail: the descriptor, or the error.
struct LockedOpen {
    int fd = -1;
    int error = 0; // ENOTTY: something that is no serial port
};

LockedOpen openLocked(const QByteArray &path)
{
    if (path.isEmpty())
        return {-1, ENOENT};
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {-1, errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
        ::close(fd);
        return {-1, ENOTTY};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return {-1, err};
    }
    return {fd, 0};
}

} // namespace

SerialComm::SerialComm()
{
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] { onReadyRead(); });
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialComm::~SerialComm()
{
    stopComm();
}

void SerialComm::startComm()
{
    if (m_open)
        throw ECommsError(QStringLiteral("This serial port already opened"), 0);

    // Open the device ourselves first: it gives the operating system's
    // error code (port discovery needs it) and an exclusive lock that
    // another program holding the port makes fail.
    const LockedOpen locked = openLocked(m_name.toLocal8Bit());
    if (locked.error == ENOTTY)
        throw ECommsError(QStringLiteral("File handle is not a comm handle "), ENOTTY);
    if (locked.fd < 0)
        throw ECommsError(kOpenError, locked.error, reasonFor(locked.error, m_name));
    const int fd = locked.fd;

    m_port.setPortName(m_name);
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(parity() == Parity::Even  ? QSerialPort::EvenParity
                     : parity() == Parity::Odd ? QSerialPort::OddParity
                                               : QSerialPort::NoParity);
    m_port.setStopBits(stopBits() == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(kReadBufferBytes);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const int err = m_port.error() == QSerialPort::PermissionError ? EBUSY : EIO;
        const QString detail = m_port.errorString();
        ::close(fd);
        throw ECommsError(kOpenError, err, detail);
    }
    m_lockFd = fd;
    ++m_generation;
    // A pty has no modem lines: these fail there, which is not an error.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clear(QSerialPort::AllDirections);
    m_port.clearError();
    m_open = true;
}

int SerialComm::probe(const QString &name)
{
    const LockedOpen locked = openLocked(name.toLocal8Bit());
    if (locked.fd >= 0)
        ::close(locked.fd);
    return locked.error;
}

void SerialComm::stopComm()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_generation;
    releaseDevice();
}

void SerialComm::releaseDevice()
{
    if (m_port.isOpen())
        m_port.close();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool SerialComm::writeCommData(const uint8_t *data, int length)
{
    if (!m_open || !m_port.isOpen() || length <= 0)
        return false;
    // QSerialPort only buffers and waits for a write notifier, a few event
    // loop passes later. With nothing queued before it, the frame goes to the
    // non-blocking descriptor now; only a remainder takes Qt's way.
    int done = 0;
    if (m_port.bytesToWrite() == 0) {
        const ssize_t n = ::write(int(m_port.handle()), data, size_t(length));
        if (n > 0)
            done = int(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false; // the device is failing; its error is reported on reading
    }
    if (done == length)
        return true;
    const qint64 rest = length - done;
    return m_port.write(reinterpret_cast<const char *>(data + done), rest) == rest;
}

bool SerialComm::receivePending()
{
    if (!m_open || !m_port.isOpen())
        return false;
    pollfd pfd{int(m_port.handle()), POLLIN, 0};
    if (::poll(&pfd, 1, 0) != 1 || !(pfd.revents & POLLIN))
        return false;
    // Data is there: this reads it and delivers it through readyRead.
    return m_port.waitForReadyRead(0);
}

void SerialComm::onReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    deliver(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
}

void SerialComm::onError(QSerialPort::SerialPortError error)
{
    // A pty has no modem lines, so DTR/RTS requests fail there: not an error.
    if (error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError
        || error == QSerialPort::TimeoutError)
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) {
        qCWarning(lcComm) << "serial error:" << error << m_port.errorString();
        return;
    }
    // The device is gone (a hung-up tty reads as end of file, or fails).
    // Close it so that its notifier stops firing, and say so; from the event
    // loop, not from inside QSerialPort's own notification.
    const QString reason = m_port.errorString();
    qCWarning(lcComm) << "serial device lost:" << reason;
    const unsigned generation = m_generation;
    QMetaObject::invokeMethod(
        &m_port,
        [this, generation, reason] {
            if (generation != m_generation || !m_open)
                return;
            m_open = false;
            ++m_generation;
            releaseDevice();
            reportLost(reason);
        },
        Qt::QueuedConnection);
}
