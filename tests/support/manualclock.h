#pragma once

#include "lineclock.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// A clock that only the test moves. Timers attached to it and its own
// wake-up ring in time order as it advances.
class ManualClock : public LineClock {
public:
    // Something that rings at a time on this clock; dueUs() < 0: nothing due.
    struct Alarm {
        virtual ~Alarm() = default;
        virtual int64_t dueUs() const = 0;
        virtual void ring() = 0;
    };

    int64_t nowUs() const override { return m_now; }
    void wakeAfter(int64_t us) override
    {
        m_wakeAt = m_now + std::max<int64_t>(us, 0);
        m_wakePending = true;
        ++m_wakesArmed;
    }
    void cancelWake() override { m_wakePending = false; }
    bool wakePending() const override { return m_wakePending; }
    int wakesArmed() const { return m_wakesArmed; }

    void attach(Alarm *alarm) { m_alarms.push_back(alarm); }
    void detach(Alarm *alarm) { m_alarms.erase(std::remove(m_alarms.begin(), m_alarms.end(), alarm), m_alarms.end()); }

    // Moves the clock by us microseconds, ringing everything that falls due
    // on the way, each at its own time; the wake-up first on a tie.
    void advanceUs(int64_t us)
    {
        const int64_t target = m_now + us;
        for (;;) {
            int64_t due = target + 1;
            Alarm *next = nullptr;
            bool wake = false;
            if (m_wakePending && m_wakeAt <= target) {
                due = m_wakeAt;
                wake = true;
            }
            for (Alarm *a : m_alarms) {
                const int64_t d = a->dueUs();
                if (d >= 0 && d <= target && d < due) {
                    due = d;
                    next = a;
                    wake = false;
                }
            }
            if (!wake && !next)
                break;
            m_now = std::max(m_now, due);
            if (wake) {
                m_wakePending = false;
                this->wake();
            } else {
                next->ring();
            }
        }
        m_now = target;
    }
    void advance(int ms) { advanceUs(int64_t(ms) * 1000); }

private:
    int64_t m_now = 1'000'000; // not 0: nothing has been received "at" the start
    int64_t m_wakeAt = 0;
    bool m_wakePending = false;
    int m_wakesArmed = 0;
    std::vector<Alarm *> m_alarms;
};
