#pragma once

#include <optional>
#include <vector>

// One reading of the speed during a step: milliseconds since the set-point
// was written, and the speed in RPM.
struct SpeedPoint {
    double ms = 0;
    double rpm = 0;
};

// Why a figure of an edge is missing.
enum class Missing {
    None,
    NoChange,     // the old and new set-points are the same
    NotReached,   // not within the points measured
    DuringRamp,   // passed before the ramp's end, where the figures begin
    NotSettled,   // still outside the band at the last point
    RampNotEnded, // the points end before the ramp does
    OffStart,     // the speed was not at the old set-point when the step began
};

// The figures of one edge of a speed step, measured on the feedback. The
// times count from the write of the new set-point, or with a ramp from the
// ramp's end, when the drive's own set-point has got there. A figure that
// could not be measured is empty, with the reason beside it.
struct EdgeFigures {
    double fromRpm = 0;
    double toRpm = 0;
    double rampMs = 0;     // the drive's ramp from the old set-point to the new, 0 for none
    double measuredMs = 0; // from the write to the last point
    std::optional<double> t10Ms;      // first reaches 10 % of the change
    std::optional<double> t90Ms;      // first reaches 90 % of the change
    double overshootRpm = 0;          // beyond the new set-point, in the direction of the change
    double overshootPercent = 0;      // of the change
    std::optional<double> settlingMs; // stays within kSettleBand of the change from here on
    std::optional<double> rippleRpm;  // standard deviation once settled
    Missing t10Missing = Missing::None;
    Missing t90Missing = Missing::None;
    Missing settlingMissing = Missing::None; // also the ripple's
};

// Within this share of the change around the new set-point, the speed counts as settled.
constexpr double kSettleBand = 0.02;
// A step that begins this share of the change or more away from its old
// set-point, towards the new, has no rise times.
constexpr double kOffStartShare = 0.1;

// points in time order, from the write on. rampMs: how long the drive's set-point
// ramps to the new one; rpmBefore: the speed read last before the write.
EdgeFigures measureEdge(const std::vector<SpeedPoint> &points, double fromRpm, double toRpm, double rampMs = 0,
                        std::optional<double> rpmBefore = {});

// Standard deviation of the speeds (population), 0 for fewer than two.
double standardDeviation(const std::vector<SpeedPoint> &points);
