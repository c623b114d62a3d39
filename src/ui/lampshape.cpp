/*
 * Paints a lamp as a filled circle and keeps its accessible name in step with it: a change of
 * colour or caption ends in updateAccessibleName().
 */
#include "lampshape.h"

#include "accessibility.h"

#include <QPainter>

LampShape::LampShape(QWidget *parent) : QWidget(parent)
{
    installAccessibleWidgets();
}

void LampShape::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    updateAccessibleName();
}

void LampShape::setCaption(const QString &caption)
{
    m_caption = caption;
    updateAccessibleName();
}

void LampShape::updateAccessibleName()
{
    // The colour is the state: the value label beside says the same.
    QString state = QStringLiteral("not read");
    if (m_color == kSetColor)
        state = QStringLiteral("yes");
    else if (m_color == kClearColor)
        state = QStringLiteral("no");
    setAccessibleName(m_caption + QStringLiteral(": ") + state);
}

void LampShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_color);
    // One pixel less than the shorter side leaves room for the outline: a 20 x 20 widget gets a
    // circle from 0.5 to 19.5, whose 1-pixel pen reaches 0 and 20.
    const int d = qMin(width(), height()) - 1;
    p.drawEllipse(QRectF(0.5, 0.5, d, d));
}
