/*
 * Puts the figures of one edge into words, with numbers in the locale's form and no state kept. A
 * time that was measured is shown in milliseconds; one that was not goes to missingText(), which
 * turns the reason into a phrase and words its durations with durationText(). edgeText() joins
 * times, overshoot and ripple into one line.
 */
#include "stepfiguretext.h"

#include <cmath>

QString durationText(double ms, const QLocale &locale)
{
    // Rounded before the comparison, so that 999.6 ms reads "1 s" and not "1000 ms".
    if (std::round(ms) < 1000)
        return QStringLiteral("%1 ms").arg(locale.toString(std::round(ms), 'f', 0));
    // 3140 ms is 31.4 tenths, rounded to 31, so "3.1 s".
    return QStringLiteral("%1 s").arg(locale.toString(std::round(ms / 100.0) / 10.0));
}

QString missingText(Missing why, const EdgeFigures &f, StepEdge edge, const QLocale &locale)
{
    switch (why) {
    case Missing::None:
        break;
    case Missing::NoChange:
        return QStringLiteral("no change to measure");
    case Missing::NotReached:
        return QStringLiteral("not reached in the %1 measured").arg(durationText(f.measuredMs, locale));
    case Missing::DuringRamp:
        return QStringLiteral("reached during the ramp");
    case Missing::NotSettled:
        return QStringLiteral("the speed did not settle within ±%1 % before the step ended")
            .arg(locale.toString(kSettleBand * 100));
    case Missing::RampNotEnded:
        return QStringLiteral("the %1 ramp had not ended when the step ended").arg(durationText(f.rampMs, locale));
    case Missing::OffStart:
        // A step down starts from the target, so being off its start means the target was never
        // reached.
        return edge == StepEdge::Down ? QStringLiteral("the speed never reached the target")
                                      : QStringLiteral("the speed never reached the start speed");
    }
    return QStringLiteral("-");
}

QString timeFigureText(const std::optional<double> &ms, Missing why, const EdgeFigures &f, StepEdge edge,
                       const QLocale &locale)
{
    return ms ? QStringLiteral("%1 ms").arg(locale.toString(*ms, 'f', 0)) : missingText(why, f, edge, locale);
}

QString rippleText(const EdgeFigures &f, const QLocale &locale)
{
    return f.rippleRpm ? QStringLiteral("%1 RPM").arg(locale.toString(*f.rippleRpm, 'f', 1))
                       : QStringLiteral("not settled");
}

QString measuredFromText(const EdgeFigures &f, const QLocale &locale)
{
    return f.rampMs > 0 ? QStringLiteral("measured from the end of the %1 ramp").arg(durationText(f.rampMs, locale))
                        : QStringLiteral("measured from the write");
}

QString edgeText(const EdgeFigures &f, StepEdge edge, const QLocale &locale)
{
    const auto time = [&](const char *name, const std::optional<double> &ms, Missing why) {
        return ms ? QStringLiteral("%1 %2 ms").arg(QLatin1String(name), locale.toString(*ms, 'f', 0))
                  : QStringLiteral("%1: %2").arg(QLatin1String(name), missingText(why, f, edge, locale));
    };
    // One arg() call fills all six places in a single pass, so a % inside a value, as in "10 %",
    // is not taken for a place marker.
    return QStringLiteral("%1, %2, overshoot %3 RPM (%4 %), %5, ripple %6")
        .arg(time("10 %", f.t10Ms, f.t10Missing), time("90 %", f.t90Ms, f.t90Missing),
             locale.toString(f.overshootRpm, 'f', 0), locale.toString(f.overshootPercent, 'f', 1),
             time("settled", f.settlingMs, f.settlingMissing), rippleText(f, locale));
}
