#pragma once

#include <cstdint>
#include <functional>

// Monotonic time and one pending wake-up, on the UI thread: what the reply
// receiver needs to tell a drive that is still talking from a silent line.
class LineClock {
public:
    virtual ~LineClock() = default;
    virtual int64_t nowUs() const = 0;
    // Runs the wake handler once, no earlier than us microseconds from now;
    // a new call replaces the wake-up still pending.
    virtual void wakeAfter(int64_t us) = 0;
    virtual void cancelWake() = 0;
    virtual bool wakePending() const = 0;

    void setWakeHandler(std::function<void()> handler) { m_handler = std::move(handler); }

protected:
    void wake()
    {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};
