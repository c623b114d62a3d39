#pragma once

#include <QChartView>
#include <QColor>
#include <QStringList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QCategoryAxis;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;
class SampleHistory;
struct Parameter;

// A chart of live values against time for the Monitor page: a line per
// parameter, on a left axis or a right one, each holding at most two points
// per pixel column of its plot (min/max decimation). The plot area sits at
// fixed margins so that charts above one another, and the warning strip
// below them, share their time scale to the pixel. Time runs in seconds
// before now, marked at round steps; each value axis shows at least its
// quantity's least span.
class TimeChart : public QChartView {
public:
    static constexpr int kLeftMargin = 78;
    static constexpr int kRightMargin = 58;

    struct Line {
        const Parameter *parameter;
        QColor color;
        bool rightAxis = false;
    };

    TimeChart(const QString &leftTitle, const QString &rightTitle, std::vector<Line> lines, QWidget *parent = nullptr);

    // Pixels a time label needs: sets how many round steps fit.
    static constexpr int kTimeLabelPx = 64;
    // Share of the shown span that an arrow key pans by.
    static constexpr double kKeyPanShare = 0.1;

    // The lines from fromUs to toUs; x in seconds before nowUs.
    void redraw(const SampleHistory &history, int64_t nowUs, int64_t fromUs, int64_t toUs);
    // Pixel columns of the plot, and its left edge in this widget.
    int plotColumns() const;
    int plotLeft() const;
    // Points held by all lines together.
    int pointCount() const;
    // The time labels shown, oldest first.
    QStringList timeLabels() const;

    // The mouse: the wheel zooms about a place (0 left edge .. 1 right
    // edge), a drag pans by a share of the plot's width, a double click
    // follows the newest samples again. The keys, with the chart focused:
    // Left and Right pan, + and - zoom about the middle, Home follows.
    std::function<void(double at, int steps)> onZoom;
    std::function<void(double share)> onPan;
    std::function<void()> onFollow;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placePlot();
    void setTimeTicks(double fromS, double toS);
    void placeTimeLabels();
    void fitAxis(QValueAxis *axis, double low, double high, double minSpan, std::pair<double, double> &shown);

    std::vector<Line> m_lines;
    std::vector<QLineSeries *> m_series;
    QCategoryAxis *m_time;
    QValueAxis *m_left;
    QValueAxis *m_right = nullptr;
    double m_leftSpan = 0; // the least span of each axis' quantities
    double m_rightSpan = 0;
    std::pair<double, double> m_leftShown{0, 0};
    std::pair<double, double> m_rightShown{0, 0};
    std::pair<double, double> m_timeShown{0, 0};
    QStringList m_timeLabels; // as laid out, to lay out only a change
    std::vector<double> m_tickSeconds;
    // The time labels are the chart's own: the axis would hide one that
    // reaches past the plot's edge, as "now" and the oldest one do.
    std::vector<QGraphicsSimpleTextItem *> m_timeTexts;
    int m_dragX = -1;
};
