#include "lampshape.h"

#include <QPainter>

void LampShape::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void LampShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_color);
    const int d = qMin(width(), height()) - 1;
    p.drawEllipse(QRectF(0.5, 0.5, d, d));
}
