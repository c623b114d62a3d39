#include "gauge.h"

#include "accessibility.h"
#include "qtreplytimer.h"

#include <QAccessible>
#include <QPainter>
#include <algorithm>
#include <chrono>

Gauge::Gauge(QWidget *parent) : QWidget(parent)
{
    installAccessibleWidgets(); // a progress bar with its value
    // Every pixel is painted: the parents need not repaint beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameTimer(std::make_unique<QtReplyTimer>(kFrameMs));
    m_nowMs = [] {
        using namespace std::chrono;
        return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
}

void Gauge::setValue(int value)
{
    value = qBound(0, value, 100);
    if (value == m_value)
        return;
    m_value = value;
    ++m_repaintRequests;
    if (!m_frame->isEnabled()) {
        startFrame(kFrameMs);
        m_dueMs = m_nowMs() + kFrameMs;
    }
}

void Gauge::setFrameTimer(std::unique_ptr<ReplyTimer> timer)
{
    const bool waiting = m_frame && m_frame->isEnabled();
    m_frame = std::move(timer);
    m_frame->setEnabled(false);
    m_frame->setTimeoutHandler([this] { endFrame(); });
    if (waiting)
        startFrame(kFrameMs);
}

void Gauge::startFrame(int ms)
{
    // A fresh period, whatever ran before.
    m_frame->setEnabled(false);
    m_frame->setInterval(ms);
    m_frame->setEnabled(true);
}

void Gauge::endFrame()
{
    m_frame->setEnabled(false);
    m_endedMs = m_nowMs();
    // A value that went and came back within the frame is no news. Once a
    // frame at most, the event costs nothing worth asking isActive() for.
    if (m_value != m_announced) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
    m_announced = m_value;
    update();
}

void Gauge::catchUp()
{
    if (!m_frame->isEnabled())
        return;
    // A frame after the last one shown, or told when nothing paints (hidden).
    const int64_t due = std::max(m_paintedMs, m_endedMs) + kFrameMs;
    const int64_t now = m_nowMs();
    if (due <= now) {
        endFrame();
    } else if (due < m_dueMs) {
        // A frame after the last paint, not after the first change.
        startFrame(int(due - now));
        m_dueMs = due;
    }
}

void Gauge::paintEvent(QPaintEvent *)
{
    m_paintedMs = m_nowMs();
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const QRect filled(inner.left(), inner.top(), inner.width() * m_value / 100, inner.height());
    const QString text = QString::asprintf("%d%%", m_value);

    p.fillRect(inner, Qt::white);
    p.fillRect(filled, Qt::black);
    // The text is black over the empty part and white over the bar.
    p.save();
    p.setClipRect(inner.adjusted(filled.width(), 0, 0, 0));
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text);
    p.restore();
    p.save();
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
    p.restore();
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}
