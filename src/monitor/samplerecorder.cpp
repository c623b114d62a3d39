/*
 * Turns samples into CSV lines and writes them by one of two routes that start() chooses: a
 * ReplacingFile committed at the first sample, or, where that reports no permission, the target
 * itself, emptied at the first sample. Later lines gather in m_pending until enough bytes or time
 * have built up, or stop() is called, and writePending() sends them out. m_written counts the
 * bytes of whole lines in the file and is the length a failed write is cut back to. A failure
 * while recording goes through fail(), which words the error and closes the file.
 */
#include "samplerecorder.h"

#include "apperror.h"
#include "livevalues.h"
#include "parametertable.h"
#include "quantitytext.h"
#include "regularfile.h"
#include "replacingfile.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString SampleRecorder::headerRow()
{
    // The cells follow liveValues() in the same order as in row(), which keeps each heading above
    // its values.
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
    // Whole milliseconds, cut and not rounded: 1,234,567 us after the start gives 1234.
    const int64_t elapsedMs = (sample.us - startUs) / 1000;
    // The offset written out, so the time means the same anywhere.
    const QDateTime at = startTime.addMSecs(elapsedMs);
    QStringList cells = {at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs),
                         QString::number(elapsedMs)};
    for (const LiveValue &v : liveValues()) {
        const Parameter &p = *v.parameter;
        cells.append(quantityNumber(p, sample.words[size_t(p.word)]));
    }
    return cells.join(QLatin1Char(','));
}

SampleRecorder::SampleRecorder() = default;

SampleRecorder::~SampleRecorder()
{
    // Lines still waiting are written out when a recorder is destroyed in the middle of a
    // recording.
    stop();
}

void SampleRecorder::start(const QString &fileName, int64_t startUs, const QDateTime &startTime)
{
    // A recording still running is finished first, because its file and counters are replaced
    // below.
    stop();
    // Closes whatever was opened so far before it throws, so a refused start leaves no descriptor
    // behind and recording() false.
    const auto refuse = [&](const QString &reason) {
        closeFile();
        throw AppError(QStringLiteral("Cannot record to %1: %2.").arg(fileName, reason));
    };
    // A FIFO would hold the open until a reader came; a device would take the rows.
    if (isSpecialFile(fileName))
        refuse(kNotRegularFile);
    m_fileName = fileName;
    m_replacing = std::make_unique<ReplacingFile>(fileName);
    QString reason;
    switch (m_replacing->open(&reason)) {
    case ReplacingFile::OpenResult::Opened:
        break;
    case ReplacingFile::OpenResult::NoPermission: {
        // A folder the user may not write: the file itself is opened now,
        // to fail early, and cut at the first sample.
        m_replacing.reset();
        // Without O_TRUNC the old rows survive until the first sample. O_NONBLOCK keeps the open
        // from waiting, should the name have become a FIFO since the check above.
        m_fd = ::open(QFile::encodeName(fileName).constData(),
                      O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (m_fd < 0)
            refuse(systemErrorText(errno));
        // Looks at the descriptor and not the name, so what is checked is the very file that was
        // opened.
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            refuse(kNotRegularFile);
        break;
    }
    case ReplacingFile::OpenResult::Failed:
        refuse(reason);
    }
    m_recording = true;
    m_startTime = startTime;
    m_startUs = startUs;
    m_flushedUs = startUs;
    m_rows = 0;
    m_rowsWritten = 0;
    m_written = 0;
    m_pending.clear();
    m_error.clear();
}

bool SampleRecorder::add(const PollSample &sample)
{
    if (!recording())
        return false;
    const QByteArray line = row(sample, m_startUs, m_startTime).toUtf8() + '\n';
    // The first sample is written at once together with the header, since this is the step that
    // replaces or empties the old file.
    if (m_rows == 0) {
        if (!writeFirstLines(headerRow().toUtf8() + '\n' + line))
            return false;
        m_rows = m_rowsWritten = 1;
        m_flushedUs = sample.us;
        return true;
    }
    m_pending += line;
    ++m_rows;
    // This write leaves m_flushedUs alone. If a flush is also due, it finds nothing waiting and
    // succeeds.
    if (m_pending.size() >= kFlushBytes && !writePending())
        return false;
    return flushIfDue(sample.us);
}

bool SampleRecorder::writeFirstLines(const QByteArray &lines)
{
    QString reason;
    if (m_replacing) {
        if (!m_replacing->write(lines, &reason) || !m_replacing->commit(&reason, true))
            return fail(reason); // the old file stays as it was
        // Later rows go on through the descriptor of the committed file. Once m_replacing is gone,
        // fail() speaks of rows kept instead of an unchanged file.
        m_fd = m_replacing->takeDescriptor();
        m_replacing.reset();
        m_written = lines.size();
        return true;
    }
    m_pending = lines;
    // m_written is still 0 here, so if this first write fails the file is cut back to empty.
    return ::ftruncate(m_fd, 0) == 0 ? writePending() : fail(systemErrorText(errno));
}

bool SampleRecorder::flushIfDue(int64_t nowUs)
{
    if (!recording())
        return false;
    if (nowUs - m_flushedUs < kFlushEveryUs)
        return true;
    m_flushedUs = nowUs;
    return writePending();
}

bool SampleRecorder::writePending()
{
    // Before the first sample nothing waits, so stopping a recording without samples succeeds
    // here.
    if (m_pending.isEmpty() || m_fd < 0)
        return true;
    if (!writeFully(m_fd, m_pending.constData(), m_pending.size())) {
        // Saved at once, because the ftruncate below may overwrite errno. If m_written is 4000 and
        // 300 of 500 bytes got in, the file is cut from 4300 back to 4000.
        const int err = errno;
        // Cut back what got in of the lines, so the file ends on a whole one.
        const bool cut = ::ftruncate(m_fd, off_t(m_written)) == 0;
        QString reason = systemErrorText(err);
        if (!cut)
            reason += QStringLiteral(", and its last line may be cut short");
        return fail(reason);
    }
    m_written += m_pending.size();
    m_rowsWritten = m_rows;
    m_pending.clear();
    return true;
}

bool SampleRecorder::fail(const QString &reason)
{
    // Has to be read before closeFile(), which resets m_replacing and so would change the answer.
    const QString kept = m_replacing ? QStringLiteral("The file was not changed.")
                                     : QStringLiteral("The file keeps the %1 rows written before.").arg(m_rowsWritten);
    m_error = QStringLiteral("Recording to %1 stopped: %2. %3").arg(m_fileName, reason, kept);
    closeFile();
    return false;
}

void SampleRecorder::closeFile()
{
    m_replacing.reset(); // removes a new file that never took the old one's place
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_recording = false;
}

// m_fd is set to -1 before the result of close() is judged, so fail() cannot close the same number
// twice. After a failed fsync() the descriptor is still held, and fail() closes it.
bool SampleRecorder::stop()
{
    if (!recording())
        return true;
    if (!writePending())
        return false;
    // The rows are on disk before the recording is called done.
    if (m_fd >= 0 && (::fsync(m_fd) != 0 || ::close(std::exchange(m_fd, -1)) != 0))
        return fail(systemErrorText(errno));
    // When no sample came on the replacing route, this discards the new file and leaves the old
    // one in place.
    closeFile();
    return true;
}
