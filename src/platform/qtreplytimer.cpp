/*
 * Runs a repeating timer that calls fire() on each timeout, and passes only real changes of state
 * or interval on to QTimer.
 */
#include "qtreplytimer.h"

QtReplyTimer::QtReplyTimer(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
}

void QtReplyTimer::setEnabled(bool enabled)
{
    // Without this, enabling again within each period would keep postponing the timeout.
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

bool QtReplyTimer::isEnabled() const
{
    return m_timer.isActive();
}

void QtReplyTimer::setInterval(int ms)
{
    if (ms != m_timer.interval())
        m_timer.setInterval(ms); // restarts a running timer, as wanted
}

int QtReplyTimer::interval() const
{
    return m_timer.interval();
}
