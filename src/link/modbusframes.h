#pragma once

#include "modbuscrc.h"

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

Frame buildReadFrame(uint8_t slave, uint16_t address, uint16_t count);
Frame buildWriteSingleFrame(uint8_t slave, uint16_t address, uint16_t value);
// At most kMaxWriteRegisters words.
Frame buildWriteMultipleFrame(uint8_t slave, uint16_t address, const uint16_t *words, uint16_t count);

// Each byte as two upper-case hex digits and one blank.
QString frameLogLine(const Frame &frame);

// The meaning of an exception code, as "illegal data value" for 3.
QString exceptionText(uint8_t code);
