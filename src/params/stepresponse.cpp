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

EdgeFigures measureEdge(const std::vector<SpeedPoint> &points, double fromRpm, double toRpm)
{
    EdgeFigures f;
    f.fromRpm = fromRpm;
    f.toRpm = toRpm;
    const double change = toRpm - fromRpm;
    if (change == 0 || points.empty())
        return f;
    // Progress along the change: 0 at the old set-point, 1 at the new, the
    // same for a step down as for one up.
    auto progress = [&](const SpeedPoint &p) { return (p.rpm - fromRpm) / change; };
    double peak = 0;
    for (const SpeedPoint &p : points) {
        const double x = progress(p);
        if (!f.t10Ms && x >= 0.1)
            f.t10Ms = p.ms;
        if (!f.t90Ms && x >= 0.9)
            f.t90Ms = p.ms;
        peak = std::max(peak, x);
    }
    if (peak > 1) {
        f.overshootRpm = (peak - 1) * std::abs(change);
        f.overshootPercent = (peak - 1) * 100;
    }
    // Settled from the first point after the last one outside the band; a
    // curve that ends outside it never settled.
    const double band = kSettleBand * std::abs(change);
    size_t settledFrom = points.size();
    for (size_t i = points.size(); i-- > 0;) {
        if (std::abs(points[i].rpm - toRpm) > band)
            break;
        settledFrom = i;
    }
    if (settledFrom < points.size()) {
        f.settlingMs = points[settledFrom].ms;
        f.rippleRpm = standardDeviation({points.begin() + long(settledFrom), points.end()});
    }
    return f;
}
