/*
 * Works out a chart's value axis: minimumSpan() looks up the least span for a parameter's unit,
 * and valueRange() widens, pads and rounds a pair of extremes into axis ends and a label step.
 */
#include "valuescale.h"

#include "parametertable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct UnitSpan {
    const char *unit;
    double span;
};

// What a drive's noise and its measuring steps make no more than a wiggle.
constexpr UnitSpan kMinimumSpans[] = {
    {"RPM", 100},
    {"A", 1},
    {"V", 2},
};
constexpr double kOtherSpan = 1;

constexpr double kRoomAbove = 0.10;
constexpr double kRoomBelow = 0.05;

double roundStep(double least)
{
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= least * (1 - 1e-9))
            return m * power;
    }
    // A least of 70 gets here: 5 * 10 is too small, so the step is 100.
    return 10 * power;
}

} // namespace

double minimumSpan(const Parameter &parameter)
{
    for (const UnitSpan &row : kMinimumSpans) {
        if (std::strcmp(row.unit, parameter.unit) == 0)
            return row.span;
    }
    return kOtherSpan;
}

ValueRange valueRange(double low, double high, double minSpan, int maxIntervals)
{
    // Negated so that a NaN end, for which the comparison is false, falls back to 0 too.
    if (!(low <= high))
        low = high = 0;
    minSpan = std::max(minSpan, 1e-6);
    if (high - low < minSpan) {
        const double middle = (low + high) / 2;
        low = middle - minSpan / 2;
        high = middle + minSpan / 2;
    }
    const double span = high - low;
    low -= span * kRoomBelow;
    high += span * kRoomAbove;
    // 1000 to 1000 with a minSpan of 100 and 4 intervals is 945 to 1060 here: 28.75 rounds up to a
    // step of 50, and the ends become 925 and 1075.
    const double step = roundStep((high - low) / std::max(maxIntervals, 1));
    // Half steps keep the ends still while the lines wiggle less than one.
    const double half = step / 2;
    const long long lowHalves = (long long)std::floor(low / half + 1e-9);
    long long highHalves = (long long)std::ceil(high / half - 1e-9);
    // An even count of halves is a multiple of the step, so a label would stand there.
    if (highHalves % 2 == 0)
        ++highHalves;
    return {double(lowHalves) * half, double(highHalves) * half, step};
}
