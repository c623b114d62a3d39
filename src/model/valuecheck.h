#pragma once

#include "drivelink.h"

#include <QLocale>
#include <QString>
#include <cstdint>

class ParameterImage;
struct Parameter;

// Current-limit ceiling by drive variant code, in 0.01 A; 0 for none.
int currentCeiling(int driveVariantCode);
// "Max portect current 20A": how the drive's ceiling is named to the user.
QString ceilingText(int ceiling);

// What the drive adds to a setting's own range: the current limit's
// ceiling of its variant, and the speed it limits itself to.
struct DriveBounds {
    int ceiling = 0;          // 0.01 A; 0: none
    bool variantKnown = true; // false: the ceiling is the lowest of any drive
    int velocityLimit = -1;   // VelocityLimit's register value; -1: not known

    // The ceiling of this variant; -1 for none known, which judges nothing.
    static DriveBounds ofVariant(int variant);
    // A drive's words as just read: its variant and velocity limit.
    static DriveBounds ofWords(const RegisterBlock &words);
    // The window's copy. Before the drive's variant is read or loaded, the
    // lowest ceiling holds, so that no drive gets more than it takes.
    static DriveBounds ofImage(const ParameterImage &image);
};

// How a value between two of the register's steps is taken: the window's
// fields convert it to the nearest (their conversion rules); the command
// line and the files want exactly what they name.
enum class Steps { Nearest, Exact };

// The verdict on one value for one setting.
struct ValueVerdict {
    enum Kind { Accepted, NoNumber, OutsideRange, AboveCeiling, BetweenSteps };
    Kind kind = Accepted;
    QString shown;     // the value as given, with its unit: "97 A"
    uint16_t bits = 0; // accepted: the setting's bits to write; between
                       // steps: the nearest step, halves to even
    // Named by the parameter, for the command line and the files:
    // "CurrentLimit 97 A is outside 0 to 20.00 A (Max portect current 20A)".
    QString reason;
    // Named by the field's label, for the window: "Vp must be 0 to 65535.";
    // above the ceiling, the drive's own words first.
    QString message;

    bool accepted() const { return kind == Accepted; }
};

// The one check of a value before it is written, whoever writes it. text is
// the number in the parameter's unit (or a list item's text); Nearest reads
// it with the locale's separator and the window's conversions, Exact takes
// '.' or the locale's separator and only a value the register holds exactly.
ValueVerdict checkValue(const Parameter &p, const QString &text, const QLocale &locale, const DriveBounds &bounds,
                        Steps steps);
// The bits to write for text, or AppError with the verdict's message.
uint16_t checkedBits(const Parameter &p, const QString &text, const QLocale &locale,
                     const DriveBounds &bounds = DriveBounds(), Steps steps = Steps::Nearest);
// The same for bits already in the register's form (a file, a ticked row).
// shown names the value in messages; empty: the bits in the unit.
ValueVerdict checkBits(const Parameter &p, int64_t bits, const DriveBounds &bounds, const QLocale &locale,
                       const QString &shown = QString());

// The setting's range as bounds make it: "0 to 20.00 A" for the current limit
// of a 20 A drive, "0 to 6553.5 s", "1, 2, 4, 5, 8 or 10".
QString effectiveRangeText(const Parameter &p, const DriveBounds &bounds, const QLocale &locale);
// A speed setting above the speed the drive limits itself to: "the drive
// limits its speed to 3000 RPM (VelocityLimit)"; empty otherwise.
QString speedLimitNote(const Parameter &p, int64_t bits, const DriveBounds &bounds);
// code in the parameter's unit, exact: a speed keeps its tenth of an RPM
// so that it reads back to the same code. "2.6 s", "1000.2 RPM", "Deg_300".
QString exactValueText(const Parameter &p, uint16_t code, const QLocale &locale = QLocale::c());
