/*
 * Checks the arithmetic behind the chart axes: where the time marks fall and what they say, and
 * which range and label step a set of values gets. Each test walks a table of inputs with expected
 * results and traces the row, so a failure names its case. The functions are called directly,
 * without window, drive or clock.
 */
#include "parametertable.h"
#include "timeticks.h"
#include "valuescale.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QStringList labelsOf(const std::vector<TimeTick> &ticks)
{
    QStringList labels;
    for (const TimeTick &t : ticks)
        labels.append(t.label);
    return labels;
}

TEST(TimeTicks, RoundStepsCountedBackFromNow)
{
    struct Row {
        const char *name;
        double from, to; // seconds before now
        // The most steps the span may be cut into: 600 s with 9 allowed takes 120 s steps, five of
        // them, while 12 allowed lets 60 s steps in, ten of them.
        int maxIntervals;
        QLocale locale;
        QStringList labels;
    };
    const QLocale en(QLocale::English);
    const QLocale de(QLocale::German, QLocale::Germany);
    const Row rows[] = {
        {"ten minutes on the page", -600, 0, 9, en,
         {"−10 min", "−8 min", "−6 min", "−4 min", "−2 min", "now"}},
        {"ten minutes in a wide window", -600, 0, 12, en,
         {"−10 min", "−9 min", "−8 min", "−7 min", "−6 min", "−5 min", "−4 min", "−3 min", "−2 min", "−1 min",
          "now"}},
        {"two minutes: whole minutes", -120, 0, 9, en, {"−2 min", "−1 min", "now"}},
        {"just under two minutes: seconds", -119, 0, 6, en,
         {"−100 s", "−80 s", "−60 s", "−40 s", "−20 s", "now"}},
        {"half a minute", -30, 0, 6, en, {"−30 s", "−25 s", "−20 s", "−15 s", "−10 s", "−5 s", "now"}},
        {"the shortest span, a decimal comma", -2, 0, 4, de, {"−2,0 s", "−1,5 s", "−1,0 s", "−0,5 s", "now"}},
        // Paused: the edges are wherever the user panned to; the marks stay round.
        {"paused, edges between marks", -400.3, -100.3, 6, en,
         {"−6 min", "−5 min", "−4 min", "−3 min", "−2 min"}},
        {"paused seconds", -47.25, -12.25, 7, en, {"−45 s", "−40 s", "−35 s", "−30 s", "−25 s", "−20 s", "−15 s"}},
        {"nothing shown", 0, 0, 6, en, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<TimeTick> ticks = timeTicks(r.from, r.to, r.maxIntervals, r.locale);
        EXPECT_EQ(labelsOf(ticks), r.labels);
        for (const TimeTick &t : ticks) {
            // A mark may sit exactly on an edge, so the bounds leave a hair for floating-point
            // rounding.
            EXPECT_GE(t.seconds, r.from - 1e-9);
            EXPECT_LE(t.seconds, r.to + 1e-9);
        }
    }
}

TEST(TimeTicks, StepIsTheSmallestRoundOneThatFits)
{
    struct Row {
        double span;
        int maxIntervals;
        double step;
    };
    // 600 s in 5 takes 120 s exactly, but in 4 it needs 300 s, as 120 s would make five intervals.
    // 300 s in 30 would have room for 10 s steps, yet stays at 60 s.
    const Row rows[] = {
        {600, 6, 120}, {600, 5, 120}, {600, 4, 300}, {600, 1, 600}, {300, 30, 60}, // minutes never go below one
        {100, 10, 10}, {100, 9, 20},  {7, 6, 2},     {2, 20, 0.1},  {2, 3, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.span << " s in " << r.maxIntervals);
        EXPECT_DOUBLE_EQ(timeTickStep(r.span, r.maxIntervals), r.step);
    }
}

TEST(ValueScale, EachQuantityHasItsLeastSpan)
{
    struct Row {
        const char *parameter;
        double span;
    };
    const Row rows[] = {
        {"VelFeed", 100}, {"VelFeedback", 100}, {"CurFeedback", 1}, {"SupplyVoltage", 2}, {"SvInputVoltage", 2},
        {"HallStates", 1}, // no unit
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.parameter);
        EXPECT_EQ(minimumSpan(parameterNamed(r.parameter)), r.span);
    }
}

TEST(ValueScale, NoiseStaysSmallAndTheHighestLineKeepsRoomAbove)
{
    struct Row {
        const char *name;
        // A low above the high means there are no values: {1, 0} with a least span of 2 gives an
        // axis around zero, -1.5 to 1.5.
        double low, high, minSpan;
        ValueRange expected;
    };
    const Row rows[] = {
        // 1000 RPM with ±2 of noise: 100 RPM around it, labels at 950, 1000, 1050.
        {"steady speed with noise", 998, 1002, 100, {925, 1075, 50}},
        {"a ramp wider than the least span", 0, 3000, 100, {-500, 3500, 1000}},
        {"current near 0.65 A", 0.6, 0.7, 1, {0, 1.25, 0.5}},
        {"nothing drawn yet", 1, 0, 2, {-1.5, 1.5, 1}},
        {"a flat line at a tick", 24, 24, 2, {22.5, 25.5, 1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const ValueRange got = valueRange(r.low, r.high, r.minSpan);
        EXPECT_DOUBLE_EQ(got.low, r.expected.low);
        EXPECT_DOUBLE_EQ(got.high, r.expected.high);
        EXPECT_DOUBLE_EQ(got.step, r.expected.step);
        const double top = std::max(r.low, r.high);
        // The room asked for is a tenth of the data's span, or of the least span if that is wider.
        // For 998 to 1002 that is 0.1 * 100 = 10, and the axis top of 1075 leaves 73.
        const double shown = std::max(got.high - got.low, r.minSpan);
        EXPECT_GE(got.high - top, 0.1 * std::min(shown, std::max(r.high - r.low, r.minSpan)) - 1e-9);
        // The top is never on a label: no label would show there.
        EXPECT_NE(std::fmod(std::abs(got.high), got.step), 0.0);
    }
}

} // namespace
