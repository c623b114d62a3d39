// The simulated drive's speed loop, run in time through its registers alone
// (setReg, advance, reg), as a tool tuning Vp and Vi sees it.
#include "drivemodel.h"
#include "speedloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Word indexes into the drive's register block, unscoped so that they pass as plain ints to reg
// and setReg.
enum Word {
    Ci = 1, CurrentLimit = 2, Vp = 6, Vi = 7, VelFeed = 8, VelFeedback = 9, HallStates = 10, WarningStates = 12,
    MaxInputSpeed = 13, InternalSpeed = 14, InputSelect = 16, VelocityLimit = 17, RiseTime = 18, DecTime = 19,
    Speed0 = 20, SvInputVoltage = 28, CurFeedback = 29, StopVel = 31
};

// Stands both for a level never reached and for the open side of a Band.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kStep = 1667; // 1000 RPM in the drive's 0.01 rev/s

// Registers sampled once a millisecond.
struct Trace {
    std::vector<int> reference; // VelFeed
    std::vector<int> speed;     // VelFeedback
    std::vector<int> current;   // CurFeedback, 0.01 A, signed
};

// Appends to the trace, so successive runs can share one. Each sample is taken after its
// millisecond has passed: index 0 is the state at 1 ms, index 99 that at 100 ms.
void run(DriveModel &drive, int ms, Trace *trace)
{
    for (int t = 0; t < ms; ++t) {
        drive.advance(1);
        trace->reference.push_back(drive.reg(VelFeed));
        trace->speed.push_back(drive.reg(VelFeedback));
        // The register holds 16 bits without a sign; the cast turns 65236 back into -300, a
        // braking current of 3 A.
        trace->current.push_back(int16_t(drive.reg(CurFeedback)));
    }
}

// A quiet drive at rest whose set-point steps (no ramp) to kStep with these
// gains; the trace holds its first ms milliseconds.
Trace stepResponse(int vp, int vi, int ms, int currentLimit = 1000, int ci = 200)
{
    DriveModel drive(1, 7);
    drive.setNoise(false);
    // All registers are written before time first advances, so the whole step runs with these
    // gains and this limit.
    drive.setReg(Ci, uint16_t(ci));
    drive.setReg(Vp, uint16_t(vp));
    drive.setReg(Vi, uint16_t(vi));
    drive.setReg(CurrentLimit, uint16_t(currentLimit));
    drive.setReg(RiseTime, 0);
    drive.setReg(InternalSpeed, kStep);
    Trace trace;
    run(drive, ms, &trace);
    return trace;
}

// What an engineer reads off a step from 0 to target, samples 1 ms apart.
struct Figures {
    double riseMs = kInf;     // 10 % to 90 % of the step
    // Negative when the speed never reaches the target: a peak of 1500 for 1667 gives about -10.
    double overshoot = 0;     // % of the step beyond the target
    double steadyError = 0;   // % of the step, mean of the last 100 ms
    double settleMs = 0;      // from then on within 2 % of the step
    int swings = 0;           // crossings from below the 2 % band to above it or back
};

