/*
 * Checks ModbusCrc16 and the request frame builders against fixed bytes and against a second CRC
 * routine, modbusCrc. The first two tests tie the two routines together, so the frame tests can
 * then judge built frames with modbusCrc alone. The tests share no state and need no port, timer
 * or link.
 */
#include "drivemodel.h"
#include "modbusframes.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct CrcCase {
    const char *name;
    std::vector<uint8_t> bytes;
    uint8_t lineLow;  // first CRC byte on the line
    uint8_t lineHigh; // second
};

TEST(ModbusCrc16, MatchesPublishedExamples)
{
    const std::vector<CrcCase> cases = {
        {"read 10 from 0", {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xC5, 0xCD},
        {"read 1 from 1", {0x01, 0x03, 0x00, 0x01, 0x00, 0x01}, 0xD5, 0xCA},
        {"slave 17 read 3 from 0x6B", {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x76, 0x87},
        {"check string 123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x37, 0x4B},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t crc = ModbusCrc16(c.bytes.data(), uint16_t(c.bytes.size()));
        EXPECT_EQ(crc & 0xFF, c.lineLow);
        EXPECT_EQ(crc >> 8, c.lineHigh);
        std::vector<uint8_t> frame = c.bytes;
        frame.push_back(c.lineLow);
        frame.push_back(c.lineHigh);
        // Running the CRC on over its own two bytes leaves 0, but only when the low byte comes
        // first; this pins the order on the line as well as the value.
        EXPECT_EQ(ModbusCrc16(frame.data(), uint16_t(frame.size())), 0);
    }
    // No bytes leaves the starting value, and the null pointer must not be read.
    EXPECT_EQ(ModbusCrc16(nullptr, 0), 0xFFFF);
}

TEST(ModbusCrc16, TablesAndResultAgreeWithBitwiseCrc)
{
    EXPECT_EQ((std::vector<int>{crc_detail::kLowTable[0], crc_detail::kLowTable[1], crc_detail::kLowTable[2],
                                crc_detail::kLowTable[3]}),
              (std::vector<int>{0x00, 0xC1, 0x81, 0x40}));
    EXPECT_EQ((std::vector<int>{crc_detail::kHighTable[0], crc_detail::kHighTable[1], crc_detail::kHighTable[2],
                                crc_detail::kHighTable[3]}),
              (std::vector<int>{0x00, 0xC0, 0xC1, 0x01}));
    // The fixed seed gives the same 200 inputs on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        // Lengths run from 0 to 119, so an empty input can come up too.
        std::vector<uint8_t> bytes(rng() % 120);
        for (auto &b : bytes)
            b = uint8_t(rng());
        ASSERT_EQ(ModbusCrc16(bytes.data(), uint16_t(bytes.size())), modbusCrc(bytes.data(), bytes.size()));
    }
}

TEST(RequestFrames, HaveTheirLayoutAndCrc)
{
    struct Row {
        const char *name;
        Frame frame;
        std::vector<uint8_t> head;
    };
    // Nearly all bytes differ, so a swapped or skipped byte shows; 0x8304 and 0xFFFF have the top
    // bit set.
    const uint16_t words[8] = {0x0102, 0x8304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0xFFFF};
    const std::vector<Row> rows = {
        {"read 32 from 0x8000", buildReadFrame(1, 0x8000, 32), {0x01, 0x03, 0x80, 0x00, 0x00, 0x20}},
        {"read 30, slave 0xF7", buildReadFrame(0xF7, 0x8000, 30), {0xF7, 0x03, 0x80, 0x00, 0x00, 0x1E}},
        {"write 64 to 0x800C", buildWriteSingleFrame(1, 0x800C, 64), {0x01, 0x06, 0x80, 0x0C, 0x00, 0x40}},
        {"write 0xFFFF to 0x801F", buildWriteSingleFrame(2, 0x801F, 0xFFFF), {0x02, 0x06, 0x80, 0x1F, 0xFF, 0xFF}},
        {"write 8 from 0x8014", buildWriteMultipleFrame(1, 0x8014, words, 8),
         {0x01, 0x10, 0x80, 0x14, 0x00, 0x08, 0x10, 0x01, 0x02, 0x83, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
          0x0B, 0x0C, 0x0D, 0x0E, 0xFF, 0xFF}},
        {"write 4 from 0x8014", buildWriteMultipleFrame(1, 0x8014, words, 4),
         {0x01, 0x10, 0x80, 0x14, 0x00, 0x04, 0x08, 0x01, 0x02, 0x83, 0x04, 0x05, 0x06, 0x07, 0x08}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // The head leaves out the two CRC bytes. A wrong size must stop the test here, since
        // std::equal below reads head.size() bytes from the frame.
        ASSERT_EQ(r.frame.size(), r.head.size() + 2);
        EXPECT_TRUE(std::equal(r.head.begin(), r.head.end(), r.frame.begin()));
        EXPECT_EQ(modbusCrc(r.frame.data(), r.frame.size()), 0); // checked by an independent CRC
    }
}

TEST(RequestFrames, LogLineIsTwoHexDigitsAndABlankPerByte)
{
    const Frame frame = buildWriteSingleFrame(1, 0x800C, 64);
    const QString line = frameLogLine(frame);
    // Eight bytes at three characters each, the blank after the last one included.
    EXPECT_EQ(line.size(), 24);
    EXPECT_TRUE(line.startsWith(QStringLiteral("01 06 80 0C 00 40 ")));
    const uint16_t crc = modbusCrc(frame.data(), 6);
    // The six bytes before the CRC take 6 * 3 = 18 characters. QString::arg writes hex digits in
    // lower case, hence toUpper.
    EXPECT_EQ(line.mid(18), QStringLiteral("%1 %2 ")
                                .arg(crc & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg(crc >> 8, 2, 16, QLatin1Char('0'))
                                .toUpper());
}

} // namespace
