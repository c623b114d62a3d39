#pragma once

#include "stepresponse.h"

#include <QLocale>
#include <QString>
#include <optional>

// The two edges of a step run: to the target speed, and back to the start.
enum class StepEdge { Up, Down };

// "250 ms" under a second, else "3.1 s": seconds to a tenth, without a trailing ".0".
QString durationText(double ms, const QLocale &locale);
// Why a figure is missing: "not reached in the 3 s measured".
QString missingText(Missing why, const EdgeFigures &f, StepEdge edge, const QLocale &locale);
// "240 ms", or why there is no figure.
QString timeFigureText(const std::optional<double> &ms, Missing why, const EdgeFigures &f, StepEdge edge,
                       const QLocale &locale);
// "1.8 RPM", or "not settled".
QString rippleText(const EdgeFigures &f, const QLocale &locale);
// "measured from the end of the 3.1 s ramp", or "measured from the write".
QString measuredFromText(const EdgeFigures &f, const QLocale &locale);
// "10 % 12 ms, 90 % 240 ms, overshoot 35 RPM (3.5 %), settled 290 ms,
// ripple 1.8 RPM"; a figure that could not be measured as "90 %: " and why.
QString edgeText(const EdgeFigures &f, StepEdge edge, const QLocale &locale);
