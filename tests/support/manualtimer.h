#pragma once

#include "manualclock.h"
#include "replytimer.h"

#include <memory>

// A reply timer on a manual clock: its own, or one shared with the link.
class ManualTimer : public ReplyTimer, private ManualClock::Alarm {
public:
    explicit ManualTimer(int intervalMs = 150) : ManualTimer(*new ManualClock, intervalMs)
    {
        m_ownClock.reset(m_clock);
    }
    ManualTimer(ManualClock &clock, int intervalMs) : m_clock(&clock), m_interval(intervalMs)
    {
        m_clock->attach(this);
    }
    ~ManualTimer() override { m_clock->detach(this); }

    void setEnabled(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        if (enabled)
            m_due = m_clock->nowUs() + periodUs();
    }
    bool isEnabled() const override { return m_enabled; }
    void setInterval(int ms) override
    {
        if (ms == m_interval)
            return;
        m_interval = ms;
        if (m_enabled)
            m_due = m_clock->nowUs() + periodUs();
    }
    int interval() const override { return m_interval; }
    // Whole milliseconds left of the running period.
    int remaining() const { return int((m_due - m_clock->nowUs()) / 1000); }

    // Moves the clock, firing at the end of every period that ends.
    void advance(int ms) { m_clock->advance(ms); }
    int firedCount() const { return m_fired; }
    ManualClock &clock() { return *m_clock; }

private:
    int64_t periodUs() const { return int64_t(m_interval) * 1000; }
    int64_t dueUs() const override { return m_enabled ? m_due : -1; }
    void ring() override
    {
        m_due += periodUs();
        ++m_fired;
        fire();
    }

    std::unique_ptr<ManualClock> m_ownClock;
    ManualClock *m_clock;
    bool m_enabled = false;
    int m_interval;
    int64_t m_due = 0;
    int m_fired = 0;
};
