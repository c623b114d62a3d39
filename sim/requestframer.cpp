/*
 * Keeps line bytes in m_buffer until a whole request can be cut off the front. feed() takes the
 * length from the function code, and modbusCrc() over that length decides whether the cut is real.
 */
#include "requestframer.h"

uint16_t modbusCrc(const uint8_t *data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::vector<RequestFramer::Frame> RequestFramer::feed(const uint8_t *data, size_t length)
{
    std::vector<Frame> frames;
    m_buffer.insert(m_buffer.end(), data, data + length);
    for (;;) {
        if (m_buffer.size() < 2)
            break;
        const uint8_t function = m_buffer[1];
        size_t need = 8;
        if (function == 16) {
            if (m_buffer.size() < 7)
                break;
            // Seven bytes of head, the data and two of CRC: a byte count of 4 gives 13.
            need = 9 + size_t(m_buffer[6]);
        } else if (!knownFunction(function)) {
            frames.push_back(std::move(m_buffer));
            m_buffer.clear();
            break;
        }
        if (m_buffer.size() < need)
            break;
        // Run over a frame and its own CRC, low byte first, the result is 0.
        if (modbusCrc(m_buffer.data(), need) != 0) {
            m_buffer.erase(m_buffer.begin()); // out of step: look for the next frame
            continue;
        }
        frames.emplace_back(m_buffer.begin(), m_buffer.begin() + long(need));
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(need));
    }
    return frames;
}
