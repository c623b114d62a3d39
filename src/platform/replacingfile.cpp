#include "replacingfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeFully(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QString systemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

namespace {

void setError(QString *error, int err)
{
    if (error)
        *error = systemErrorText(err);
}

} // namespace

ReplacingFile::ReplacingFile(const QString &target)
{
    // The link stays a link: the file it points to is the one replaced.
    const QFileInfo info(target);
    m_target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : target);
}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed)
        discard();
    else if (m_fd >= 0)
        ::close(m_fd);
}

ReplacingFile::OpenResult ReplacingFile::open(QString *error)
{
    discard();
    m_committed = false;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = m_target + '.';
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        // 0666 so that the kernel applies the umask, as for any new file.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            const int err = errno;
            setError(error, err);
            return err == EACCES || err == EPERM ? OpenResult::NoPermission : OpenResult::Failed;
        }
        m_fd = fd;
        m_temporary = name;
        struct stat st;
        if (::stat(m_target.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            // Only root can give the file to the target's owner; should
            // that fail, the file is simply root's.
            [[maybe_unused]] const int owned = ::geteuid() == 0 ? ::fchown(fd, st.st_uid, st.st_gid) : 0;
            if (::fchmod(fd, st.st_mode & 07777) != 0) {
                setError(error, errno);
                discard();
                return OpenResult::Failed;
            }
        }
        return OpenResult::Opened;
    }
    setError(error, EEXIST);
    return OpenResult::Failed;
}

bool ReplacingFile::write(const QByteArray &bytes, QString *error)
{
    if (writeFully(m_fd, bytes.constData(), bytes.size()))
        return true;
    setError(error, errno);
    return false;
}

bool ReplacingFile::commit(QString *error, bool keepOpen)
{
    // A buffered write can be accepted and fail only here, on a full disk.
    if (::fsync(m_fd) != 0) {
        setError(error, errno);
        return false;
    }
    if (!keepOpen) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            setError(error, errno);
            return false;
        }
    }
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        setError(error, errno);
        return false;
    }
    m_committed = true;
    m_temporary.clear();
    // The rename itself is on disk only once the folder is synced. A
    // failure here leaves the complete file in place, so it is not told.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int ReplacingFile::takeDescriptor()
{
    const int fd = m_committed ? m_fd : -1;
    if (m_committed)
        m_fd = -1;
    return fd;
}

bool ReplacingFile::close(QString *error)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) == 0)
        return true;
    setError(error, errno);
    return false;
}

void ReplacingFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}
