#include "stepresponse.h"

#include "drivemodel.h"
#include "parameterimage.h"
#include "units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A curve sampled every millisecond for durationMs, from the write on.
std::vector<SpeedPoint> sampled(const std::function<double(double)> &rpmAt, int durationMs, int stepMs = 1)
{
    std::vector<SpeedPoint> points;
    for (int t = 0; t <= durationMs; t += stepMs)
        points.push_back({double(t), rpmAt(t)});
    return points;
}

// A first-order lag from `from` to `to` with time constant tau.
std::function<double(double)> firstOrder(double from, double to, double tauMs)
{
    return [=](double t) { return to + (from - to) * std::exp(-t / tauMs); };
}

// A second-order underdamped step: damping zeta, natural frequency wn (rad/ms).
std::function<double(double)> secondOrder(double from, double to, double zeta, double wn)
{
    const double wd = wn * std::sqrt(1 - zeta * zeta);
    const double phi = std::acos(zeta);
    return [=](double t) {
        const double unit = 1 - std::exp(-zeta * wn * t) / std::sqrt(1 - zeta * zeta) * std::sin(wd * t + phi);
        return from + (to - from) * unit;
    };
}

TEST(MeasureEdge, FirstOrderLagUpAndDownGiveTheTextbookTimes)
{
    // tau ln(1/0.9), tau ln 10, tau ln 50 for tau = 100 ms.
    const double tau = 100;
    struct Row {
        const char *name;
        double from, to;
    };
    for (const Row &row : {Row{"up", 500, 1500}, Row{"down", 1500, 500}, Row{"up from standstill", 0, 3000}}) {
        SCOPED_TRACE(row.name);
        const EdgeFigures f = measureEdge(sampled(firstOrder(row.from, row.to, tau), 2000), row.from, row.to);
        ASSERT_TRUE(f.t10Ms && f.t90Ms && f.settlingMs);
        EXPECT_NEAR(*f.t10Ms, tau * std::log(1 / 0.9), 1.0);
        EXPECT_NEAR(*f.t90Ms, tau * std::log(10.0), 1.0);
        EXPECT_NEAR(*f.settlingMs, tau * std::log(50.0), 1.0);
        EXPECT_EQ(f.overshootRpm, 0);
        EXPECT_EQ(f.overshootPercent, 0);
        // What is left of the lag after settling: well under the band.
        ASSERT_TRUE(f.rippleRpm);
        EXPECT_LT(*f.rippleRpm, 0.02 * std::abs(row.to - row.from));
    }
}

TEST(MeasureEdge, UnderdampedSecondOrderOvershootsByItsDampingAndSettlesInsideItsEnvelope)
{
    // Overshoot exp(-pi zeta / sqrt(1 - zeta^2)): 16.30 % at zeta 0.5, 4.60 % at 0.7.
    struct Row {
        const char *name;
        double zeta;
        double overshootPercent;
        double from, to;
    };
    const double wn = 0.02; // rad/ms
    for (const Row &row : {Row{"zeta 0.5 up", 0.5, 16.30, 500, 1500}, Row{"zeta 0.7 up", 0.7, 4.60, 0, 2000},
                           Row{"zeta 0.5 down", 0.5, 16.30, 1500, 500}}) {
        SCOPED_TRACE(row.name);
        const EdgeFigures f = measureEdge(sampled(secondOrder(row.from, row.to, row.zeta, wn), 3000), row.from, row.to);
        const double change = std::abs(row.to - row.from);
        EXPECT_NEAR(f.overshootPercent, row.overshootPercent, 0.05);
        EXPECT_NEAR(f.overshootRpm, row.overshootPercent / 100 * change, 0.5);
        // The 2 % band is first left for good no later than the envelope
        // enters it, and no earlier than one half period before.
        const double sq = std::sqrt(1 - row.zeta * row.zeta);
        const double envelopeMs = std::log(1 / (0.02 * sq)) / (row.zeta * wn);
        ASSERT_TRUE(f.settlingMs);
        EXPECT_LE(*f.settlingMs, envelopeMs + 1);
        EXPECT_GE(*f.settlingMs, envelopeMs - M_PI / (wn * sq));
        ASSERT_TRUE(f.t10Ms && f.t90Ms);
        EXPECT_LT(*f.t10Ms, *f.t90Ms);
    }
}

