#pragma once

#include "traffic.h"

#include <QString>
#include <QStringList>
#include <deque>

// The frames the link hands over, as lines of text for the "Traffic" page.
// add() runs between a reply and the next request, so it only queues the
// record; take() turns what is queued into lines, later, in one batch.
// At most kMaxLines lines are kept, and at most as many records queued:
// the oldest go first. While paused, records are counted and dropped.
class TrafficLog {
public:
    static constexpr int kMaxLines = 5000;

    void add(const TrafficRecord &record);
    // The lines of the records queued since the last call, oldest first;
    // they are kept as well.
    QStringList take();
    bool pending() const { return !m_queue.empty(); }

    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    // Records dropped while paused, since the last pause began.
    int dropped() const { return m_dropped; }

    // Forgets every line and the time origin: the next record is at 0 ms.
    void clear();
    const std::deque<QString> &lines() const { return m_lines; }
    // Every kept line, each ended by a newline, as a log file holds them.
    QString text() const;

    // "  12.345 ms  TX  01 03 80 00 00 20 6C 12"; the mark's word last.
    static QString line(const TrafficRecord &record, int64_t originUs);
    // "echo", "collision", ...; empty for a plain frame.
    static QString markWord(TrafficRecord::Mark mark);

private:
    std::deque<TrafficRecord> m_queue;
    std::deque<QString> m_lines;
    int64_t m_originUs = -1;
    bool m_paused = false;
    int m_dropped = 0;
};
