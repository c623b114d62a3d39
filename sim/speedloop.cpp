#include "speedloop.h"

#include <algorithm>
#include <cmath>

namespace {

// Gains per register unit, chosen so that the drive's defaults (Vp 300,
// Vi 50) answer a 1000 RPM step in some 80 ms, 10 to 90 %, with a few
// per cent of overshoot.
constexpr double kKpPerVp = 1.0 / 150000; // A per speed unit
constexpr double kKiPerVi = 1.0 / 4000;   // A per speed unit and second
// The current loop's time constant is this over Ci: 2 ms at the default 200.
constexpr double kCurrentLagTimesCi = 0.4; // s

} // namespace

SpeedLoop::Gains SpeedLoop::gainsFor(int vp, int vi, int ci, int currentLimit)
{
    Gains g;
    g.kp = vp * kKpPerVp;
    g.ki = vi * kKiPerVi;
    const double tau = kCurrentLagTimesCi / std::max(ci, 1);
    g.currentLag = 1 - std::exp(-kStepS / tau);
    g.currentLimit = currentLimit / 100.0;
    return g;
}

void SpeedLoop::drive(const Gains &gains, double reference, double measured)
{
    const double limit = gains.currentLimit;
    const double error = reference - measured;
    const double proportional = gains.kp * error;
    // The integral stops growing while the output is held at the limit in
    // the direction it would grow (no wind-up), and never asks for more
    // than the limit by itself.
    const double unclamped = proportional + m_integral;
    const bool heldHigh = unclamped > limit && error > 0;
    const bool heldLow = unclamped < -limit && error < 0;
    if (!heldHigh && !heldLow)
        m_integral = std::clamp(m_integral + gains.ki * error * kStepS, -limit, limit);
    const double command = std::clamp(proportional + m_integral, -limit, limit);
    m_current += (command - m_current) * gains.currentLag;
    turn();
}

void SpeedLoop::coast()
{
    m_current = 0;
    m_integral = 0;
    turn();
}

void SpeedLoop::turn()
{
    const double drive = kAccelPerAmp * (m_current - kViscousAmpsPerSpeed * m_speed);
    const double friction = kAccelPerAmp * kCoulombAmps;
    // Coulomb friction holds a standing rotor until the torque overcomes
    // it, and stops a slowing one at zero rather than turning it back.
    if (m_speed == 0 && std::abs(drive) <= friction)
        return;
    const double direction = m_speed != 0 ? (m_speed > 0 ? 1 : -1) : (drive > 0 ? 1 : -1);
    const double next = m_speed + kStepS * (drive - friction * direction);
    if (m_speed != 0 && (next > 0) != (m_speed > 0) && std::abs(drive) <= friction)
        m_speed = 0;
    else
        m_speed = next;
}
