#include "stepresponse.h"

#include <algorithm>
#include <cmath>

double standardDeviation(const std::vector<SpeedPoint> &points)
{
    if (points.size() < 2)
        return 0;
    double mean = 0;
    for (const SpeedPoint &p : points)
        mean += p.rpm;
    mean /= double(points.size());
    double sum = 0;
    for (const SpeedPoint &p : points)
        sum += (p.rpm - mean) * (p.rpm - mean);
    return std::sqrt(sum / double(points.size()));
}

EdgeFigures measureEdge(const std::vector<SpeedPoint> &points, double fromRpm, double toRpm, double rampMs,
                        std::optional<double> rpmBefore)
{
    EdgeFigures f;
    f.fromRpm = fromRpm;
    f.toRpm = toRpm;
    f.rampMs = std::max(0.0, rampMs);
    f.measuredMs = points.empty() ? 0 : points.back().ms;
    const double change = toRpm - fromRpm;
    if (change == 0) {
        f.t10Missing = f.t90Missing = f.settlingMissing = Missing::NoChange;
        return f;
    }
    // Progress along the change: 0 at the old set-point, 1 at the new, the
    // same for a step down as for one up.
    auto progress = [&](double rpm) { return (rpm - fromRpm) / change; };
    // A crossing counts from the ramp's end; one before it belongs to the ramp.
    auto crossing = [&](double share, std::optional<double> &at, Missing &why) {
        const auto it = std::find_if(points.begin(), points.end(),
                                     [&](const SpeedPoint &p) { return progress(p.rpm) >= share; });
        if (it == points.end())
            why = Missing::NotReached;
        else if (it->ms < f.rampMs)
            why = Missing::DuringRamp;
        else
            at = it->ms - f.rampMs;
    };
    // Begun already on the way, a step's rise times would be short by the
    // part it never made, down to a false 0 ms.
    if (rpmBefore && progress(*rpmBefore) >= kOffStartShare) {
        f.t10Missing = f.t90Missing = Missing::OffStart;
    } else {
        crossing(0.1, f.t10Ms, f.t10Missing);
        crossing(0.9, f.t90Ms, f.t90Missing);
    }
    double peak = 0;
    for (const SpeedPoint &p : points)
        peak = std::max(peak, progress(p.rpm));
    if (peak > 1) {
        f.overshootRpm = (peak - 1) * std::abs(change);
        f.overshootPercent = (peak - 1) * 100;
    }
    // Settled from the first point after the last one outside the band, at
    // the ramp's end at the earliest; a curve that ends outside it never settled.
    const auto fromRamp = std::lower_bound(points.begin(), points.end(), f.rampMs,
                                           [](const SpeedPoint &p, double ms) { return p.ms < ms; });
    if (fromRamp == points.end()) {
        f.settlingMissing = points.empty() ? Missing::NotReached : Missing::RampNotEnded;
        return f;
    }
    const double band = kSettleBand * std::abs(change);
    auto settledFrom = points.end();
    for (auto it = points.end(); it-- != fromRamp;) {
        if (std::abs(it->rpm - toRpm) > band)
            break;
        settledFrom = it;
    }
    if (settledFrom == points.end()) {
        f.settlingMissing = Missing::NotSettled;
        return f;
    }
    f.settlingMs = settledFrom->ms - f.rampMs;
    f.rippleRpm = standardDeviation({settledFrom, points.end()});
    return f;
}
