#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// Modbus RTU request frames and CRC-16, as plain functions on bytes.
// On the line every 16-bit field goes high byte first, except the CRC,
// which goes low byte first.

using Frame = std::vector<uint8_t>;

// The largest write-multiple frame fits a 101-byte buffer: 46 registers.
constexpr int kMaxFrameBytes = 101;
constexpr int kMaxWriteRegisters = (kMaxFrameBytes - 9) / 2;

enum FunctionCode : uint8_t {
    kReadHoldingRegisters = 3,
    kWriteSingleRegister = 6,
    kWriteMultipleRegisters = 16,
};

// CRC-16 of Modbus RTU: reflected polynomial 0xA001, initial 0xFFFF, no
// final XOR. The low byte of the result is the byte sent first. Over a
// whole frame with its CRC the result is 0.
uint16_t ModbusCrc16(const uint8_t *bytes, uint16_t count);

Frame buildReadFrame(uint8_t slave, uint16_t address, uint16_t count);
Frame buildWriteSingleFrame(uint8_t slave, uint16_t address, uint16_t value);
// At most kMaxWriteRegisters words.
Frame buildWriteMultipleFrame(uint8_t slave, uint16_t address, const uint16_t *words, uint16_t count);

// Each byte as two upper-case hex digits and one blank.
QString frameLogLine(const Frame &frame);

// The meaning of an exception code, as "illegal data value" for 3.
QString exceptionText(uint8_t code);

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
