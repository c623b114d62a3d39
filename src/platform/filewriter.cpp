#include "filewriter.h"

#include "regularfile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileWriter::AtomicResult FileWriter::writeAtomically(const QString &path, const QByteArray &bytes,
                                                     QString *error) const
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return AtomicResult::NotStarted;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return AtomicResult::Failed;
    }
    return AtomicResult::Written;
}

bool FileWriter::writeInPlace(const QString &path, const QByteArray &bytes, QString *error) const
{
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile file;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = kNotRegularFile;
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    // Cut only once the target is known to be a regular file.
    if (!file.resize(0) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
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
