/*
 * Measures microseconds from construction and turns one pending timer expiry into a wake() call.
 */
#include "qtlineclock.h"

QtLineClock::QtLineClock()
{
    m_elapsed.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { wake(); });
}

int64_t QtLineClock::nowUs() const
{
    return m_elapsed.nsecsElapsed() / 1000;
}

// For example, 1001 us gives 2000 / 1000 = 2 ms, while 0 stays 0.
void QtLineClock::wakeAfter(int64_t us)
{
    // QTimer counts whole milliseconds: round up, never wake early.
    m_timer.start(int((us + 999) / 1000));
}

void QtLineClock::cancelWake()
{
    m_timer.stop();
}
