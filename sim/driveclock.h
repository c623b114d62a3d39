#pragma once

#include <chrono>

class DriveBus;

// Keeps the drives' time up with a steady clock, so that a value read
// shows the drive as it is when the request arrives, not at the last tick.
class DriveClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit DriveClock(Clock::time_point start) : m_time(start) {}
    // Advances the drives by the whole milliseconds since the last call;
    // the rest of a millisecond waits for the next.
    void catchUp(DriveBus &bus, Clock::time_point now);

private:
    Clock::time_point m_time;
};
