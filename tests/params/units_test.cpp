/*
 * Pins the arithmetic between drive registers and the numbers people read and type. Tables of
 * worked pairs check both directions of the speed conversion, how entered amperes, seconds and
 * milliseconds become register counts, and how scaled integers become text. The limits matter most
 * here: 16-bit wrapping, halves, and doubles too large for 64 bits. The tests share no state, so
 * their order is free.
 */
#include "display.h"
#include "units.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(SpeedConversions, Examples)
{
    // One register step is 0.6 RPM, rounded to the nearest whole RPM: 2 gives 1.2, so 1, and 3
    // gives 1.8, so 2.
    const std::pair<int, int> toRpm[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5000, 3000}, {65535, 39321}};
    for (auto [v, rpm] : toRpm)
        EXPECT_EQ(SpeedToRpm(uint16_t(v)), rpm) << v;
    // The inverse divides by 0.6 and keeps 16 bits: 39322 RPM gives 65537, which wraps to 1.
    const std::pair<int, int> toSpeed[] = {{1, 2}, {1000, 1667}, {3000, 5000}, {39321, 65535}, {39322, 1}};
    for (auto [rpm, v] : toSpeed)
        EXPECT_EQ(RpmToSpeed(rpm), v) << rpm;
    EXPECT_EQ(rpmToRegister(39322), 65537); // unwrapped, for the range checks
}

// An RPM spans 1.67 steps, so rounding to a step errs by at most 0.3 RPM and rounding back
// recovers it.
TEST(SpeedConversions, EveryRpmSurvivesTheRoundTrip)
{
    for (int r = 0; r <= kMaxRpm; ++r)
        ASSERT_EQ(SpeedToRpm(RpmToSpeed(r)), r) << r;
}

TEST(EntryConversions, RoundHalvesToEven)
{
    EXPECT_EQ(ampsToRegister(0.125), 12);
    EXPECT_EQ(ampsToRegister(0.375), 38);
    EXPECT_EQ(ampsToRegister(10.01), 1001);
    EXPECT_EQ(secondsToRegister(0.25), 2);
    EXPECT_EQ(secondsToRegister(0.75), 8);
    // Milliseconds go in steps of 2 and drop the remainder: 7.5 gives 7, where half to even would
    // give 8.
    EXPECT_EQ(millisToRegister(15), 7);
}

TEST(EntryConversions, ValuesBeyondSixtyFourBitsSaturate)
{
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    constexpr int64_t bottom = std::numeric_limits<int64_t>::min();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char *name;
        double value;
        int64_t expected;
    };
    // 2^63 is one more than the largest int64_t, while -2^63 fits exactly. Converting a double
    // outside the range is undefined in C++, so the limits must be tested before the cast. NaN
    // lands on the top value.
    const Row rows[] = {
        {"1e300", 1e300, top},
        {"-1e300", -1e300, bottom},
        {"1e19", 1e19, top},
        {"-1e19", -1e19, bottom},
        {"2^63", 9223372036854775808.0, top},
        {"largest below 2^63", 9223372036854774784.0, 9223372036854774784},
        {"-2^63", -9223372036854775808.0, bottom},
        {"inf", inf, top},
        {"-inf", -inf, bottom},
        {"nan", std::numeric_limits<double>::quiet_NaN(), top},
        {"-2.5", -2.5, -2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(roundHalfEven(r.value), r.expected);
    }
    // Scaling can leave the range too.
    EXPECT_EQ(ampsToRegister(1e17), top);
    EXPECT_EQ(secondsToRegister(-1e300), bottom);
    EXPECT_EQ(ampsToRegister(1e307), top); // infinite once scaled
}

TEST(TextFormats, InPointAndCommaLocales)
{
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    struct Row {
        QString text;
        QString expected; // with a point
    };
    // Halves round up here, unlike in the entry conversions: 0.625 shows as 0.63, not 0.62. The
    // short form drops trailing zeros, and -1 of 100 keeps its sign although its whole part is
    // zero.
    const Row rows[] = {
        {twoDecimalText(1234, 100, point), QStringLiteral("12.34")},
        {twoDecimalText(1000, 100, point), QStringLiteral("10.00")},
        {twoDecimalText(0, 100, point), QStringLiteral("0.00")},
        {twoDecimalText(8192 * 5, 65536, point), QStringLiteral("0.63")},  // 0.625 exactly
        {twoDecimalText(40960 * 5, 65536, point), QStringLiteral("3.13")}, // 3.125 exactly
        {twoDecimalText(65535 * 5, 65536, point), QStringLiteral("5.00")},
        {twoDecimalText(-100, 100, point), QStringLiteral("-1.00")},
        {twoDecimalText(-1, 100, point), QStringLiteral("-0.01")},
        {twoDecimalText(-32768, 100, point), QStringLiteral("-327.68")},
        {shortDecimalText(2400, 100, point), QStringLiteral("24")},
        {shortDecimalText(2450, 100, point), QStringLiteral("24.5")},
        {shortDecimalText(2417, 100, point), QStringLiteral("24.17")},
        {shortDecimalText(5, 100, point), QStringLiteral("0.05")},
        {shortDecimalText(15, 10, point), QStringLiteral("1.5")},
        {shortDecimalText(0, 10, point), QStringLiteral("0")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.text, r.expected);
    EXPECT_EQ(twoDecimalText(8192 * 5, 65536, comma), QStringLiteral("0,63"));
    EXPECT_EQ(shortDecimalText(2450, 100, comma), QStringLiteral("24,5"));
}

} // namespace
