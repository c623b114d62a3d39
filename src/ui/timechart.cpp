#include "timechart.h"

#include "parametertable.h"
#include "samplehistory.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace {

constexpr int kTopMargin = 26;    // the legend
constexpr int kBottomMargin = 22; // the time labels

QValueAxis *makeAxis(const QString &title, const QFont &font)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelsFont(font);
    QFont titleFont = font;
    titleFont.setBold(false);
    axis->setTitleFont(titleFont);
    axis->setTickCount(5);
    axis->setLabelFormat(QStringLiteral("%.5g")); // no trailing zeros: 1000 RPM, 0.65 A
    return axis;
}

} // namespace

TimeChart::TimeChart(const QString &leftTitle, const QString &rightTitle, std::vector<Line> lines, QWidget *parent)
    : QChartView(parent), m_lines(std::move(lines))
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setLocalizeNumbers(true); // the decimal separator of the locale, as the window's
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setAlignment(Qt::AlignTop);
    QFont small = font();
    small.setPixelSize(10);
    chart->legend()->setFont(small);
    m_time = makeAxis(QString(), small);
    m_time->setTickCount(7);
    m_time->setLabelFormat(QStringLiteral("%.0f s"));
    chart->addAxis(m_time, Qt::AlignBottom);
    m_left = makeAxis(leftTitle, small);
    chart->addAxis(m_left, Qt::AlignLeft);
    if (!rightTitle.isEmpty()) {
        m_right = makeAxis(rightTitle, small);
        chart->addAxis(m_right, Qt::AlignRight);
    }
    for (const Line &line : m_lines) {
        auto *series = new QLineSeries;
        const Parameter &p = *line.parameter;
        series->setName(*p.unit ? QStringLiteral("%1 (%2)").arg(QLatin1String(p.name), QLatin1String(p.unit))
                                : QLatin1String(p.name));
        QPen pen(line.color);
        pen.setWidth(1);
        series->setPen(pen);
        chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(line.rightAxis && m_right ? m_right : m_left);
        m_series.push_back(series);
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
    setMinimumHeight(100);
    setToolTip(QStringLiteral("Wheel: zoom in time. Drag: pan (pauses). Double-click: follow the newest samples."));
}

void TimeChart::placePlot()
{
    const QRectF area(kLeftMargin, kTopMargin, std::max(10, width() - kLeftMargin - kRightMargin),
                      std::max(10, height() - kTopMargin - kBottomMargin));
    chart()->setPlotArea(area);
}

void TimeChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placePlot();
}

int TimeChart::plotColumns() const
{
    return std::max(1, width() - kLeftMargin - kRightMargin);
}

int TimeChart::plotLeft() const
{
    return kLeftMargin;
}

int TimeChart::pointCount() const
{
    int n = 0;
    for (const QLineSeries *s : m_series)
        n += int(s->count());
    return n;
}

void TimeChart::fitAxis(QValueAxis *axis, double low, double high, std::pair<double, double> &asked)
{
    if (!(low <= high)) { // nothing to show
        low = 0;
        high = 1;
    }
    if (high - low < 1e-9) {
        const double pad = std::max(std::abs(high) * 0.1, 1.0);
        low -= pad;
        high += pad;
    } else {
        const double pad = (high - low) * 0.05;
        low -= pad;
        high += pad;
    }
    // Nice numbers move the ends: compare with what was asked, so that an
    // unchanged range lays nothing out again.
    if (asked != std::make_pair(low, high)) {
        asked = {low, high};
        axis->setRange(low, high);
        axis->applyNiceNumbers();
    }
}

void TimeChart::redraw(const SampleHistory &history, int64_t originUs, int64_t fromUs, int64_t toUs)
{
    const int columns = plotColumns();
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lowLeft = inf, highLeft = -inf, lowRight = inf, highRight = -inf;
    const double fromS = double(fromUs - originUs) / 1e6;
    const double toS = double(toUs - originUs) / 1e6;
    std::vector<QList<QPointF>> lines;
    for (const Line &line : m_lines) {
        lines.push_back(minMaxDecimate(history, *line.parameter, originUs, fromUs, toUs, columns));
        const bool right = line.rightAxis && m_right;
        for (const QPointF &p : lines.back()) {
            if (p.x() < fromS || p.x() > toS)
                continue; // the points beyond the edges only carry the line there
            (right ? lowRight : lowLeft) = std::min(right ? lowRight : lowLeft, p.y());
            (right ? highRight : highLeft) = std::max(right ? highRight : highLeft, p.y());
        }
    }
    m_time->setLabelFormat(toS - fromS < 20 ? QStringLiteral("%.1f s") : QStringLiteral("%.0f s"));
    m_time->setRange(fromS, toS);
    fitAxis(m_left, lowLeft, highLeft, m_leftAsked);
    if (m_right)
        fitAxis(m_right, lowRight, highRight, m_rightAsked);
    for (size_t i = 0; i < m_series.size(); ++i)
        m_series[i]->replace(lines[i]);
}

void TimeChart::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && onZoom)
        onZoom(std::clamp((event->position().x() - kLeftMargin) / plotColumns(), 0.0, 1.0), steps);
    event->accept();
}

void TimeChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragX = int(event->position().x());
    event->accept();
}

void TimeChart::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragX < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const int x = int(event->position().x());
    if (x != m_dragX && onPan)
        onPan(double(m_dragX - x) / plotColumns());
    m_dragX = x;
    event->accept();
}

void TimeChart::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragX = -1;
    event->accept();
}

void TimeChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (onFollow)
        onFollow();
    event->accept();
}
