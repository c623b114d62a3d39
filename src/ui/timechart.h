#pragma once

#include <QChartView>
#include <QColor>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QLineSeries;
class QValueAxis;
class SampleHistory;
struct Parameter;

// A chart of live values against time for the Monitor page: a line per
// parameter, on a left axis or a right one, each holding at most two points
// per pixel column of its plot (min/max decimation). The plot area sits at
// fixed margins so that charts above one another, and the warning strip
// below them, share their time scale to the pixel.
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

    // The lines from fromUs to toUs; x in seconds since originUs.
    void redraw(const SampleHistory &history, int64_t originUs, int64_t fromUs, int64_t toUs);
    // Pixel columns of the plot, and its left edge in this widget.
    int plotColumns() const;
    int plotLeft() const;
    // Points held by all lines together.
    int pointCount() const;

    // The mouse: the wheel zooms about a place (0 left edge .. 1 right
    // edge), a drag pans by a share of the plot's width, a double click
    // follows the newest samples again.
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

private:
    void placePlot();
    static void fitAxis(QValueAxis *axis, double low, double high, std::pair<double, double> &asked);

    std::vector<Line> m_lines;
    std::vector<QLineSeries *> m_series;
    QValueAxis *m_time;
    QValueAxis *m_left;
    QValueAxis *m_right = nullptr;
    std::pair<double, double> m_leftAsked{0, 0};
    std::pair<double, double> m_rightAsked{0, 0};
    int m_dragX = -1;
};
