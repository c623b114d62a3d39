#pragma once

#include "linequeue.h"

#include "drivelink.h"
#include "livevalues.h"
#include "pollsample.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class LineClock;
class ParameterImage;
class ReplyTimer;

// Polls the live values at an interval, in the pauses of the user's
// transactions: the link carries one transaction at a time, and the user's
// always goes first. A poll is sent only while no other request awaits its
// answer and no download runs; a user's command sent while a poll is on the
// line replaces it (its late answer does not match and is dropped), and
// polling resumes at the first tick after the command has ended. A poll that
// gets no answer is counted and tried again at the next tick; it never opens
// a box.
class PollScheduler {
public:
    static constexpr int kMinIntervalMs = 50;
    static constexpr int kMaxIntervalMs = 5000;
    static constexpr int kDefaultIntervalMs = 200;
    // The drive's turnaround allowed to a poll beyond its line time.
    static constexpr int kTurnaroundMs = 50;

    enum class Status {
        Stopped,
        Polling,     // the last poll was answered
        NoAnswer,    // the last poll was not
        UserFirst,   // a sequence holds the line, or others' requests go first
        PortClosed,
    };

    PollScheduler(DriveLink &link, ParameterImage &image, ReplyTimer &ticks, LineClock &clock);

    void start();
    void stop();
    bool running() const { return m_running; }
    // Clamped to kMinIntervalMs..kMaxIntervalMs.
    void setIntervalMs(int ms);
    int intervalMs() const { return m_intervalMs; }

    Status status() const { return m_status; }
    // Samples a second, over the last few seconds.
    double sampleRate() const;
    int64_t samples() const { return m_samples; }
    int64_t unanswered() const { return m_unanswered; }
    const std::vector<RegisterRange> &ranges() const { return m_ranges; }

    // Installed by the page above.
    std::function<void(const PollSample &)> onSample;
    std::function<void()> onStatusChanged;

    // The interval's tick: a poll, unless the line is not free.
    void tick();

private:
    void sendRead(size_t index);
    void answered(size_t index);
    void pollLost();
    void setStatus(Status status);
    int64_t pollTimeoutUs() const;
    int64_t lineUs(int bytes) const;

    DriveLink &m_link;
    ParameterImage &m_image;
    LineUser m_user;
    ReplyTimer &m_ticks;
    LineClock &m_clock;
    std::vector<RegisterRange> m_ranges;
    int m_intervalMs = kDefaultIntervalMs;
    bool m_running = false;
    Status m_status = Status::Stopped;
    int64_t m_startUs = 0;
    int64_t m_samples = 0;
    int64_t m_unanswered = 0;
    std::deque<int64_t> m_recentUs; // completion times for the rate
};
