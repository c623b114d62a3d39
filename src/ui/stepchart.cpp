/*
 * Draws the runs of a step test as speed against time, counted from each run's up write. setRuns
 * keeps a copy and asks for a repaint; paintEvent then works in two passes. The first finds the
 * time and speed ranges, the second draws curves and edge marks through the x and y mappings built
 * from them. Both passes must skip the same runs and samples, or a curve would leave the scale.
 */
#include "stepchart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Pixels around the plot: the RPM labels sit on the left, the seconds below.
constexpr int kLeft = 56;
constexpr int kRight = 12;
constexpr int kTop = 10;
constexpr int kBottom = 26;
// Before the step: enough of the start speed to see where it began.
constexpr double kLeadMs = 100;

const QColor kSetpoint(90, 90, 90);
const QColor kFeed(46, 125, 50);
// One colour for each run, so the drawing loop stops at two.
const QColor kFeedback[2] = {QColor(21, 101, 192), QColor(198, 40, 40)};

} // namespace

StepChart::StepChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(420, 200);
    setAccessibleName(QStringLiteral("Step response chart"));
}

void StepChart::setRuns(const std::vector<StepRun> &runs)
{
    m_runs = runs;
    update();
}

void StepChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRectF plot(kLeft, kTop, width() - kLeft - kRight, height() - kTop - kBottom);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(plot);
    // With nothing to plot these stand as they are, and empty axes still show; endMs also gives a
    // short run a scale of at least 1 s.
    double endMs = 1000;
    double low = 0;
    double high = 100;
    bool any = false;
    for (const StepRun &run : m_runs) {
        // Without the time of the up write a run has no zero to count from.
        if (!run.upMs)
            continue;
        for (const StepSample &s : run.samples) {
            const double t = s.ms - *run.upMs;
            if (t < -kLeadMs)
                continue;
            endMs = std::max(endMs, t);
            const double lo = std::min({double(s.setpointRpm), double(s.velFeedRpm), double(s.velFeedbackRpm)});
            const double hi = std::max({double(s.setpointRpm), double(s.velFeedRpm), double(s.velFeedbackRpm)});
            // The first sample replaces 0 and 100 instead of widening them.
            low = any ? std::min(low, lo) : lo;
            high = any ? std::max(high, hi) : hi;
            any = true;
        }
    }
    // A steady speed would otherwise make y divide by zero.
    if (high - low < 10)
        high = low + 10;
    // Speeds from 500 to 1500 give a margin of 80 and a scale from 420 to 1580.
    const double margin = (high - low) * 0.08;
    low = std::max(0.0, low - margin);
    high += margin;
    const auto x = [&](double ms) { return plot.left() + (ms + kLeadMs) / (endMs + kLeadMs) * plot.width(); };
    const auto y = [&](double rpm) { return plot.bottom() - (rpm - low) / (high - low) * plot.height(); };

    // Axes: RPM at the ends, time in seconds from the step.
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(font());
    for (double rpm : {low, (low + high) / 2, high})
        p.drawText(QRectF(0, y(rpm) - fm.height() / 2.0, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(std::lround(rpm)));
    // A 2 s scale gets a tick every half second, a 5 s one every second, a 10 s one every two.
    const double stepS = endMs > 8000 ? 2 : (endMs > 3000 ? 1 : 0.5);
    for (double s = 0; s * 1000 <= endMs; s += stepS) {
        p.drawLine(QPointF(x(s * 1000), plot.bottom()), QPointF(x(s * 1000), plot.bottom() + 4));
        p.drawText(QRectF(x(s * 1000) - 30, plot.bottom() + 4, 60, fm.height()), Qt::AlignCenter,
                   QStringLiteral("%1 s").arg(QLocale().toString(s)));
    }
    if (!any)
        return;

    p.setRenderHint(QPainter::Antialiasing);
    // Set only now, because the axis labels lie outside the plot.
    p.setClipRect(plot);
    for (size_t r = 0; r < m_runs.size() && r < 2; ++r) {
        const StepRun &run = m_runs[r];
        if (!run.upMs)
            continue;
        QPainterPath setpoint, feed, feedback;
        bool first = true;
        for (const StepSample &s : run.samples) {
            const double t = s.ms - *run.upMs;
            if (t < -kLeadMs)
                continue;
            if (first) {
                setpoint.moveTo(x(t), y(s.setpointRpm));
                feed.moveTo(x(t), y(s.velFeedRpm));
                feedback.moveTo(x(t), y(s.velFeedbackRpm));
                first = false;
                continue;
            }
            // A set-point holds until the next one, so it is drawn as a stair: level to the new
            // time, then straight up or down.
            setpoint.lineTo(x(t), setpoint.currentPosition().y());
            setpoint.lineTo(x(t), y(s.setpointRpm));
            feed.lineTo(x(t), y(s.velFeedRpm));
            feedback.lineTo(x(t), y(s.velFeedbackRpm));
        }
        const Qt::PenStyle style = r == 0 ? Qt::SolidLine : Qt::DashLine;
        p.setPen(QPen(kSetpoint, 1, style));
        p.drawPath(setpoint);
        p.setPen(QPen(kFeed, 1, style));
        p.drawPath(feed);
        p.setPen(QPen(kFeedback[r], 2, style));
        p.drawPath(feedback);

        // The measured points of each edge, on the feedback's own colour.
        p.setPen(QPen(kFeedback[r], 1.5));
        for (const auto &[edge, at] : {std::pair{&run.up, run.upMs}, std::pair{&run.down, run.downMs}}) {
            if (!*edge || !at)
                continue;
            const EdgeFigures &f = **edge;
            // The times count from the end of the drive's ramp, marked
            // where it reaches the new set-point.
            const double t0 = *at - *run.upMs + f.rampMs;
            // Signed, so the same formulas serve both edges: from 1500 down to 500 it is -1000,
            // and the 10 % and 90 % marks land at 1400 and 600.
            const double change = f.toRpm - f.fromRpm;
            if (f.rampMs > 0) {
                p.save();
                p.setPen(QPen(kSetpoint, 1, Qt::DotLine));
                p.drawLine(QPointF(x(t0), plot.top()), QPointF(x(t0), plot.bottom()));
                // The label goes on the side of the set-point away from an overshoot: below it on
                // a rise, above it on a fall.
                if (r == 0)
                    p.drawText(QPointF(x(t0) + 3, y(f.toRpm) + (change > 0 ? fm.ascent() + 2 : -4)),
                               QStringLiteral("ramp end"));
                p.restore();
            }
            const auto mark = [&](const std::optional<double> &ms, double rpm) {
                if (ms)
                    p.drawEllipse(QPointF(x(t0 + *ms), y(rpm)), 3.5, 3.5);
            };
            mark(f.t10Ms, f.fromRpm + 0.1 * change);
            mark(f.t90Ms, f.fromRpm + 0.9 * change);
            if (f.settlingMs) {
                const double sx = x(t0 + *f.settlingMs);
                p.drawLine(QPointF(sx, y(f.toRpm) - 8), QPointF(sx, y(f.toRpm) + 8));
            }
            if (f.overshootRpm > 0) {
                // The overshoot is a size without a sign: 40 RPM past a fall to 500 puts the peak
                // at 460.
                const double peak = f.toRpm + std::copysign(f.overshootRpm, change);
                p.drawLine(QPointF(x(t0), y(peak)), QPointF(x(t0) + 14, y(peak)));
            }
        }
    }
}
