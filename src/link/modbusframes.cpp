/*
 * Builds Modbus RTU requests and puts frames and exception codes into words for people. Each
 * builder lays down slave, function and fields, and calls appendCrc last, because the CRC covers
 * every byte before it.
 */
#include "modbusframes.h"

namespace {

void putWord(Frame &frame, uint16_t word)
{
    frame.push_back(uint8_t(word >> 8));
    frame.push_back(uint8_t(word & 0xFF));
}

void appendCrc(Frame &frame)
{
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    frame.push_back(uint8_t(crc & 0xFF)); // low byte first
    frame.push_back(uint8_t(crc >> 8));
}

} // namespace

Frame buildReadFrame(uint8_t slave, uint16_t address, uint16_t count)
{
    Frame frame{slave, kReadHoldingRegisters};
    putWord(frame, address);
    putWord(frame, count);
    appendCrc(frame);
    return frame;
}

Frame buildWriteSingleFrame(uint8_t slave, uint16_t address, uint16_t value)
{
    Frame frame{slave, kWriteSingleRegister};
    putWord(frame, address);
    putWord(frame, value);
    appendCrc(frame);
    return frame;
}

Frame buildWriteMultipleFrame(uint8_t slave, uint16_t address, const uint16_t *words, uint16_t count)
{
    // Words beyond the 46th are left out, and the count sent is the capped one. 46 words make 9 +
    // 92 = 101 bytes, exactly kMaxFrameBytes.
    if (count > kMaxWriteRegisters)
        count = kMaxWriteRegisters;
    Frame frame{slave, kWriteMultipleRegisters};
    // The 9: slave, function, address (2), count (2), byte count and CRC (2).
    frame.reserve(9 + 2 * count);
    putWord(frame, address);
    putWord(frame, count);
    frame.push_back(uint8_t(2 * count));
    for (uint16_t i = 0; i < count; ++i)
        putWord(frame, words[i]);
    appendCrc(frame);
    return frame;
}

QString frameLogLine(const Frame &frame)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString line;
    line.reserve(int(frame.size()) * 3);
    for (uint8_t b : frame) {
        line += QLatin1Char(kHex[b >> 4]);
        line += QLatin1Char(kHex[b & 0xF]);
        line += QLatin1Char(' ');
    }
    return line;
}

QString exceptionText(uint8_t code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("device failure");
    case 6: return QStringLiteral("device busy");
    // A code without a text of its own keeps its number: 5 gives "exception code 5".
    default: return QStringLiteral("exception code %1").arg(code);
    }
}
