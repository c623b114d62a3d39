#pragma once

#include "drivebus.h"
#include "simoptions.h"

#include <chrono>
#include <deque>
#include <string>

// Serves the drives of a DriveBus on the master side of a pseudo-terminal,
// with the line's timing and with faults on request.
class PtyServer {
public:
    explicit PtyServer(const SimOptions &options);
    ~PtyServer();

    // The slave device path, or empty when the pty could not be made.
    const std::string &devicePath() const { return m_devicePath; }
    const std::string &error() const { return m_error; }
    // The --link could not be made (error() says why).
    bool linkFailed() const { return m_linkFailed; }
    // Serves until stop() is requested (from a signal handler).
    void run();
    static void requestStop();
    // Rewrites the --dump file, if there is one; false with error() set
    // when it cannot be written.
    bool dumpState();

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        uint8_t byte;
    };

    void onRequestBytes(const uint8_t *data, size_t length, Clock::time_point now);
    void queueReply(std::vector<uint8_t> reply, Clock::time_point requestEnd);
    // When a byte due at due reaches the master, through --burst-ms.
    Clock::time_point handedOver(Clock::time_point due) const;
    void queueEcho(const uint8_t *data, size_t length, Clock::time_point now);
    void flushDue(Clock::time_point now);
    // Line time of one character (10 bits); zero when unpaced.
    Clock::duration charTime() const;
    Clock::duration frameGap() const;
    // The master has the pty at the rate and parity the drive is set to.
    bool lineMatchesDrive() const;

    SimOptions m_options;
    DriveBus m_bus;
    int m_master = -1;
    int m_slaveKeepAlive = -1;
    std::string m_devicePath;
    std::string m_error;
    std::deque<Pending> m_out;
    Clock::time_point m_lastInput{};
    Clock::time_point m_requestStart{}; // first byte of the request being received
    int m_replies = 0;
    bool m_dumpFailed = false;
    bool m_linked = false;
    bool m_linkFailed = false;
};
