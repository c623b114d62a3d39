#pragma once

#include "lineclock.h"

#include <QElapsedTimer>
#include <QTimer>

// LineClock on the monotonic clock and a single-shot precise QTimer.
class QtLineClock : public LineClock {
public:
    QtLineClock();
    int64_t nowUs() const override;
    void wakeAfter(int64_t us) override;
    void cancelWake() override;
    bool wakePending() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};
