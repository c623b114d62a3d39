/*
 * Shows two charts and a warning strip over one time span and keeps the three in step. The view
 * callbacks go to both charts alike, and redraw() hands both the same times, settles their layout
 * and only then places the strip's columns under the plot. The speed chart is the measure for the
 * pair: its plot's width gives the column count that resized() compares. paintPicture() needs no
 * history, since it paints what the last redraw left in the widgets.
 */
#include "chartpair.h"

#include "parametertable.h"
#include "samplehistory.h"
#include "timechart.h"
#include "warningstrip.h"

#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The line keeps the address of what parameterNamed() returns, so that entry has to outlive the
// chart. The voltages pass right as true, the current and the speeds leave it false.
TimeChart::Line line(const char *name, QColor color, bool right = false)
{
    return TimeChart::Line{&parameterNamed(name), color, right};
}

} // namespace

ChartPair::ChartPair(QWidget *parent) : QWidget(parent)
{
    // The noisy feedback first: the set-point speed is drawn over it.
    m_speed = new TimeChart(QStringLiteral("RPM"), QString(),
                            {line("VelFeedback", QColor(210, 60, 0)), line("VelFeed", QColor(0, 90, 200))}, this);
    m_speed->setAccessibleName(QStringLiteral("Speeds over time"));
    m_power = new TimeChart(QStringLiteral("A"), QStringLiteral("V"),
                            {line("CurFeedback", QColor(160, 0, 160)), line("SupplyVoltage", QColor(0, 140, 60), true),
                             line("SvInputVoltage", QColor(150, 120, 0), true)},
                            this);
    m_power->setAccessibleName(QStringLiteral("Current and voltages over time"));
    m_warnings = new WarningStrip(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_speed, 1);
    layout->addWidget(m_power, 1);
    layout->addWidget(m_warnings);
}

void ChartPair::setViewControls(const std::function<void(double, int)> &zoom, const std::function<void(double)> &pan,
                                const std::function<void()> &follow)
{
    for (TimeChart *chart : {m_speed, m_power}) {
        chart->onZoom = zoom;
        chart->onPan = pan;
        chart->onFollow = follow;
    }
}

int ChartPair::plotColumns() const
{
    return m_speed->plotColumns();
}

void ChartPair::redraw(const SampleHistory &history, int64_t nowUs, int64_t fromUs, int64_t toUs)
{
    // Taken before the drawing, so a plot whose width changes while the layout settles below still
    // counts as resized().
    m_drawnColumns = plotColumns();
    m_speed->redraw(history, nowUs, fromUs, toUs);
    m_power->redraw(history, nowUs, fromUs, toUs);
    // Settled now, not over the next passes of the event loop: the window
    // then paints the new charts once instead of once per step.
    for (TimeChart *chart : {m_speed, m_power}) {
        // The chart's own layout comes first, as it may queue further work for the scene, which
        // the next call delivers.
        QCoreApplication::sendPostedEvents(chart->chart(), QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(chart->scene());
    }
    // Read after the settling, when the plot's edge and width are final. The offset is in the
    // strip's own coordinates: with the plot 50 pixels into a chart at x 10 and the strip at x 10,
    // it is 50 + 10 - 10 = 50.
    m_warnings->setColumns(warningColumns(history, fromUs, toUs, m_speed->plotColumns()),
                           m_speed->plotLeft() + m_speed->x() - m_warnings->x());
}

void ChartPair::paintPicture(QPainter &painter) const
{
    // The layout leaves gaps between the widgets, which nothing below paints.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The view's render() draws the scene and not the widget's frame, which keeps the focus frame
    // out of the picture.
    for (TimeChart *chart : {m_speed, m_power})
        chart->render(&painter, QRectF(chart->geometry()), chart->viewport()->rect());
    // The strip is a plain widget: its own painting, moved to its place.
    m_warnings->render(&painter, m_warnings->pos(), QRegion(), QWidget::DrawChildren);
}
