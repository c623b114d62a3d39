// The one check of a value before it is written: by the register, by the
// drive's ceiling and velocity limit, and, where wanted, by exact steps.
#include "parameterimage.h"
#include "parametertable.h"
#include "valuecheck.h"

#include <gtest/gtest.h>

namespace {

// A fixed locale keeps the decimal point the same whatever the machine's settings are.
const QLocale kC = QLocale::c();

// Builds the bounds of a drive variant, with the velocity limit given in RPM but stored in
// register steps: 3000 RPM becomes 5000. A negative argument leaves the limit as ofVariant() set
// it, while 0 counts as a real limit. The division truncates, so pass multiples of 3 for an exact
// limit.
DriveBounds bounds(int variant, int velocityLimitRpm = -1)
{
    DriveBounds b = DriveBounds::ofVariant(variant);
    if (velocityLimitRpm >= 0)
        b.velocityLimit = velocityLimitRpm * 100 / 60;
    return b;
}

// With Steps::Exact a value between two register steps is refused, and the verdict names both
// neighbours. Range and ceiling take precedence over steps: 20.005 A lies between steps too, yet
// is reported as above the 20 A ceiling.
TEST(ValueCheck, ExactValuesAsTheCommandLineAndTheFilesTakeThem)
{
    using K = ValueVerdict::Kind;
    struct Row {
        const char *name;
        const char *text;
        DriveBounds bounds;
        K kind;
        int bits; // accepted: written; between steps: the nearest
        const char *reason;
    };
    // Variant 1 has a ceiling of 2000 hundredths, 20 A; variant 6 has none, so the register's
    // 655.35 A is the bound. 2.55 s is 25.5 steps, whose nearest is the even 26, and 1000 RPM is
    // 1666.67 steps, between 999.6 and 1000.2 RPM. The velocity limit refuses nothing: 3600 RPM
    // passes under a limit of 3000, and the limit is only added to the reason when a speed is
    // refused for something else. VelocityLimit itself gets no such addition.
    const Row rows[] = {
        {"CurrentLimit", "9.7", bounds(1), K::Accepted, 970, ""},
        {"CurrentLimit", "20", bounds(1), K::Accepted, 2000, ""},
        {"CurrentLimit", "97", bounds(1), K::AboveCeiling, 0,
         "CurrentLimit 97 A is outside 0 to 20.00 A (Max portect current 20A)"},
        {"CurrentLimit", "20.005", bounds(1), K::AboveCeiling, 0,
         "CurrentLimit 20.005 A is outside 0 to 20.00 A (Max portect current 20A)"},
        {"CurrentLimit", "-5", bounds(1), K::OutsideRange, 0, "CurrentLimit -5 A is outside 0 to 20.00 A"},
        {"CurrentLimit", "-5", bounds(6), K::OutsideRange, 0, "CurrentLimit -5 A is outside 0 to 655.35 A"},
        {"CurrentLimit", "500", bounds(6), K::Accepted, 50000, ""},
        {"RiseTime", "2.55", bounds(1), K::BetweenSteps, 26,
         "RiseTime 2.55 s is no value the drive can hold: the nearest are 2.5 s and 2.6 s"},
        {"RiseTime", "2.549", bounds(1), K::BetweenSteps, 25,
         "RiseTime 2.549 s is no value the drive can hold: the nearest are 2.5 s and 2.6 s"},
        {"RiseTime", "2.6 s", bounds(1), K::Accepted, 26, ""},
        {"OverCurTime", "101", bounds(1), K::BetweenSteps, 50,
         "OverCurTime 101 ms is no value the drive can hold: the nearest are 100 ms and 102 ms"},
        {"OverCurTime", "131071", bounds(1), K::OutsideRange, 0, "OverCurTime 131071 ms is outside 0 to 131070 ms"},
        {"InternalSpeed", "1000", bounds(1), K::BetweenSteps, 1667,
         "InternalSpeed 1000 RPM is no value the drive can hold: the nearest are 999.6 RPM and 1000.2 RPM"},
        {"InternalSpeed", "1000.2", bounds(1), K::Accepted, 1667, ""},
        // The speeds' own check stays; their messages tell the drive's limit.
        {"InternalSpeed", "3600", bounds(1, 3000), K::Accepted, 6000, ""},
        {"InternalSpeed", "3600.3", bounds(1, 3000), K::BetweenSteps, 6000,
         "InternalSpeed 3600.3 RPM is no value the drive can hold: the nearest are 3600 RPM and 3600.6 RPM; "
         "the drive limits its speed to 3000 RPM (VelocityLimit)"},
        {"Speed3", "50000", bounds(1, 3000), K::OutsideRange, 0,
         "Speed3 50000 RPM is outside 0 to 39321 RPM; the drive limits its speed to 3000 RPM (VelocityLimit)"},
        {"MaxInputSpeed", "50000", bounds(1), K::OutsideRange, 0, "MaxInputSpeed 50000 RPM is outside 0 to 39321 RPM"},
        {"VelocityLimit", "39321.6", bounds(1, 3000), K::OutsideRange, 0,
         "VelocityLimit 39321.6 RPM is outside 0 to 39321 RPM"},
        {"Vp", "70000", bounds(1), K::OutsideRange, 0, "Vp 70000 is outside 0 to 65535"},
        {"PolePairs", "3", bounds(1), K::OutsideRange, 0, "PolePairs 3 is not one of 1, 2, 4, 5, 8 or 10"},
        {"InputSelect", "Internal setting", bounds(1), K::Accepted, 2, ""},
        {"InputSelect", "7", bounds(1), K::OutsideRange, 0, "InputSelect 7 is outside 0 to 4"},
        {"Vp", "1e3", bounds(1), K::NoNumber, 0, "Vp \"1e3\" is no number"},
    };
    for (const Row &r : rows) {
        // The parameter name alone would be ambiguous, since several rows share it.
        SCOPED_TRACE(std::string(r.name) + " " + r.text);
        const ValueVerdict v = checkValue(parameterNamed(r.name), QString::fromUtf8(r.text), kC, r.bounds, Steps::Exact);
        EXPECT_EQ(v.kind, r.kind);
        EXPECT_EQ(v.reason, QString::fromUtf8(r.reason));
        // For the other kinds the 0 in the table is only a filler, so the bits are not compared.
        if (r.kind == K::Accepted || r.kind == K::BetweenSteps)
            EXPECT_EQ(v.bits, r.bits);
    }
}

// With Steps::Nearest a value between steps is accepted and converted: 2.55 s gives 26, 15 ms
// gives 7 and 1000 RPM gives 1667. Only range and ceiling still refuse, and the text checked is
// the message, worded differently from the reason of the exact check.
TEST(ValueCheck, TheWindowsFieldsConvertToTheNearestAndNameTheDrivesLimit)
{
    struct Row {
        const char *name;
        const char *text;
        DriveBounds bounds;
        int bits; // -1: refused
        const char *message;
    };
    // Bounds of a drive whose variant is still unknown: the ceiling is 1000 hundredths, 10 A, so
    // 15 A is refused here though variant 1 would take it. The cleared flag adds the hint about
    // reading the drive first.
    DriveBounds notRead;
    notRead.ceiling = 1000;
    notRead.variantKnown = false;
    const Row rows[] = {
        {"RiseTime", "2.55", bounds(1), 26, ""},
        {"OverCurTime", "15", bounds(1), 7, ""},
        {"VelocityLimit", "1000", bounds(1), 1667, ""},
        {"CurrentLimit", "25", bounds(1), -1, "Max portect current 20A\nCurrent limit must be 0 to 20.00 A."},
        {"CurrentLimit", "15", notRead, -1,
         "Max portect current 10A\nCurrent limit must be 0 to 10.00 A. The drive has not been read yet: until "
         "\"Read Data to PC\" tells its variant, the lowest limit of any drive holds."},
        {"Speed0", "40000", bounds(1, 3000), -1,
         "Speed must be 0 to 39321 RPM. The drive limits its speed to 3000 RPM (VelocityLimit)."},
        {"Vp", "70000", bounds(1), -1, "Vp must be 0 to 65535."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.text);
        const ValueVerdict v = checkValue(parameterNamed(r.name), QString::fromUtf8(r.text), kC, r.bounds, Steps::Nearest);
        EXPECT_EQ(v.accepted(), r.bits >= 0);
        if (r.bits >= 0)
            EXPECT_EQ(v.bits, r.bits);
        // Compared for accepted rows as well: rounding to the nearest step must leave the message
        // empty.
        EXPECT_EQ(v.message, QString::fromUtf8(r.message));
    }
}

// Words in the image count only once they are marked as coming from a drive or a file. Until then
// ofImage() must fall back to the strictest ceiling, or values left from another drive would
// permit too much current.
TEST(ValueCheck, TheDrivesBoundsComeFromWhatWasReadOrLoaded)
{
    ParameterImage image;
    image.setWord(DriveVariant, 0x0100); // a previous drive's 20 A variant
    image.setWord(VelocityLimit, 5000);
    DriveBounds b = DriveBounds::ofImage(image);
    EXPECT_EQ(b.ceiling, 1000); // the lowest, until this drive is read
    EXPECT_FALSE(b.variantKnown);
    // -1 stands for no known velocity limit, which differs from a limit of 0.
    EXPECT_EQ(b.velocityLimit, -1);

    // The words stay as they were and only their origin changes, yet the ceiling rises from 1000
    // to 2000 and the velocity limit of 5000 steps, 3000 RPM, comes into force.
    image.markFromDrive(0, kImageWords);
    b = DriveBounds::ofImage(image);
    EXPECT_EQ(b.ceiling, 2000);
    EXPECT_TRUE(b.variantKnown);
    EXPECT_EQ(b.velocityLimit, 5000);

    image.setWord(DriveVariant, 0x0600);
    image.markFromFile();
    // A ceiling of 0 means that none applies, not that no current is allowed; code comparing
    // against it must treat 0 apart.
    EXPECT_EQ(DriveBounds::ofImage(image).ceiling, 0); // a variant without a ceiling
}

// The locale passed in governs both directions: "2,5" is read as 2.5 s, 25 steps, and the refusal
// of "2,55" names its neighbours with commas, so they can be typed back as shown.
TEST(ValueCheck, ACommaLocaleTakesItsSeparatorAndNamesValuesWithIt)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const ValueVerdict ok = checkValue(parameterNamed("RiseTime"), QStringLiteral("2,5"), german, bounds(1), Steps::Exact);
    EXPECT_TRUE(ok.accepted());
    EXPECT_EQ(ok.bits, 25);
    const ValueVerdict off = checkValue(parameterNamed("RiseTime"), QStringLiteral("2,55"), german, bounds(1), Steps::Exact);
    EXPECT_EQ(off.reason, QStringLiteral("RiseTime 2,55 s is no value the drive can hold: the nearest are 2,5 s and 2,6 s"));
}

} // namespace
