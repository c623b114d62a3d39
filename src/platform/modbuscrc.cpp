/*
 * Advances the CRC a byte at a time by table; first is its low half, count 0 gives 0xFFFF.
 */
#include "modbuscrc.h"

uint16_t ModbusCrc16(const uint8_t *bytes, uint16_t count)
{
    uint8_t first = 0xFF;
    uint8_t second = 0xFF;
    for (uint16_t n = 0; n < count; ++n) {
        const uint8_t i = first ^ bytes[n];
        first = crc_detail::kLowTable[i] ^ second;
        second = crc_detail::kHighTable[i];
    }
    return uint16_t(second << 8 | first);
}
