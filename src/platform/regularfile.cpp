/*
 * Reads a whole regular file into memory up to a byte limit, and tells special files apart by
 * stat. The reported size only picks the first buffer; reading goes on to end of file, and bytes
 * are handed over only on success.
 */
#include "regularfile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Closes the descriptor on every return path; a copy would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Any stat failure gives false, not only a missing path.
bool isSpecialFile(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    RegularFileRead result;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // Checked before the open: opening a serial device alone can reset the
    // hardware behind it.
    if (::stat(name.constData(), &st) != 0) {
        result.status = errno == ENOENT ? RegularFileRead::Missing : RegularFileRead::Failed;
        result.error = systemError(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = RegularFileRead::NotRegular;
        result.error = kNotRegularFile;
        return result;
    }
    if (st.st_size > maxBytes) {
        result.status = RegularFileRead::TooLarge;
        return result;
    }
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        result.status = errno == ENOENT ? RegularFileRead::Missing : RegularFileRead::Failed;
        result.error = systemError(errno);
        return result;
    }
    // Refills st from the descriptor, so the size used below belongs to the file actually opened.
    if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = RegularFileRead::NotRegular;
        result.error = kNotRegularFile;
        return result;
    }
    // One byte beyond the limit shows a file that grew since the check.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        // With maxBytes 100, a 10-byte file starts with 11 bytes of buffer; if it grows, the
        // buffer becomes 22, 44, 88, then 101. Filling all 101 proves the limit exceeded.
        if (used == bytes.size()) {
            if (used > maxBytes) {
                result.status = RegularFileRead::TooLarge;
                return result;
            }
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(maxBytes) + 1));
        }
        const ssize_t n = ::read(file.fd(), bytes.data() + used, size_t(bytes.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The status is still Failed, its initial value.
            result.error = systemError(errno);
            return result;
        }
        // A short read is not the end; only a read of zero bytes is.
        if (n == 0)
            break;
        used += n;
    }
    // Cuts off the tail that was never initialized.
    bytes.truncate(used);
    result.status = RegularFileRead::Read;
    result.bytes = bytes;
    return result;
}