// Needs a target above 0 and at least 100 samples, since it divides by the one and averages the
// last 100 of the other.
Figures measure(const std::vector<int> &speed, double target)
{
    Figures f;
    const auto firstAt = [&](double level) {
        const auto it = std::find_if(speed.begin(), speed.end(), [&](int v) { return v >= level; });
        return it == speed.end() ? kInf : double(it - speed.begin());
    };
    // Infinite when 90 % is never reached. When even 10 % is not, infinity less infinity gives
    // NaN, which fails every comparison in expectIn, so a motor that stands still cannot pass, not
    // even with an open band.
    f.riseMs = firstAt(0.9 * target) - firstAt(0.1 * target);
    f.overshoot = (*std::max_element(speed.begin(), speed.end()) - target) / target * 100;
    const double tail = std::accumulate(speed.end() - 100, speed.end(), 0.0) / 100;
    f.steadyError = (target - tail) / target * 100;
    const double band = 0.02 * target;
    // The last side on which the speed was outside the band; 0 until it first leaves it.
    int side = 0;
    for (size_t t = 0; t < speed.size(); ++t) {
        const double off = speed[t] - target;
        // Overwritten by each sample outside the band, so what remains is the time just after the
        // last one. A trace that ends outside it gives its full length, 1500 for 1500 samples.
        if (std::abs(off) > band)
            f.settleMs = double(t + 1);
        // For a target of 1667 the band is 33.34 wide on each side, so 1634 to 1700 counts as on
        // target. Samples inside leave side alone: a climb from 0 past 1700 is one swing, a fall
        // back below 1634 a second, and ripple within the band none.
        const int now = off > band ? 1 : off < -band ? -1 : 0;
        if (now != 0 && side != 0 && now != side)
            ++f.swings;
        if (now != 0)
            side = now;
    }
    return f;
}

// Spread of the samples from index from onwards about their own mean; from must be below v.size().
double stddev(const std::vector<int> &v, size_t from)
{
    const double n = double(v.size() - from);
    const double mean = std::accumulate(v.begin() + long(from), v.end(), 0.0) / n;
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (v[i] - mean) * (v[i] - mean);
    return std::sqrt(sum / n);
}

// Both ends belong to the band, so {0, 0} asks for exactly 0.
struct Band {
    double lo, hi;
};

void expectIn(double value, Band band, const char *what)
{
    EXPECT_GE(value, band.lo) << what;
    EXPECT_LE(value, band.hi) << what;
}

} // namespace

