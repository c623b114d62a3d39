#pragma once

#include "pollscheduler.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>

// Writes every polled sample to a CSV file: a header row, then per sample
// the ISO time, the milliseconds since the recording began and one column
// per live value in its unit, with '.' as the decimal point whatever the
// locale. Lines reach the file at least once a second, so a crash of the
// program loses at most the last second.
class SampleRecorder {
public:
    static constexpr int64_t kFlushEveryUs = 1'000'000;

    ~SampleRecorder() { stop(); }

    // Creates or replaces the file and writes the header. startUs is the
    // line clock at startTime. Throws AppError when the file cannot be
    // made, or is a FIFO, device or folder.
    void start(const QString &fileName, int64_t startUs, const QDateTime &startTime = QDateTime::currentDateTime());
    // False once the file cannot be written any more: the recording has
    // stopped then, and error() says why.
    bool add(const PollSample &sample);
    // Hands the lines written so far to the system when a second has passed
    // since it last did; false on a failure, as add().
    bool flushIfDue(int64_t nowUs);
    void stop();

    bool recording() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    int64_t rows() const { return m_rows; }
    QString error() const { return m_error; }

    static QString headerRow();
    // One sample's row, without the line end.
    static QString row(const PollSample &sample, int64_t startUs, const QDateTime &startTime);

private:
    bool write(const QByteArray &bytes);
    bool failed();

    QFile m_file;
    QDateTime m_startTime;
    int64_t m_startUs = 0;
    int64_t m_flushedUs = 0;
    int64_t m_rows = 0;
    QString m_error;
};
