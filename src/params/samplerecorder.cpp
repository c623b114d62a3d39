/*
 * Records poll samples as comma-separated rows, one column for each live value after the two time
 * columns. start() opens the file and writes the header, add() appends rows, and stop() closes it.
 * A failed write or flush while recording closes the file and leaves the reason in m_error, so
 * later calls to add() just return false.
 */
#include "samplerecorder.h"

#include "apperror.h"
#include "livevalues.h"
#include "parametertable.h"
#include "regularfile.h"

#include <QStringList>

// Takes its columns from liveValues() in the same order as row(), which keeps headings and values
// aligned.
QString SampleRecorder::headerRow()
{
    QStringList cells = {QStringLiteral("time"), QStringLiteral("elapsed_ms")};
    for (const LiveValue &v : liveValues()) {
        const Parameter &p = *v.parameter;
        cells.append(*p.unit ? QStringLiteral("%1 (%2)").arg(QLatin1String(p.name), QLatin1String(p.unit))
                             : QLatin1String(p.name));
    }
    return cells.join(QLatin1Char(','));
}

QString SampleRecorder::row(const PollSample &sample, int64_t startUs, const QDateTime &startTime)
{
    // Whole milliseconds, rounded down: 1234567 us gives 1234. The time of day is derived from
    // this, so a change of the system clock during recording does not show in the rows.
    const int64_t elapsedMs = (sample.us - startUs) / 1000;
    // The offset written out, so the time means the same anywhere.
    const QDateTime at = startTime.addMSecs(elapsedMs);
    QStringList cells = {at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs),
                         QString::number(elapsedMs)};
    for (const LiveValue &v : liveValues()) {
        const Parameter &p = *v.parameter;
        // QString::number ignores the locale: always a point.
        cells.append(QString::number(parameterValue(p, sample.words[size_t(p.word)]), 'f', p.decimals()));
    }
    return cells.join(QLatin1Char(','));
}

// Ends a recording in progress first, and empties an existing file. When it throws, nothing is
// being recorded.
void SampleRecorder::start(const QString &fileName, int64_t startUs, const QDateTime &startTime)
{
    stop();
    // A FIFO would hold the open until a reader came; a device would take the rows.
    if (isSpecialFile(fileName))
        throw AppError(QStringLiteral("Cannot record to %1: %2.").arg(fileName, kNotRegularFile));
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Cannot record to %1: %2.").arg(fileName, m_file.errorString()));
    m_startTime = startTime;
    m_startUs = startUs;
    m_flushedUs = startUs;
    m_rows = 0;
    m_error.clear();
    // The header is flushed at once, so a file that cannot be written shows up at the start.
    if (!write(headerRow().toUtf8() + '\n') || !m_file.flush()) {
        const QString reason = m_file.errorString();
        m_file.close();
        throw AppError(QStringLiteral("Cannot record to %1: %2.").arg(fileName, reason));
    }
}

// True means the row was taken, though it may still sit in the buffer until the next flush.
bool SampleRecorder::add(const PollSample &sample)
{
    if (!recording())
        return false;
    if (!write(row(sample, m_startUs, m_startTime).toUtf8() + '\n'))
        return false;
    ++m_rows;
    return flushIfDue(sample.us);
}

bool SampleRecorder::flushIfDue(int64_t nowUs)
{
    if (!recording())
        return false;
    // Not yet due counts as success. Flushing at intervals limits what a crash can lose without a
    // disk access for each row.
    if (nowUs - m_flushedUs < kFlushEveryUs)
        return true;
    m_flushedUs = nowUs;
    return m_file.flush() || failed();
}

bool SampleRecorder::write(const QByteArray &bytes)
{
    // failed() returns false, so this notes the error and yields false in one expression. A short
    // write counts as a failure.
    return m_file.write(bytes) == bytes.size() || failed();
}

bool SampleRecorder::failed()
{
    // The text is built before close(), which resets the file's error string.
    m_error = QStringLiteral("Recording to %1 stopped: %2.").arg(m_file.fileName(), m_file.errorString());
    m_file.close();
    return false;
}

// Leaves m_rows and m_error as they are; the next start() resets them.
void SampleRecorder::stop()
{
    if (m_file.isOpen())
        m_file.close(); // flushes
}
