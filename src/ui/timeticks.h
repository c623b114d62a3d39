#pragma once

#include <QLocale>
#include <QString>
#include <vector>

// The marks of a chart's time axis. Times are seconds relative to now (0 is
// now, the past is negative), so that a following chart keeps the same
// marks while the lines move under them.
struct TimeTick {
    double seconds;
    QString label; // "now", "−30 s", "−2 min"
};

// The round step for a span shown in at most maxIntervals steps: 1, 2 or 5
// times a power of ten seconds, or whole minutes (1, 2, 5, 10) once the
// span reaches two minutes.
double timeTickStep(double spanSeconds, int maxIntervals);

// The multiples of the step from fromSeconds to toSeconds, newest last.
std::vector<TimeTick> timeTicks(double fromSeconds, double toSeconds, int maxIntervals,
                                const QLocale &locale = QLocale());
