#pragma once

#include "pollsample.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

class ReplacingFile;

// Writes every polled sample to a CSV file: a header row, then per sample
// the ISO time, the milliseconds since the recording began and one column
// per live value as quantityNumber() writes it: in its unit, with '.' as the
// decimal point whatever the locale, bit patterns as binary digits. Lines reach the file at least once a second, so a crash of the
// program loses at most the last second.
//
// An existing file is replaced only when the first sample comes: until
// then the rows go to a new file beside it, so a drive that never answers
// leaves the old file as it was. Only whole lines are ever left in the
// file: a write that fails halfway is cut back to the last whole line.
class SampleRecorder {
public:
    static constexpr int64_t kFlushEveryUs = 1'000'000;
    // Written sooner when this much waits, as a buffered file would.
    static constexpr qsizetype kFlushBytes = 16 * 1024;

    SampleRecorder();
    ~SampleRecorder();

    // Makes the new file beside the named one; startUs is the line clock
    // at startTime. Throws AppError when no file can be made there, or the
    // name is a FIFO, device or folder.
    void start(const QString &fileName, int64_t startUs, const QDateTime &startTime = QDateTime::currentDateTime());
    // False once the file cannot be written any more: the recording has
    // stopped then, and error() says why.
    bool add(const PollSample &sample);
    // Hands the lines written so far to the system when a second has passed
    // since it last did; false on a failure, as add().
    bool flushIfDue(int64_t nowUs);
    // Writes what waits and closes the file. False, with error(), when
    // that last write fails.
    bool stop();

    bool recording() const { return m_recording; }
    QString fileName() const { return m_fileName; }
    int64_t rows() const { return m_rows; }
    QString error() const { return m_error; }

    static QString headerRow();
    // One sample's row, without the line end.
    static QString row(const PollSample &sample, int64_t startUs, const QDateTime &startTime);

private:
    bool writeFirstLines(const QByteArray &lines);
    bool writePending();
    bool fail(const QString &reason);
    void closeFile();

    QString m_fileName;
    std::unique_ptr<ReplacingFile> m_replacing; // until the first sample
    int m_fd = -1;                              // the target's once it is ours
    bool m_recording = false;
    QByteArray m_pending; // whole lines not yet written
    qint64 m_written = 0; // bytes in the file, all of whole lines
    int64_t m_rowsWritten = 0;
    QDateTime m_startTime;
    int64_t m_startUs = 0;
    int64_t m_flushedUs = 0;
    int64_t m_rows = 0;
    QString m_error;
};
