#pragma once

#include <optional>
#include <vector>

// One reading of the speed during a step: milliseconds since the set-point
// was written, and the speed in RPM.
struct SpeedPoint {
    double ms = 0;
    double rpm = 0;
};

// The figures of one edge of a speed step, measured on the feedback from
// the write of the new set-point. A figure the curve never reached is empty.
struct EdgeFigures {
    double fromRpm = 0;
    double toRpm = 0;
    std::optional<double> t10Ms;        // first reaches 10 % of the change
    std::optional<double> t90Ms;        // first reaches 90 % of the change
    double overshootRpm = 0;            // beyond the new set-point, in the direction of the change
    double overshootPercent = 0;        // of the change
    std::optional<double> settlingMs;   // stays within kSettleBand of the change from here on
    std::optional<double> rippleRpm;    // standard deviation once settled
};

// Within this share of the change around the new set-point, the speed counts as settled.
constexpr double kSettleBand = 0.02;

// points in time order, from the write on; a zero change measures nothing.
EdgeFigures measureEdge(const std::vector<SpeedPoint> &points, double fromRpm, double toRpm);

// Standard deviation of the speeds (population), 0 for fewer than two.
double standardDeviation(const std::vector<SpeedPoint> &points);
