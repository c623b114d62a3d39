#include "filewriter.h"

#include "regularfile.h"
#include "replacingfile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileWriter::AtomicResult FileWriter::writeAtomically(const QString &path, const QByteArray &bytes,
                                                     QString *error) const
{
    ReplacingFile file(path);
    switch (file.open(error)) {
    case ReplacingFile::OpenResult::Opened:
        break;
    case ReplacingFile::OpenResult::NoPermission:
        return AtomicResult::NotStarted;
    case ReplacingFile::OpenResult::Failed:
        return AtomicResult::Failed;
    }
    if (!file.write(bytes, error) || !file.commit(error))
        return AtomicResult::Failed;
    return AtomicResult::Written;
}

bool FileWriter::writeInPlace(const QString &path, const QByteArray &bytes, QString *error) const
{
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        *error = systemErrorText(errno);
        return false;
    }
    const auto fail = [&](int err) {
        ::close(fd);
        *error = systemErrorText(err);
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = kNotRegularFile;
        return false;
    }
    // The room is taken before anything is cut, so a full disk leaves the
    // old contents as they were. Where the file system cannot reserve, the
    // write goes ahead unreserved.
    if (!bytes.isEmpty()) {
        const int reserved = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            return fail(reserved);
    }
    if (!writeFully(fd, bytes.constData(), bytes.size()) || ::ftruncate(fd, off_t(bytes.size())) != 0
        || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        *error = systemErrorText(errno);
        return false;
    }
    return true;
}

bool FileWriter::write(const QString &path, const QByteArray &bytes, QString *error) const
{
    // The atomic way would put a regular file in the place of a FIFO or a
    // device link, and the way in place would write into it.
    if (isSpecialFile(path)) {
        *error = kNotRegularFile;
        return false;
    }
    switch (writeAtomically(path, bytes, error)) {
    case AtomicResult::Written:
        return true;
    case AtomicResult::NotStarted:
        // Less safe, as a failure halfway leaves a cut file, but the only
        // way to save into a folder the user may not write.
        return writeInPlace(path, bytes, error);
    case AtomicResult::Failed:
        break;
    }
    return false;
}

const FileWriter &FileWriter::standard()
{
    static const FileWriter writer;
    return writer;
}