TEST(SpeedResponse, GainsShapeTheStepResponse)
{
    struct Case {
        const char *name;
        int vp, vi, ci;
        Band riseMs, overshoot, steadyError, swings;
    };
    // Each row after the first changes one of Vp, Vi and Ci from the first row's 300, 50 and 200,
    // so the change in shape is that register's doing. An infinite bound leaves a figure open on
    // that side; without integral even an infinite rise time is accepted, as the speed may stop
    // short of 90 %.
    const Case cases[] = {
        {"the drive's defaults: brisk, a few per cent over", 300, 50, 200, {50, 150}, {1, 10}, {-1, 1}, {1, 2}},
        {"no integral: friction leaves an error", 300, 0, 200, {-kInf, kInf}, {-kInf, 0}, {5, 40}, {0, 0}},
        {"little integral: a slow approach", 300, 10, 200, {-kInf, kInf}, {-kInf, 0.5}, {0.5, 10}, {0, 0}},
        {"much integral: overshoot and ringing", 300, 1000, 200, {-kInf, 60}, {25, kInf}, {-1, 1}, {3, kInf}},
        {"little proportional: underdamped", 100, 50, 200, {-kInf, kInf}, {15, kInf}, {-1, 1}, {2, kInf}},
        {"slow current loop (low Ci): the lag adds overshoot", 300, 50, 10, {-kInf, kInf}, {15, kInf}, {-1, 1}, {2, kInf}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Figures f = measure(stepResponse(c.vp, c.vi, 1500, 1000, c.ci).speed, kStep);
        expectIn(f.riseMs, c.riseMs, "rise time, ms");
        expectIn(f.overshoot, c.overshoot, "overshoot, %");
        expectIn(f.steadyError, c.steadyError, "steady-state error, %");
        expectIn(f.swings, c.swings, "swings through the target");
    }
}

TEST(SpeedResponse, HigherVpRisesFasterAndVi0ErrorShrinksWithIt)
{
    // Starting from infinity lets the first gain pass with any finite figure; each later one must
    // beat the gain before it.
    double lastRise = kInf;
    double lastError = kInf;
    for (int vp : {150, 300, 600, 1200, 2400}) {
        SCOPED_TRACE(vp);
        const Figures stiff = measure(stepResponse(vp, 50, 1500).speed, kStep);
        EXPECT_LT(stiff.riseMs, lastRise);
        lastRise = stiff.riseMs;
        // With Vi at 0 nothing builds up to cancel friction, so some error must remain; a larger
        // Vp needs less of it for the same current.
        const Figures proportionalOnly = measure(stepResponse(vp, 0, 1500).speed, kStep);
        EXPECT_GT(proportionalOnly.steadyError, 0);
        EXPECT_LT(proportionalOnly.steadyError, lastError);
        lastError = proportionalOnly.steadyError;
    }
}

TEST(SpeedResponse, DefaultGainsSettle)
{
    const Figures f = measure(stepResponse(300, 50, 1500).speed, kStep);
    EXPECT_LT(f.settleMs, 600);
    // Settling is counted from the step itself and rising only from 10 %, so a settling time below
    // the rise time would mean that measure is wrong.
    EXPECT_GT(f.settleMs, f.riseMs);
}

// Measurement noise goes round the loop: a stiff Vp turns it into current
// ripple and a rough speed.
TEST(SpeedResponse, TooHighVpIsRoughWithTheNoise)
{
    // Noise stays on here, unlike in stepResponse, and both runs use the same constructor
    // arguments, so only Vp differs.
    const auto steady = [](int vp) {
        DriveModel drive(1, 3);
        drive.setReg(Vp, uint16_t(vp));
        drive.setReg(InternalSpeed, kStep);
        Trace trace;
        run(drive, 3000, &trace);
        return trace;
    };
    const Trace soft = steady(300);
    const Trace stiff = steady(20000);
    const size_t from = 2000; // well after the ramp and the approach
    EXPECT_GT(stddev(stiff.current, from), 5 * stddev(soft.current, from));
    EXPECT_GT(stddev(stiff.speed, from), 1.2 * stddev(soft.speed, from));
    // Guards the two ratios above: without noise in the soft run they would compare against next
    // to nothing.
    EXPECT_GT(stddev(soft.speed, from), 1) << "the measurement is noisy at all";
}

TEST(SpeedResponse, CurrentLimitCapsCurrentAndAcceleration)
{
    for (int limit : {1000, 300, 100}) {
        SCOPED_TRACE(limit);
        // A Vp ten times the 300 used elsewhere, so that the current limit and not the gain
        // decides how fast the speed rises.
        const Trace t = stepResponse(3000, 50, 1500, limit);
        const auto [low, high] = std::minmax_element(t.current.begin(), t.current.end());
        EXPECT_LE(high[0], limit);
        EXPECT_GE(low[0], -limit);
        // Whole-number arithmetic: for a limit of 300 the peak must reach 285.
        EXPECT_GE(high[0], limit * 95 / 100) << "a stiff loop asks for all it may";

        // Over 10 ms windows, so that rounding to whole units does not count.
        int fastest = 0;
        for (size_t i = 10; i < t.speed.size(); ++i)
            fastest = std::max(fastest, t.speed[i] - t.speed[i - 10]);
        // The limit is in 0.01 A, so the first division gives amperes; the second takes the gain
        // of one second down to that of 10 ms.
        const double capPer10Ms = SpeedLoop::kAccelPerAmp * limit / 100.0 / 100;
        EXPECT_LE(fastest, capPer10Ms + 1);
        // Half the cap is enough, as friction takes its share of the current.
        EXPECT_GE(fastest, capPer10Ms / 2);
        EXPECT_LT(measure(t.speed, kStep).steadyError, 1) << "it still gets there";
    }
}

// The rise and deceleration times are for a change of the whole velocity
// limit (6667 by default): the reference ramps, the speed follows it.
TEST(SpeedResponse, RampsShapeTheReferenceAndTheSpeedFollowsIt)
{
    struct Case {
        const char *name;
        int riseTime, decTime; // 0.1 s
        int from, to;
        int referenceAt100Ms;
        int rampMs;
    };
    // A rate is 6667 divided by the time: 10 (1 s) moves the reference 667 in 100 ms and covers a
    // step of 1667 in 250 ms; 5 moves it 1333 and needs 125 ms. Where the two times differ, using
    // the wrong one for the direction would miss both expected figures.
    const Case cases[] = {
        {"up in 1 s a limit", 10, 10, 0, kStep, 667, 250},
        {"up in 2 s a limit", 20, 10, 0, kStep, 333, 500},
        {"down in 1 s a limit", 10, 10, kStep, 0, kStep - 667, 250},
        {"down in 0.5 s a limit, from higher up", 10, 5, 2 * kStep, kStep, 2 * kStep - 1333, 125},
        {"down to a lower speed", 10, 20, 3333, kStep, 3333 - 333, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DriveModel drive(1, 7);
        drive.setNoise(false);
        drive.setReg(InternalSpeed, uint16_t(c.from));
        Trace start;
        run(drive, 1500, &start);
        // Stops the test if the drive is not yet at its starting speed, as the ramp figures count
        // from there.
        ASSERT_NEAR(start.speed.back(), c.from, 2);

        drive.setReg(RiseTime, uint16_t(c.riseTime));
        drive.setReg(DecTime, uint16_t(c.decTime));
        drive.setReg(InternalSpeed, uint16_t(c.to));
        Trace t;
        run(drive, 1500, &t);
        EXPECT_NEAR(t.reference[99], c.referenceAt100Ms, 2);
        // Together with the next line this pins the ramp's end to a few milliseconds: for 250 ms,
        // the samples at 241 ms and 252 ms.
        EXPECT_NE(t.reference[size_t(c.rampMs) - 10], c.to) << "still on its way";
        EXPECT_EQ(t.reference[size_t(c.rampMs) + 1], c.to);
        int worstLag = 0;
        for (size_t i = 0; i < size_t(c.rampMs); ++i)
            worstLag = std::max(worstLag, std::abs(t.speed[i] - t.reference[i]));
        EXPECT_LT(worstLag, std::abs(c.to - c.from) / 3) << "the speed keeps close to the ramp";
        // One per cent and one unit for rounding: 17 for 1667, and 1 when the target is 0.
        EXPECT_NEAR(t.speed.back(), c.to, c.to / 100 + 1);
    }
}

// The model integrates in fixed steps: how a caller slices time changes
// nothing, noise included.
TEST(SpeedResponse, SameWhateverChunksTimeComesIn)
{
    // Each slicing adds up to 100 ms, so all of them meet at the same sampling times; {1} gets
    // there in 100 rounds.
    const std::vector<std::vector<int>> slicings = {{1}, {100}, {3, 97}, {33, 33, 34}, {7, 13, 80}};
    std::vector<std::vector<uint16_t>> seen;
    for (const auto &slices : slicings) {
        DriveModel drive(1, 11);
        drive.setReg(Vi, 400); // some ringing, which shows any drift
        std::vector<uint16_t> samples;
        for (int t = 0; t < 600;) {
            for (int ms : slices) {
                drive.advance(ms);
                t += ms;
            }
            // True after each round of the longer slicings, but only at every hundredth round of
            // {1}. Six sampling times of four values give 24 values a slicing.
            if (t % 100 == 0) {
                for (int w : {VelFeed, VelFeedback, HallStates})
                    samples.push_back(drive.reg(w));
                samples.push_back(uint16_t(drive.reg(CurFeedback) / 10)); // beyond its display noise
            }
        }
        seen.push_back(samples);
    }
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[0]) << "slicing " << i;
}

TEST(SpeedResponse, DisabledTheMotorCoastsAndIsPickedUpWhereItTurns)
{
    // No set-point is written: the test relies on the default one being kStep, which the check
    // after re-enabling confirms.
    DriveModel drive(1, 7);
    drive.setNoise(false);
    Trace t;
    run(drive, 1500, &t);
    drive.setReg(WarningStates, 64); // soft disable
    Trace coast;
    run(drive, 150, &coast);
    for (size_t i = 0; i < coast.speed.size(); ++i) {
        // Holds from the first millisecond on: reference and current drop at once, and only
        // friction acts on the speed.
        EXPECT_EQ(coast.reference[i], 0);
        EXPECT_EQ(coast.current[i], 0);
    }
    EXPECT_LT(coast.speed.back(), t.speed.back() - 200) << "friction slows it";
    EXPECT_GT(coast.speed.back(), 0) << "but not at once";

    drive.setReg(WarningStates, 0);
    Trace again;
    run(drive, 1000, &again);
    // The reference has to start from the speed the motor still has. If it started from 0, the
    // loop would brake first and the speed would fall below this 90 %.
    EXPECT_GE(*std::min_element(again.speed.begin(), again.speed.end()), coast.speed.back() * 9 / 10)
        << "no brake down to zero first";
    EXPECT_NEAR(again.speed.back(), kStep, 17);

    drive.setReg(WarningStates, 64);
    Trace stop;
    run(drive, 3000, &stop);
    EXPECT_EQ(stop.speed.back(), 0);
    // Read from the end backwards the speeds must not fall, which means that in time they never
    // rise.
    EXPECT_TRUE(std::is_sorted(stop.speed.rbegin(), stop.speed.rend())) << "it never turns back";
}

// Each input mode names its set-point, which the loop then holds.
TEST(SpeedResponse, InputModesSetTheSpeedTheLoopHolds)
{
    struct Case {
        const char *name;
        int inputSelect;
        int velocityLimit;
        int expected;
    };
    // Analog: 49152 of 65536 is 3/4, and 3/4 of MaxInputSpeed 5000 is 3750. PWM: half of 5000 is
    // 2500, with no duty set by the test. The fourth row takes the smaller of 2000 and 1500.
    const Case cases[] = {
        {"analog input at 3/4 of 5 V", 0, 6667, 3750},
        {"PWM input at 50 %", 1, 6667, 2500},
        {"internal setting", 2, 6667, 2000},
        {"internal setting, capped by the velocity limit", 2, 1500, 1500},
        {"X1,X2,X3 selection: Speed0", 3, 6667, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DriveModel drive(1, 7);
        drive.setNoise(false);
        // The sources are all set in every case and give different speeds, so a mode that reads
        // the wrong one shows up.
        drive.setReg(MaxInputSpeed, 5000);
        drive.setReg(SvInputVoltage, 49152);
        drive.setReg(InternalSpeed, 2000);
        drive.setReg(Speed0, 1000);
        drive.setReg(VelocityLimit, uint16_t(c.velocityLimit));
        drive.setReg(InputSelect, uint16_t(c.inputSelect));
        Trace t;
        run(drive, 2500, &t);
        EXPECT_EQ(t.reference.back(), c.expected);
        EXPECT_NEAR(t.speed.back(), c.expected, c.expected / 100 + 1);
    }
}

TEST(SpeedResponse, BelowTheStopVelocityTheDriveLetsTheRotorComesToRest)
{
    DriveModel drive(1, 7);
    drive.setNoise(false);
    Trace t;
    run(drive, 1500, &t);
    drive.setReg(StopVel, 83);
    // 80 lies just below the stop velocity of 83, so the drive takes it as a set-point of 0 and
    // does not creep at 80.
    drive.setReg(InternalSpeed, 80);
    run(drive, 1500, &t);
    EXPECT_EQ(t.reference.back(), 0);
    EXPECT_EQ(t.speed.back(), 0);
    EXPECT_EQ(t.current.back(), 0);
    // Both runs share one trace, so only its last 1500 samples, those after the change, are
    // checked for a speed that never rises.
    EXPECT_TRUE(std::is_sorted(t.speed.rbegin(), t.speed.rbegin() + 1500)) << "it slows without turning back";
}
