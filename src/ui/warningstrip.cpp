/*
 * Paints the warning bits of a plot's pixel columns as one row of bands per warning. setColumns()
 * stores the columns and the plot's left edge and asks for a repaint; paintEvent() draws from
 * these two alone. The rows follow the order of the warnings in liveValues(), while the bit tested
 * and the colour come from each parameter's shift.
 */
#include "warningstrip.h"

#include "display.h"
#include "livevalues.h"
#include "parametertable.h"

#include <QPainter>

namespace {

// One colour per warning bit, apart enough to tell neighbours.
const QColor kColors[kLamps] = {
    QColor(200, 0, 0),   QColor(230, 120, 0), QColor(190, 150, 0), QColor(160, 0, 160),
    QColor(0, 90, 200),  QColor(0, 150, 150), QColor(110, 110, 110),
};

} // namespace

WarningStrip::WarningStrip(QWidget *parent) : QWidget(parent)
{
    // One pixel above the first row, which starts at y = 1, and one below the last.
    setFixedHeight(kLamps * kRowHeight + 2);
    // Qt no longer clears the background, so paintEvent() must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Warnings over time"));
}

void WarningStrip::setColumns(std::vector<uint16_t> columns, int left)
{
    if (columns == m_columns && left == m_left)
        return;
    m_columns = std::move(columns);
    m_left = left;
    update();
}

void WarningStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    int row = 0;
    for (const LiveValue &v : liveValues()) {
        if (v.group != LiveGroup::Warning)
            continue;
        const int bit = v.parameter->shift;
        const int top = 1 + row * kRowHeight;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, top, m_left - 6, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QLatin1String(v.parameter->name));
        painter.setPen(QColor(200, 200, 200));
        const int middle = top + kRowHeight / 2;
        // Drawn before the bands, which cover it wherever the warning was set.
        painter.drawLine(m_left, middle, m_left + int(m_columns.size()) - 1, middle);
        // Runs of set columns as one rectangle each.
        const QColor color = kColors[bit % kLamps];
        // With the bit set in columns 1 and 2 of four, c stops at 1, end at 3, and the band is 2
        // pixels wide.
        for (size_t c = 0; c < m_columns.size();) {
            if (!((m_columns[c] >> bit) & 1)) {
                ++c;
                continue;
            }
            size_t end = c;
            while (end < m_columns.size() && ((m_columns[end] >> bit) & 1))
                ++end;
            painter.fillRect(QRect(m_left + int(c), top + 1, int(end - c), kRowHeight - 2), color);
            c = end;
        }
        ++row;
    }
}