TEST(MeasureEdge, ACurveThatNeverSettlesHasNoSettlingTimeNorRipple)
{
    // A sustained oscillation of 10 % around the target, and a lag too slow to reach 90 %.
    const auto oscillating = [](double t) { return 1500 + 100 * std::sin(t / 20); };
    const EdgeFigures f = measureEdge(sampled(oscillating, 2000), 500, 1500);
    EXPECT_FALSE(f.settlingMs);
    EXPECT_FALSE(f.rippleRpm);
    EXPECT_NEAR(f.overshootPercent, 10, 0.1);

    const EdgeFigures slow = measureEdge(sampled(firstOrder(500, 1500, 2000), 1000), 500, 1500);
    ASSERT_TRUE(slow.t10Ms);
    EXPECT_FALSE(slow.t90Ms);
    EXPECT_FALSE(slow.settlingMs);
}

TEST(MeasureEdge, RippleIsTheSpreadOfTheSettledPartOnly)
{
    // +-5 RPM alternating on a fast lag: a standard deviation of 5 once settled;
    // the rise before it must not count.
    const auto lag = firstOrder(500, 1500, 20);
    const auto noisy = [&](double t) { return lag(t) + (int(t) % 2 ? 5.0 : -5.0); };
    const EdgeFigures f = measureEdge(sampled(noisy, 2000), 500, 1500);
    ASSERT_TRUE(f.rippleRpm && f.settlingMs);
    EXPECT_NEAR(*f.rippleRpm, 5.0, 0.2);
    EXPECT_NEAR(*f.settlingMs, 20 * std::log(1000.0 / 15), 2.0); // band 20 less the noise's 5
}

TEST(MeasureEdge, NoChangeOrNoPointsMeasureNothing)
{
    for (const EdgeFigures &f : {measureEdge(sampled(firstOrder(800, 800, 10), 100), 800, 800),
                                 measureEdge({}, 500, 1500)}) {
        EXPECT_FALSE(f.t10Ms);
        EXPECT_FALSE(f.t90Ms);
        EXPECT_FALSE(f.settlingMs);
        EXPECT_EQ(f.overshootRpm, 0);
    }
}

} // namespace

namespace {

// The simulated drive's own step from rest, its feedback read once a
// millisecond: the figures it is known for (10-90 % in about 78 ms, 3.7 %
// over with its default gains) must come out of the measurement too.
EdgeFigures measuredModelStep(int vp, int vi)
{
    DriveModel drive(1, 7);
    drive.setNoise(false);
    drive.setReg(Vp, uint16_t(vp));
    drive.setReg(Vi, uint16_t(vi));
    drive.setReg(RiseTime, 0);
    drive.setReg(InputSelect, 2);
    const uint16_t target = RpmToSpeed(1000);
    drive.setReg(InternalSpeed, target);
    std::vector<SpeedPoint> points;
    for (int ms = 1; ms <= 1500; ++ms) {
        drive.advance(1);
        points.push_back({double(ms), SpeedToRpm(drive.reg(VelFeedback))});
    }
    return measureEdge(points, 0, SpeedToRpm(target));
}

} // namespace

TEST(MeasureEdge, TheSimulatedDrivesStepGivesItsKnownFigures)
{
    const EdgeFigures defaults = measuredModelStep(300, 50);
    ASSERT_TRUE(defaults.t10Ms && defaults.t90Ms && defaults.settlingMs);
    EXPECT_NEAR(*defaults.t90Ms - *defaults.t10Ms, 78, 6);
    EXPECT_NEAR(defaults.overshootPercent, 3.7, 0.6);
    EXPECT_LT(*defaults.settlingMs, 600);

    // Without the integral, friction keeps the speed short of 90 %.
    const EdgeFigures proportionalOnly = measuredModelStep(300, 0);
    EXPECT_TRUE(proportionalOnly.t10Ms);
    EXPECT_FALSE(proportionalOnly.t90Ms);
    EXPECT_FALSE(proportionalOnly.settlingMs);
}
