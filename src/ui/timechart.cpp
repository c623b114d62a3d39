/*
 * Draws live values in a QChart whose plot, legend and time labels are placed by hand. redraw()
 * brings in the data: it decimates each line, finds the low and high for each value axis, then
 * sets the time marks, the value axes and the series. The ranges and labels last laid out are
 * remembered, so that equal ones cause no new layout. Mouse and keys change no range here: they
 * call onZoom, onPan or onFollow if set, and the outcome shows with a later redraw().
 */
#include "timechart.h"

#include "parametertable.h"
#include "samplehistory.h"
#include "timeticks.h"
#include "valuescale.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace {

constexpr int kTopMargin = 26;    // the legend
constexpr int kBottomMargin = 22; // the time labels
constexpr double kTopLabelRoomPx = 8; // half a label: the axis hides one that would stick out

QValueAxis *makeAxis(const QString &title, const QFont &font)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelsFont(font);
    QFont titleFont = font;
    titleFont.setBold(false);
    axis->setTitleFont(titleFont);
    // Ticks fall on multiples of the interval, counted from 0; fitAxis() relies on this to work
    // out where the highest label stands.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setLabelFormat(QStringLiteral("%.5g")); // no trailing zeros: 1000 RPM, 0.65 A
    return axis;
}

} // namespace

// Each Line's parameter is kept as a pointer and read again at every redraw(), so it must outlive
// the chart.
TimeChart::TimeChart(const QString &leftTitle, const QString &rightTitle, std::vector<Line> lines, QWidget *parent)
    : QChartView(parent), m_lines(std::move(lines))
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setLocalizeNumbers(true); // the decimal separator of the locale, as the window's
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setAlignment(Qt::AlignTop);
    // Placed by hand above the plot: left to the layout, it takes room from
    // the value axes, which then hide the labels near their top.
    chart->legend()->detachFromChart();
    QFont small = font();
    small.setPixelSize(10);
    chart->legend()->setFont(small);
    m_time = new QCategoryAxis; // its grid lines; the labels are drawn below
    m_time->setLabelsVisible(false);
    m_time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart->addAxis(m_time, Qt::AlignBottom);
    m_left = makeAxis(leftTitle, small);
    chart->addAxis(m_left, Qt::AlignLeft);
    // Without a right title m_right stays null, and lines that ask for the right axis go to the
    // left one.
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
        // A series must be in the chart before it can be attached to an axis. m_series keeps the
        // order of m_lines, which redraw() uses to match points to series.
        chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(line.rightAxis && m_right ? m_right : m_left);
        m_series.push_back(series);
        double &span = line.rightAxis && m_right ? m_rightSpan : m_leftSpan;
        span = std::max(span, minimumSpan(p));
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
    setMinimumHeight(100);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Wheel or +/-: zoom in time. Drag or Left/Right: pan (pauses). "
                              "Double-click or Home: follow the newest samples."));
}

void TimeChart::placePlot()
{
    // A widget narrower than its margins would give a negative size: 120 - 78 - 58 = -16 becomes
    // 10.
    const QRectF area(kLeftMargin, kTopMargin, std::max(10, width() - kLeftMargin - kRightMargin),
                      std::max(10, height() - kTopMargin - kBottomMargin));
    chart()->setPlotArea(area);
    chart()->legend()->setGeometry(QRectF(area.left(), 0, area.width(), kTopMargin));
    chart()->legend()->update();
    placeTimeLabels();
}

void TimeChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placePlot();
}

// At least 1, since the mouse handlers divide by it. A width of 636 gives 636 - 78 - 58 = 500
// columns.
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

QStringList TimeChart::timeLabels() const
{
    QStringList labels;
    // Texts left over from a time with more ticks stay in the list, hidden, and are passed over.
    for (const QGraphicsSimpleTextItem *text : m_timeTexts) {
        if (text->isVisible())
            labels.append(text->text());
    }
    return labels;
}

void TimeChart::fitAxis(QValueAxis *axis, double low, double high, double minSpan, std::pair<double, double> &shown)
{
    ValueRange range = valueRange(low, high, minSpan);
    // The chart hides a label that comes too near the plot's top edge: the
    // top goes up until the highest one keeps its room.
    const double plotHeight = chart()->plotArea().height();
    // Range 0 to 100, step 20, plot 200 pixels high: the highest label is at 100, 0 pixels from
    // the top, which is under 8. The new top solves (high - highest) * height / (high - low) = 8,
    // so it is 100 * 200 / 192 = 104.17.
    const double highest = std::floor(range.high / range.step) * range.step;
    // A plot of 32 pixels or less is left alone: the divisor, height less 8, would get small and
    // stretch the range far.
    if (plotHeight > 4 * kTopLabelRoomPx
        && (range.high - highest) * plotHeight / (range.high - range.low) < kTopLabelRoomPx)
        range.high = (highest * plotHeight - kTopLabelRoomPx * range.low) / (plotHeight - kTopLabelRoomPx);
    // An unchanged range lays nothing out again.
    if (shown != std::make_pair(range.low, range.high)) {
        shown = {range.low, range.high};
        axis->setRange(range.low, range.high);
        axis->setTickInterval(range.step);
    }
}

