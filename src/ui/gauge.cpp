#include "gauge.h"

#include "accessibility.h"

#include <QAccessible>
#include <QPainter>
#include <chrono>

Gauge::Gauge(QWidget *parent) : QWidget(parent)
{
    installAccessibleWidgets(); // a progress bar with its value
    // Every pixel is painted: the parents need not repaint beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, [this] { update(); });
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
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
    if (!m_frame.isActive()) {
        m_frame.start(kFrameMs);
        m_dueMs = m_nowMs() + kFrameMs;
    }
}

void Gauge::catchUp()
{
    if (!m_frame.isActive())
        return;
    const int64_t due = m_paintedMs + kFrameMs;
    const int64_t now = m_nowMs();
    if (due <= now) {
        m_frame.stop();
        update();
    } else if (due < m_dueMs) {
        // A frame after the last paint, not after the first change.
        m_frame.start(int(due - now));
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
