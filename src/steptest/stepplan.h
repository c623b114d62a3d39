#pragma once

#include "drivelink.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// The speed loop's gains, Vp (0x8006) and Vi (0x8007).
struct GainSet {
    uint16_t vp = 0;
    uint16_t vi = 0;
    bool operator==(const GainSet &o) const { return vp == o.vp && vi == o.vi; }
};

// What the user asks of a speed step test.
struct StepSettings {
    static constexpr int kMinHoldMs = 200;
    static constexpr int kMaxHoldMs = 30'000;

    int startRpm = 0;
    int targetRpm = 1000;
    int holdMs = 2000;
    // A second run with these gains; the first runs with the drive's own.
    std::optional<GainSet> secondGains;
    // For a test that ends before it completes.
    bool softDisableWhenStopped = true;
    // RiseTime and DecTime 0 while the motor steps; else the figures count
    // from the end of the drive's ramps.
    bool removeRamps = false;
};

// The input mode in which InternalSpeed is the set-point.
constexpr uint16_t kInternalSettingMode = 2;
// WarningStates bits that forbid a start: short, Hall value, Hall pulse,
// over-current, low and over voltage.
constexpr uint16_t kFaultBits = 0x003F;
// ... and the soft disable, which also ends a running test.
constexpr uint16_t kSoftDisableBit = 0x0040;
// The registers read before a test, 0x8000 on: up to DecTime.
constexpr uint16_t kPlanReadCount = 20;

// One register the test writes, and the value it writes back at the end.
struct PlannedWrite {
    int word;
    QString during;  // what it is set to while the test runs
    QString restore; // what it gets at the end
};

// A step test as the drive was found just before it: what it will write,
// what it will write back, and why it may not start. The window's dialog
// and the command line show the same text.
struct StepPlan {
    QString port;     // "/dev/ttyUSB0 at 115200 baud, 8N1"
    uint8_t address = 0;
    StepSettings settings;
    RegisterBlock found{}; // words 0..kPlanReadCount-1 as read

    uint16_t word(int k) const { return found[size_t(k)]; }
    GainSet foundGains() const;
    bool switchesInput() const;
    bool enables() const; // found soft-disabled: enabled for the test, disabled again at every end
    // VelocityLimit in whole RPM, rounded down, so that no speed at or under it converts above the limit.
    int limitRpm() const;
    // The drive ramps its set-point by the whole VelocityLimit per RiseTime up
    // and per DecTime down: the time a change between two speeds takes as
    // found, and as it runs in the test (0 with the ramps removed).
    double foundRampMs(int fromRpm, int toRpm) const;
    double rampMs(int fromRpm, int toRpm) const;
    bool hasRamps() const;
    // The ramp registers the test sets to 0: RiseTime, DecTime, those not 0 already.
    std::vector<int> zeroedRamps() const;

    // Empty when it may start.
    QStringList refusals() const;
    std::vector<PlannedWrite> writes() const;
    // Numbers with the locale's decimal separator.
    QString text(const QLocale &locale = QLocale::c()) const;
    // What the drive's ramps do to the test.
    QStringList rampLines(const QLocale &locale = QLocale::c()) const;
};

StepPlan makeStepPlan(const StepSettings &settings, const QString &port, uint8_t address,
                      const std::vector<uint16_t> &words);

// "500 RPM"
QString rpmText(int rpm);
// "analog  input" for an input mode, or its number when it has no name.
QString inputModeText(uint16_t mode);
