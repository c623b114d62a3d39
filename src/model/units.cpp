/*
 * Converts between register steps and physical units, and formats numbers as text. The conversions
 * to register values share roundHalfEven, except milliseconds, which are cut; their 64-bit results
 * are not range-checked here. The text functions work on integers, so no binary fraction disturbs
 * a digit.
 */
#include "units.h"

#include <cmath>
#include <cstdlib>
#include <limits>

int64_t roundHalfEven(double value)
{
    // Converting a double outside the int64 range is undefined: saturate.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    const double rounded = std::nearbyint(value); // default rounding mode: to nearest, ties to even
    // The limits differ on purpose: 2^63 itself does not fit an int64_t, while -2^63 does.
    if (std::isnan(rounded) || rounded >= kTwoTo63)
        return std::numeric_limits<int64_t>::max();
    if (rounded < -kTwoTo63)
        return std::numeric_limits<int64_t>::min();
    return int64_t(rounded);
}

int SpeedToRpm(uint16_t value)
{
    return int(roundHalfEven(double(int32_t(value) * 60) / 100.0));
}

int64_t rpmToRegister(int32_t rpm)
{
    return roundHalfEven(double(int64_t(rpm) * 100) / 60.0);
}

uint16_t RpmToSpeed(int32_t rpm)
{
    // The mask wraps: 40000 RPM gives 66667, which becomes 1131. Check the range on
    // rpmToRegister's result first.
    return uint16_t(rpmToRegister(rpm) & 0xFFFF);
}

int64_t ampsToRegister(double amps)
{
    return roundHalfEven(amps * 100);
}

int64_t secondsToRegister(double secs)
{
    return roundHalfEven(secs * 10);
}

int64_t millisToRegister(int32_t ms)
{
    // 5 ms gives 2, and -1 ms gives 0, so the sign can be lost.
    return ms / 2; // truncates toward zero
}

QString integerText(int64_t value)
{
    return QString::number(value);
}

QString fixedDecimalText(int64_t numerator, int64_t denominator, int decimals, const QLocale &locale)
{
    // The denominator must not be zero, and num * scale * 2 must fit 64 bits. 1/8 with two
    // decimals gives 208 / 16 = 13 steps, "0.13".
    const bool negative = (numerator < 0) != (denominator < 0) && numerator != 0;
    const int64_t num = std::llabs(numerator);
    const int64_t den = std::llabs(denominator);
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Units of the last digit, rounded half away from zero, in exact integer arithmetic.
    const int64_t steps = (num * scale * 2 + den) / (2 * den);
    QString text = QString::number(steps / scale);
    if (decimals > 0)
        text += locale.decimalPoint() + QStringLiteral("%1").arg(steps % scale, decimals, 10, QLatin1Char('0'));
    // A value that rounds to zero gets no minus sign.
    if (negative && steps != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString twoDecimalText(int64_t numerator, int64_t denominator, const QLocale &locale)
{
    return fixedDecimalText(numerator, denominator, 2, locale);
}

QString shortDecimalText(int64_t value, int divisor, const QLocale &locale)
{
    const bool negative = value < 0;
    const int64_t magnitude = std::llabs(value);
    QString text = QString::number(magnitude / divisor);
    const int digits = divisor == 100 ? 2 : 1;
    // Padding has to come before trimming: 2405 / 100 needs "05" to read 24.05, while 2450 becomes
    // 24.5.
    QString fraction = QStringLiteral("%1").arg(magnitude % divisor, digits, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += locale.decimalPoint() + fraction;
    if (negative)
        text.prepend(QLatin1Char('-'));
    return text;
}
