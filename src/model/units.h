#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>

// Speed unit of the drive: 0.01 revolution per second.
constexpr int kMaxRpm = 39321; // SpeedToRpm(65535)

// Register speed to whole RPM: v * 60 / 100, halves to even.
int SpeedToRpm(uint16_t value);
// Whole RPM to register speed: r * 100 / 60, halves to even, low 16 bits.
uint16_t RpmToSpeed(int32_t rpm);

// Pole-pair code by list index.
constexpr std::array<int, 6> PolePairCodes = {1, 2, 4, 5, 8, 10};

// Nearest integer, halves to even. Values beyond the 64-bit range saturate
// to INT64_MAX or INT64_MIN, NaN to INT64_MAX, so range checks refuse them.
int64_t roundHalfEven(double value);

// Register values of the entry fields before any range check.
int64_t ampsToRegister(double amps);     // 0.01 A
int64_t secondsToRegister(double secs);  // 0.1 s
int64_t millisToRegister(int32_t ms);    // 2 ms, remainder dropped
int64_t rpmToRegister(int32_t rpm);      // speed unit, not wrapped

// Text formats of the display, with the locale's decimal separator.
QString integerText(int64_t value);
// numerator / denominator rounded to the given decimals (0 to 6), halves
// away from zero, on the exact value.
QString fixedDecimalText(int64_t numerator, int64_t denominator, int decimals, const QLocale &locale);
// The same with two decimals.
QString twoDecimalText(int64_t numerator, int64_t denominator, const QLocale &locale);
// value / divisor (10 or 100) with trailing zeros and a bare separator dropped.
QString shortDecimalText(int64_t value, int divisor, const QLocale &locale);
