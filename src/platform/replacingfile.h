#pragma once

#include <QByteArray>
#include <QString>

// Writes every byte, retrying short writes and interrupts. False with
// errno set on the first failure.
bool writeFully(int fd, const char *data, qsizetype size);

// The system's text for an errno value.
QString systemErrorText(int err);

// A new file beside its target, under a unique name, that takes the
// target's place only on commit(). Until then the target is untouched;
// destroying an uncommitted one removes it. The new file gets the mode of
// an existing target, else 0666 less the umask.
class ReplacingFile {
public:
    enum class OpenResult {
        Opened,
        NoPermission, // the folder refuses a new file
        Failed,
    };

    explicit ReplacingFile(const QString &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    OpenResult open(QString *error);
    bool write(const QByteArray &bytes, QString *error);
    // Syncs the new file, puts it in the target's place and syncs the
    // folder. keepOpen leaves the descriptor open for appending to what
    // is now the target; otherwise it is closed before the rename.
    bool commit(QString *error, bool keepOpen = false);
    // After commit(keepOpen), hands the descriptor, now the target's, to
    // the caller, who closes it.
    int takeDescriptor();
    // Closes the descriptor; false with the reason when the close fails.
    bool close(QString *error);

private:
    void discard();

    QByteArray m_target; // symbolic links resolved
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};
