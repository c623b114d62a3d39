/*
 * Picks a round step for a time span, then labels each multiple of it in range, with as many
 * decimals as the step needs. Counting from 0, not from the range's start, makes a mark fall on
 * now.
 */
#include "timeticks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinuteSteps[] = {1, 2, 5, 10};
const QString kMinus = QStringLiteral("\u2212"); // a true minus: as wide as the digits' plus would be

// Decimals that show a step of 0.2 or 0.05 without rounding it away.
int decimalsOf(double step)
{
    // -log10 of 0.05 is 1.3, so 2 decimals; of 10 it is -1, so 0. The 1e-9 keeps 0.1 from ending
    // at 2 through rounding.
    return std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
}

} // namespace

double timeTickStep(double spanSeconds, int maxIntervals)
{
    const double span = std::max(spanSeconds, 1e-3);
    const double least = span / std::max(maxIntervals, 1);
    if (span >= 120) {
        for (double minutes : kMinuteSteps) {
            if (minutes * 60 >= least)
                return minutes * 60;
        }
        // Above ten minutes the step is a multiple of ten: 700 s becomes 1200.
        return std::ceil(least / 600) * 600;
    }
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    // 60 s in 7 steps needs 8.57 each: power is 1, and 10 is the first factor that reaches it.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= least * (1 - 1e-9))
            return m * power;
    }
    return 10 * power;
}

std::vector<TimeTick> timeTicks(double fromSeconds, double toSeconds, int maxIntervals, const QLocale &locale)
{
    std::vector<TimeTick> ticks;
    if (!(toSeconds > fromSeconds))
        return ticks;
    const double step = timeTickStep(toSeconds - fromSeconds, maxIntervals);
    const bool minutes = step >= 60;
    const int decimals = minutes ? 0 : decimalsOf(step);
    // Slack for the rounding of times given in microseconds.
    const double slack = step * 1e-6;
    // Each time is k times the step, so rounding errors do not add up from mark to mark.
    for (long long k = (long long)std::ceil((fromSeconds - slack) / step); k * step <= toSeconds + slack; ++k) {
        const double at = double(k) * step;
        QString label;
        if (k == 0) {
            label = QStringLiteral("now");
        } else {
            const double magnitude = std::abs(at) / (minutes ? 60 : 1);
            label = (k < 0 ? kMinus : QStringLiteral("+")) + locale.toString(magnitude, 'f', decimals) +
                    (minutes ? QStringLiteral(" min") : QStringLiteral(" s"));
        }
        ticks.push_back({at, label});
    }
    return ticks;
}
