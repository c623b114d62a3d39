#pragma once

// The motor behind a drive's speed loop: a PI controller on the measured
// speed sets the current, the current follows through a first-order lag,
// and the rotor, with inertia, viscous and Coulomb friction, turns with it.
// Speeds are in the drive's unit (0.01 rev/s), currents in amperes.
class SpeedLoop {
public:
    // Fixed integration step: the loop stays the same whatever chunks of
    // time it is advanced by.
    static constexpr double kStepS = 0.0005;
    static constexpr int kStepsPerMs = 2;

    // The rotor: acceleration per ampere of torque current, and the current
    // that friction takes: a constant amount and an amount per speed unit.
    static constexpr double kAccelPerAmp = 12000;   // speed units/s per A
    static constexpr double kCoulombAmps = 0.30;
    static constexpr double kViscousAmpsPerSpeed = 0.0002;

    struct Gains {
        double kp = 0;          // A per speed unit of error
        double ki = 0;          // A per speed unit of error and second
        double currentLag = 0;  // 1 - exp(-step / time constant): the share of
                                // the way the current goes to its command in a step
        double currentLimit = 0; // A, either way
    };
    // The drive's registers as gains: Vp and Vi 0..65535, Ci the current
    // loop's integral gain, CurrentLimit in 0.01 A.
    static Gains gainsFor(int vp, int vi, int ci, int currentLimit);

    // One step under control towards reference; measured is the speed the
    // drive sees (the rotor's plus measurement noise).
    void drive(const Gains &gains, double reference, double measured);
    // One step with the output stage off: the rotor coasts, no current.
    void coast();

    double speed() const { return m_speed; }
    double current() const { return m_current; }

private:
    void turn();

    double m_speed = 0;
    double m_current = 0;
    double m_integral = 0; // A, the integral term of the current command
};
