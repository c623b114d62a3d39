#pragma once

#include "comm.h"

#include <QString>
#include <cstdint>
#include <vector>

// The order in which a search for a drive of unknown settings tries them:
// the settings in use first, then the rates drives most often ship with,
// each rate with every parity asked for, and at each line setting the
// address in use first, then the others in ascending order. The CLI's scan
// and the window's search walk the same plan.
class ScanPlan {
public:
    struct Line {
        int32_t baud;
        Comm::Parity parity;
        bool operator==(const Line &o) const { return baud == o.baud && parity == o.parity; }
    };
    struct Try {
        Line line;
        uint8_t address;
    };

    // bauds and parities: what to try (empty: the current one only);
    // addresses: likewise. current: the settings in use.
    ScanPlan(std::vector<int32_t> bauds, std::vector<Comm::Parity> parities, std::vector<uint8_t> addresses,
             Try current);

    const std::vector<Line> &lines() const { return m_lines; }
    const std::vector<uint8_t> &addresses() const { return m_addresses; }
    size_t size() const { return m_lines.size() * m_addresses.size(); }
    Try at(size_t index) const;
    // The time the tries from index on take, each waiting waitUs(line).
    template <typename Wait>
    int64_t remainingUs(size_t index, Wait waitUs) const
    {
        int64_t us = 0;
        for (size_t i = index; i < size(); ++i)
            us += waitUs(at(i).line);
        return us;
    }

private:
    std::vector<Line> m_lines;
    std::vector<uint8_t> m_addresses;
};

// Rates by how often drives ship with them: Modbus's 9600 and 19200 first.
int likelihoodRank(int32_t baud);

// Behind a raw TCP port or a Modbus TCP gateway the line is the device
// server's to set: another rate or parity asks the same drives again, so a
// search there tries addresses only. An RFC 2217 server sets its line as
// asked, and a serial port is ours.
bool lineSetByServer(const QString &portName);
