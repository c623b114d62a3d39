#pragma once

#include "replytimer.h"

// A reply timer on a clock that only the test moves.
class ManualTimer : public ReplyTimer {
public:
    explicit ManualTimer(int intervalMs = 150) : m_interval(intervalMs) {}

    void setEnabled(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        if (enabled)
            m_remaining = m_interval;
    }
    bool isEnabled() const override { return m_enabled; }
    void setInterval(int ms) override
    {
        if (ms == m_interval)
            return;
        m_interval = ms;
        if (m_enabled)
            m_remaining = ms;
    }
    int interval() const override { return m_interval; }
    int remaining() const { return m_remaining; }

    // Moves the clock, firing at the end of every period that ends.
    void advance(int ms)
    {
        while (m_enabled && ms >= m_remaining) {
            ms -= m_remaining;
            m_remaining = m_interval;
            ++m_fired;
            fire();
        }
        if (m_enabled)
            m_remaining -= ms;
    }
    int firedCount() const { return m_fired; }

private:
    bool m_enabled = false;
    int m_interval;
    int m_remaining = 0;
    int m_fired = 0;
};