void TimeChart::setTimeTicks(double fromS, double toS)
{
    // 500 columns at 64 pixels a label allow 7 steps; a narrow plot still asks for 1.
    const std::vector<TimeTick> ticks = timeTicks(fromS, toS, std::max(1, plotColumns() / kTimeLabelPx));
    QStringList labels;
    for (const TimeTick &tick : ticks)
        labels.append(tick.label);
    // A following chart keeps its marks: only the lines move.
    if (labels == m_timeLabels && m_timeShown == std::make_pair(fromS, toS))
        return;
    m_timeShown = {fromS, toS};
    m_timeLabels = labels;
    // The labels come as a separate list, so remove() does not change what the loop walks over.
    // Old categories go first because append() refuses a label already there.
    for (const QString &label : m_time->categoriesLabels())
        m_time->remove(label);
    m_time->setRange(fromS, toS);
    m_time->setStartValue(fromS);
    m_tickSeconds.clear();
    for (const TimeTick &tick : ticks) {
        m_time->append(tick.label, tick.seconds);
        m_tickSeconds.push_back(tick.seconds);
    }
    // Text items are reused, not deleted; the chart owns them as their parent. If 7 ticks become
    // 4, the last 3 texts are hidden below.
    while (m_timeTexts.size() < ticks.size()) {
        auto *text = new QGraphicsSimpleTextItem(chart());
        text->setFont(m_left->labelsFont());
        text->setBrush(m_left->labelsBrush());
        m_timeTexts.push_back(text);
    }
    for (size_t i = 0; i < m_timeTexts.size(); ++i) {
        m_timeTexts[i]->setVisible(i < ticks.size());
        if (i < ticks.size())
            m_timeTexts[i]->setText(ticks[i].label);
    }
    placeTimeLabels();
}

void TimeChart::placeTimeLabels()
{
    const QRectF plot = chart()->plotArea();
    const double span = m_timeShown.second - m_timeShown.first;
    // Before the first redraw() the span is 0 and nothing is placed, which also avoids dividing by
    // it.
    for (size_t i = 0; i < m_tickSeconds.size() && i < m_timeTexts.size() && span > 0; ++i) {
        // With -60 to 0 shown on a plot from 78, 500 wide, the mark at -30 lands at 78 + 30 / 60 *
        // 500 = 328.
        const double x = plot.left() + (m_tickSeconds[i] - m_timeShown.first) / span * plot.width();
        const QRectF box = m_timeTexts[i]->boundingRect();
        m_timeTexts[i]->setPos(std::round(x - box.width() / 2), plot.bottom() + 3);
    }
}

void TimeChart::redraw(const SampleHistory &history, int64_t nowUs, int64_t fromUs, int64_t toUs)
{
    const int columns = plotColumns();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The first point in view replaces these. An axis without one hands them on as they are, low
    // above high, to valueRange().
    double lowLeft = inf, highLeft = -inf, lowRight = inf, highRight = -inf;
    const double fromS = double(fromUs - nowUs) / 1e6;
    const double toS = double(toUs - nowUs) / 1e6;
    std::vector<QList<QPointF>> lines;
    for (const Line &line : m_lines) {
        lines.push_back(minMaxDecimate(history, *line.parameter, nowUs, fromUs, toUs, columns));
        const bool right = line.rightAxis && m_right;
        for (const QPointF &p : lines.back()) {
            if (p.x() < fromS || p.x() > toS)
                continue; // the points beyond the edges only carry the line there
            (right ? lowRight : lowLeft) = std::min(right ? lowRight : lowLeft, p.y());
            (right ? highRight : highLeft) = std::max(right ? highRight : highLeft, p.y());
        }
    }
    setTimeTicks(fromS, toS);
    fitAxis(m_left, lowLeft, highLeft, m_leftSpan, m_leftShown);
    if (m_right)
        fitAxis(m_right, lowRight, highRight, m_rightSpan, m_rightShown);
    // replace() exchanges all points of a series at once, so the chart is told once per line, not
    // once per point.
    for (size_t i = 0; i < m_series.size(); ++i)
        m_series[i]->replace(lines[i]);
}

void TimeChart::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120: a delta of 240 is 2 steps, -120 is -1.
    const int steps = event->angleDelta().y() / 120;
    // With 500 columns, x = 328 gives 250 / 500 = 0.5; a pointer over a margin counts as the
    // nearer edge.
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
    // Each move reports only the way since the last one. From 300 to 350 on 500 columns is -0.1: a
    // drag to the right has the same sign as the Left key.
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

// Keys have no pointer, so they zoom about the middle, 0.5. A key handled here is accepted even
// when its callback is not set.
void TimeChart::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        if (onPan)
            onPan(-kKeyPanShare);
        break;
    case Qt::Key_Right:
        if (onPan)
            onPan(kKeyPanShare);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // "+" without Shift on most layouts
        if (onZoom)
            onZoom(0.5, 1);
        break;
    case Qt::Key_Minus:
        if (onZoom)
            onZoom(0.5, -1);
        break;
    case Qt::Key_Home:
        if (onFollow)
            onFollow();
        break;
    default:
        // Not the view's own scrolling: Enter and the rest go on to the page.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TimeChart::paintEvent(QPaintEvent *event)
{
    QChartView::paintEvent(event);
    if (!hasFocus())
        return;
    // On the view only: a saved image of the chart shows no focus.
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    // The pen is 2 wide and centred on the line: in a view 200 wide the lines at 1 and 199 cover 0
    // to 2 and 198 to 200, so nothing is cut off.
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

// paintEvent() draws the frame by hasFocus(), so gaining or losing the focus has to ask for a
// repaint.
void TimeChart::focusInEvent(QFocusEvent *event)
{
    QChartView::focusInEvent(event);
    viewport()->update();
}

void TimeChart::focusOutEvent(QFocusEvent *event)
{
    QChartView::focusOutEvent(event);
    viewport()->update();
}

bool TimeChart::focusNextPrevChild(bool next)
{
    // Tab leaves the chart, as from any other control; the view would move
    // the focus among the chart's own items.
    return QWidget::focusNextPrevChild(next);
}
