#pragma once

#include <array>
#include <cstdint>

// CRC-16 of Modbus RTU: reflected polynomial 0xA001, initial 0xFFFF, no
// final XOR. The low byte of the result is the byte sent first. Over a
// whole frame with its CRC the result is 0.
uint16_t ModbusCrc16(const uint8_t *bytes, uint16_t count);

// The two lookup tables, exposed for the tests.
namespace crc_detail {
constexpr uint16_t bitwiseStep(uint16_t value)
{
    for (int bit = 0; bit < 8; ++bit)
        value = (value & 1) ? uint16_t((value >> 1) ^ 0xA001) : uint16_t(value >> 1);
    return value;
}

template <int Shift>
constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(bitwiseStep(uint16_t(i)) >> Shift);
    return table;
}

inline constexpr std::array<uint8_t, 256> kLowTable = makeTable<0>();
inline constexpr std::array<uint8_t, 256> kHighTable = makeTable<8>();
} // namespace crc_detail
