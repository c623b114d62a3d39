#pragma once

#include <QByteArray>
#include <QString>

// Writes whole files. The atomic way needs a temporary file beside the
// target, which a folder that is not writable refuses even when the file
// itself is writable; the file is then rewritten in place. Tests replace
// either way to see the other one work.
class FileWriter {
public:
    enum class AtomicResult {
        Written,
        NotStarted, // the folder may not be written: the target is untouched
        Failed,     // with the system's reason; the target is untouched

    };

    virtual ~FileWriter() = default;
    // Through a temporary file in the target's folder that replaces the
    // target only when written, synced and closed. Only a folder that
    // refuses permission gives NotStarted: a full disk must not lead to
    // the way in place.
    virtual AtomicResult writeAtomically(const QString &path, const QByteArray &bytes, QString *error) const;
    // Writes the bytes over the target, or a new file, and cuts what lay
    // beyond them; their room is reserved first where the file system can. Never waits on a
    // FIFO or writes into a device that took the name's place.
    virtual bool writeInPlace(const QString &path, const QByteArray &bytes, QString *error) const;

    // Atomically where a temporary file can be made, else in place. False,
    // with the reason in *error, when the bytes could not be written; a
    // target that is a FIFO, device or folder is refused untouched.
    bool write(const QString &path, const QByteArray &bytes, QString *error) const;

    static const FileWriter &standard();
};
