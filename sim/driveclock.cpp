/*
 * Turns steady-clock time into whole-millisecond steps for the bus, without letting truncated
 * fractions add up.
 */
#include "driveclock.h"

#include "drivebus.h"

void DriveClock::catchUp(DriveBus &bus, Clock::time_point now)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_time);
    if (elapsed.count() <= 0)
        return;
    bus.advance(int(elapsed.count()));
    m_time += elapsed;
}
