#include "filewriter.h"

#include <QFile>
#include <QSaveFile>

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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool FileWriter::write(const QString &path, const QByteArray &bytes, QString *error) const
{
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
