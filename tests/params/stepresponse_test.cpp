#include "stepresponse.h"

#include "drivemodel.h"
#include "parameterimage.h"
#include "stepfiguretext.h"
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

// A set-point ramping linearly from `from` to `to` over rampMs, and the speed
// following it through a first-order lag tau, integrated a millisecond at a time.
std::vector<SpeedPoint> lagOnRamp(double from, double to, double rampMs, double tauMs, int durationMs)
{
    std::vector<SpeedPoint> points;
    double speed = from;
    for (int t = 0; t <= durationMs; ++t) {
        const double reference = from + (to - from) * std::min(1.0, t / rampMs);
        points.push_back({double(t), speed});
        speed += (reference - speed) / tauMs;
    }
    return points;
}

TEST(MeasureEdge, WithARampTheFiguresCountFromItsEnd)
{
    // A speed that only begins at the ramp's end gives the textbook lag
    // times counted from there.
    const double tau = 100;
    const auto lag = firstOrder(500, 1500, tau);
    const EdgeFigures late = measureEdge(sampled([&](double t) { return t < 600 ? 500 : lag(t - 600); }, 2600), 500,
                                         1500, 600);
    EXPECT_EQ(late.rampMs, 600);
    ASSERT_TRUE(late.t10Ms && late.t90Ms && late.settlingMs);
    EXPECT_NEAR(*late.t10Ms, tau * std::log(1 / 0.9), 1.0);
    EXPECT_NEAR(*late.t90Ms, tau * std::log(10.0), 1.0);
    EXPECT_NEAR(*late.settlingMs, tau * std::log(50.0), 1.0);

    // Following the ramp 40 ms behind: 10 % and 90 % pass during it, and the
    // 40 RPM it trails by at the end take tau ln 2 to shrink to the band.
    const EdgeFigures following = measureEdge(lagOnRamp(500, 1500, 1000, 40, 2000), 500, 1500, 1000);
    EXPECT_FALSE(following.t10Ms);
    EXPECT_FALSE(following.t90Ms);
    EXPECT_EQ(following.t10Missing, Missing::DuringRamp);
    EXPECT_EQ(following.t90Missing, Missing::DuringRamp);
    ASSERT_TRUE(following.settlingMs);
    EXPECT_NEAR(*following.settlingMs, 40 * std::log(2.0), 2.0);
    // Measured from the write instead, settling would take the whole ramp.
    EXPECT_GT(*measureEdge(lagOnRamp(500, 1500, 1000, 40, 2000), 500, 1500).settlingMs, 1000);

    // The points end before the ramp does.
    const EdgeFigures cut = measureEdge(lagOnRamp(500, 1500, 3000, 40, 1000), 500, 1500, 3000);
    EXPECT_EQ(cut.t10Missing, Missing::DuringRamp);
    EXPECT_EQ(cut.t90Missing, Missing::NotReached);
    EXPECT_EQ(cut.settlingMissing, Missing::RampNotEnded);
    EXPECT_FALSE(cut.settlingMs || cut.rippleRpm);
}

// Each figure that could not be measured, with the reason the dialog and
// the command line print for it.
TEST(MeasureEdge, AFigureThatCouldNotBeMeasuredSaysWhy)
{
    const QLocale c = QLocale::c();
    const auto slowUp = sampled(firstOrder(500, 1500, 2000), 3000);
    const auto down = sampled(firstOrder(700, 500, 30), 1000); // begun at 700, the target never reached
    struct Row {
        const char *name;
        EdgeFigures f;
        StepEdge edge;
        Missing t10, t90, settling;
        const char *text;
    };
    const Row rows[] = {
        {"too slow for 90 % in the hold", measureEdge(slowUp, 500, 1500), StepEdge::Up, Missing::None,
         Missing::NotReached, Missing::NotSettled,
         "10 % 211 ms, 90 %: not reached in the 3 s measured, overshoot 0 RPM (0.0 %), settled: the speed did not "
         "settle within ±2 % before the step ended, ripple not settled"},
        {"down from a speed that never reached the target", measureEdge(down, 1500, 500, 0, 700.0), StepEdge::Down,
         Missing::OffStart, Missing::OffStart, Missing::None,
         "10 %: the speed never reached the target, 90 %: the speed never reached the target"},
        {"up from a speed short of the start", measureEdge(slowUp, 300, 1500, 0, 500.0), StepEdge::Up,
         Missing::OffStart, Missing::OffStart, Missing::NotSettled, "10 %: the speed never reached the start speed"},
        {"no change", measureEdge(slowUp, 800, 800), StepEdge::Up, Missing::NoChange, Missing::NoChange,
         Missing::NoChange, "10 %: no change to measure"},
        {"no points", measureEdge({}, 500, 1500), StepEdge::Up, Missing::NotReached, Missing::NotReached,
         Missing::NotReached, "10 %: not reached in the 0 ms measured"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.f.t10Missing, row.t10);
        EXPECT_EQ(row.f.t90Missing, row.t90);
        EXPECT_EQ(row.f.settlingMissing, row.settling);
        // A reason only where there is no figure, and no figure without one.
        EXPECT_EQ(bool(row.f.t10Ms), row.t10 == Missing::None);
        EXPECT_EQ(bool(row.f.t90Ms), row.t90 == Missing::None);
        EXPECT_EQ(bool(row.f.settlingMs), row.settling == Missing::None);
        const QString text = edgeText(row.f, row.edge, c);
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.text))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(" -"))) << text.toStdString();
    }
    // A speed before the step beyond the old set-point, away from the new, is no reason.
    const EdgeFigures beyond = measureEdge(sampled(firstOrder(1520, 500, 30), 1000), 1500, 500, 0, 1520.0);
    EXPECT_TRUE(beyond.t10Ms && beyond.t90Ms);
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
