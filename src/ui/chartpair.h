#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QPainter;
class SampleHistory;
class TimeChart;
class WarningStrip;

// The live charts, one above the other on one time scale: speeds, then
// current and voltages, then the warnings as bands. The Monitor page shows
// one pair and the chart window another; both draw the page's history.
class ChartPair : public QWidget {
public:
    explicit ChartPair(QWidget *parent = nullptr);

    TimeChart *speedChart() const { return m_speed; }
    TimeChart *powerChart() const { return m_power; }
    WarningStrip *warningStrip() const { return m_warnings; }

    // What the wheel, a drag and the keys ask of the view, from either chart.
    void setViewControls(const std::function<void(double at, int steps)> &zoom,
                         const std::function<void(double share)> &pan, const std::function<void()> &follow);
    void redraw(const SampleHistory &history, int64_t nowUs, int64_t fromUs, int64_t toUs);
    int plotColumns() const;
    // True when the plot is no longer as wide as at the last redraw.
    bool resized() const { return plotColumns() != m_drawnColumns; }

    // Paints what is shown as a picture of size(): the charts and the
    // warning bands, without the keyboard's focus frame.
    void paintPicture(QPainter &painter) const;

private:
    TimeChart *m_speed;
    TimeChart *m_power;
    WarningStrip *m_warnings;
    int m_drawnColumns = 0;
};
