/*
 * Holds traffic in two stages, a queue of records and a list of finished lines. add() fills the
 * queue; take() empties it, formats all of it at once and returns the new lines. Pausing stops
 * only add(): what is already queued still comes out of the next take().
 */
#include "trafficlog.h"

void TrafficLog::add(const TrafficRecord &record)
{
    if (m_paused) {
        ++m_dropped;
        return;
    }
    // A view that has not taken its batch for long (a box open) must not
    // let the queue grow without end: only what could be kept is queued.
    if (m_queue.size() >= size_t(kMaxLines))
        m_queue.pop_front();
    m_queue.push_back(record);
}

QStringList TrafficLog::take()
{
    QStringList batch;
    batch.reserve(qsizetype(m_queue.size()));
    for (const TrafficRecord &record : m_queue) {
        // The first record taken after the start or a clear() sets time 0; a negative origin means
        // none is set yet.
        if (m_originUs < 0)
            m_originUs = record.us;
        batch.append(line(record, m_originUs));
    }
    m_queue.clear();
    for (const QString &text : batch)
        m_lines.push_back(text);
    while (m_lines.size() > size_t(kMaxLines))
        m_lines.pop_front();
    return batch;
}

void TrafficLog::setPaused(bool paused)
{
    // Counting starts anew only when a pause begins: a second setPaused(true) keeps the count, and
    // it can still be read after the pause.
    if (paused && !m_paused)
        m_dropped = 0;
    m_paused = paused;
}

// A pause stays in force; only its count goes back to 0.
void TrafficLog::clear()
{
    m_queue.clear();
    m_lines.clear();
    m_originUs = -1;
    m_dropped = 0;
}

QString TrafficLog::text() const
{
    QString text;
    for (const QString &l : m_lines)
        text += l + QLatin1Char('\n');
    return text;
}

QString TrafficLog::markWord(TrafficRecord::Mark mark)
{
    switch (mark) {
    case TrafficRecord::Mark::None:
        return {};
    case TrafficRecord::Mark::Echo:
        return QStringLiteral("echo");
    case TrafficRecord::Mark::Collision:
        return QStringLiteral("collision");
    case TrafficRecord::Mark::Late:
        return QStringLiteral("late");
    case TrafficRecord::Mark::Stale:
        return QStringLiteral("stale");
    case TrafficRecord::Mark::OtherAddress:
        return QStringLiteral("other address");
    case TrafficRecord::Mark::Damaged:
        return QStringLiteral("damaged (CRC)");
    case TrafficRecord::Mark::Exception:
        return QStringLiteral("exception");
    case TrafficRecord::Mark::Noise:
        return QStringLiteral("noise");
    }
    return {};
}

QString TrafficLog::line(const TrafficRecord &record, int64_t originUs)
{
    // Milliseconds with the microseconds the clock gives, point always: a
    // log is read on other machines and by scripts.
    const int64_t us = record.us - originUs;
    // 12345 us gives 12.345, and 7 us gives 0.007, the fraction padded to 3 digits.
    const QString ms = QStringLiteral("%1.%2").arg(us / 1000).arg(qAbs(us % 1000), 3, 10, QLatin1Char('0'));
    QString bytes;
    // Three characters a byte: two digits and a space.
    bytes.reserve(qsizetype(record.bytes.size()) * 3);
    for (uint8_t b : record.bytes) {
        if (!bytes.isEmpty())
            bytes += QLatin1Char(' ');
        // A byte of 10 gives 0A, so each takes the same width.
        bytes += QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
    }
    // The time is padded to 10 characters, so TX and RX line up below 1000000 ms.
    QString text = QStringLiteral("%1 ms  %2  %3")
                       .arg(ms, 10)
                       .arg(record.direction == TrafficRecord::Direction::Sent ? QStringLiteral("TX")
                                                                                : QStringLiteral("RX"),
                            bytes);
    const QString mark = markWord(record.mark);
    if (!mark.isEmpty())
        text += QStringLiteral("  [%1]").arg(mark);
    return text;
}
