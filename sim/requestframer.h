#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Splits the bytes heard on the line into Modbus RTU requests, as a slave
// sees them: functions 3 and 6 are 8 bytes, 16 carries its byte count, and
// a frame whose CRC fails is slid along a byte at a time to find the next.
// A request of any other function has no known length: everything buffered
// is handed over as that one request.
class RequestFramer {
public:
    using Frame = std::vector<uint8_t>;

    std::vector<Frame> feed(const uint8_t *data, size_t length);
    void reset() { m_buffer.clear(); }
    bool pending() const { return !m_buffer.empty(); }

    // Functions whose requests have a known length and a checked CRC.
    static bool knownFunction(uint8_t function) { return function == 3 || function == 6 || function == 16; }

private:
    std::vector<uint8_t> m_buffer;
};

// CRC-16 of Modbus RTU, written independently of the tool's own.
uint16_t modbusCrc(const uint8_t *data, size_t length);
