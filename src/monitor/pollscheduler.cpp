#include "pollscheduler.h"

#include "comm.h"
#include "handlerguard.h"
#include "lineclock.h"
#include "parameterimage.h"
#include "replytimer.h"

#include <algorithm>

PollScheduler::PollScheduler(DriveLink &link, ParameterImage &image, ReplyTimer &ticks, LineClock &clock)
    : m_link(link), m_image(image), m_user(link, LinePriority::Poll), m_ticks(ticks), m_clock(clock),
      m_ranges(pollRanges())
{
    m_ticks.setTimeoutHandler([this] { runGuarded(m_link.notifier(), [this] { tick(); }); });
}

void PollScheduler::setIntervalMs(int ms)
{
    m_intervalMs = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
    m_ticks.setInterval(m_intervalMs);
}

void PollScheduler::start()
{
    if (m_running)
        return;
    m_running = true;
    m_startUs = m_clock.nowUs();
    m_recentUs.clear();
    m_ticks.setInterval(m_intervalMs);
    m_ticks.setEnabled(true);
    tick(); // the first sample does not wait an interval
}

void PollScheduler::stop()
{
    m_running = false;
    m_ticks.setEnabled(false);
    m_user.cancel();
    setStatus(Status::Stopped);
}

int64_t PollScheduler::lineUs(int bytes) const
{
    const int64_t baud = m_link.comm().baudRate();
    return baud > 0 ? int64_t(bytes) * m_link.comm().bitsPerChar() * 1'000'000 / baud : 0;
}

int64_t PollScheduler::pollTimeoutUs() const
{
    int longest = 0;
    for (const RegisterRange &r : m_ranges)
        longest = std::max(longest, 8 + 5 + 2 * int(r.count));
    return lineUs(longest) + int64_t(kTurnaroundMs) * 1000;
}

void PollScheduler::tick()
{
    if (!m_running)
        return;
    if (!m_link.comm().isOpen()) {
        setStatus(Status::PortClosed);
        return;
    }
    // One poll at a time: its own timeout ends the one asked.
    if (m_user.pending())
        return;
    // Polls fill the pauses: while anyone else has the line or waits for
    // it, the next tick asks again, so that no stale poll queues up.
    if (!m_link.queue().idle()) {
        setStatus(Status::UserFirst);
        return;
    }
    // "No answer" stays until an answer comes.
    if (m_status != Status::NoAnswer)
        setStatus(Status::Polling);
    sendRead(0);
}

void PollScheduler::sendRead(size_t index)
{
    const RegisterRange &r = m_ranges[index];
    LineRequest read = LineRequest::read(r.start, r.count, LineRequest::Answer::Live);
    read.timeoutMs = int((pollTimeoutUs() + 999) / 1000);
    m_user.send(std::move(read), [this, index](const LineEnd &end) {
        if (end.answered)
            answered(index);
        else if (!end.portLost())
            pollLost();
    });
}

void PollScheduler::answered(size_t index)
{
    if (!m_running)
        return;
    if (index + 1 < m_ranges.size()) {
        sendRead(index + 1); // the drive has finished talking: the line is ours
        return;
    }
    PollSample sample;
    sample.us = m_clock.nowUs();
    sample.words = m_image.words();
    ++m_samples;
    m_recentUs.push_back(sample.us);
    while (m_recentUs.size() > 2 && sample.us - m_recentUs.front() > 5'000'000)
        m_recentUs.pop_front();
    setStatus(Status::Polling);
    if (onSample)
        onSample(sample);
}

void PollScheduler::pollLost()
{
    ++m_unanswered;
    if (m_status == Status::NoAnswer)
        return;
    setStatus(Status::NoAnswer);
}

void PollScheduler::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    if (onStatusChanged)
        onStatusChanged();
}

double PollScheduler::sampleRate() const
{
    if (!m_running || m_recentUs.empty())
        return 0;
    // Up to now, so that the rate falls while answers stay away.
    const int64_t now = m_clock.nowUs();
    const int64_t span = std::max(now, m_recentUs.back()) - m_recentUs.front();
    const size_t intervals = m_recentUs.size() - 1;
    if (intervals == 0 || span <= 0)
        return 0;
    // The time since the last sample counts once it is longer than an interval.
    const int64_t sinceLast = now - m_recentUs.back();
    const int64_t measured = sinceLast > int64_t(m_intervalMs) * 1000 ? span : m_recentUs.back() - m_recentUs.front();
    return measured > 0 ? double(intervals) * 1e6 / double(measured) : 0;
}
