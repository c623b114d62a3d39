/*
 * Sends Modbus RTU frames to a simulated drive, alone or on a bus with others, and compares the
 * replies and register words with what a real line would show. The helpers build complete frames
 * with their checksum, and send() passes them to a DriveModel or a DriveBus alike. Register
 * address 0x8000 + k reaches word k, so a test writes by address and checks by word number. Every
 * test builds its own drives, so no state passes between them. The last test leaves frames aside
 * and feeds chosen times to the clock that drives a bus.
 */
#include "drivebus.h"
#include "driveclock.h"
#include "drivemodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Modbus RTU sends the checksum low byte first, unlike the register fields, which go high byte
// first.
Bytes withCrc(Bytes frame)
{
    const uint16_t crc = modbusCrc(frame.data(), frame.size());
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

// Function 3 request: the first register and the number of registers, eight bytes with the
// checksum.
Bytes readRegisters(uint8_t slave, uint16_t reg, uint16_t count)
{
    return withCrc({slave, 3, uint8_t(reg >> 8), uint8_t(reg), uint8_t(count >> 8), uint8_t(count)});
}

// Function 6 request. A drive answers it with the same bytes, so tests also use this function to
// build the expected reply.
Bytes writeRegister(uint8_t slave, uint16_t reg, uint16_t value)
{
    return withCrc({slave, 6, uint8_t(reg >> 8), uint8_t(reg), uint8_t(value >> 8), uint8_t(value)});
}

// Function 16 request. The byte count is a single byte, so the list may hold at most 127 values
// before 2 * n no longer fits.
Bytes writeRegisters(uint8_t slave, uint16_t reg, const std::vector<uint16_t> &values)
{
    const auto n = uint16_t(values.size());
    Bytes f{slave, 16, uint8_t(reg >> 8), uint8_t(reg), uint8_t(n >> 8), uint8_t(n), uint8_t(2 * n)};
    for (uint16_t v : values) {
        f.push_back(uint8_t(v >> 8));
        f.push_back(uint8_t(v));
    }
    return withCrc(f);
}

// Joins frames without a gap, so the receiver must find the boundaries by itself.
Bytes cat(std::initializer_list<Bytes> frames)
{
    Bytes all;
    for (const auto &f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

// A template because DriveModel and DriveBus offer the same receive(). If requestBytes is given,
// it is filled with the length of the request behind each reply.
template <typename Slave>
std::vector<Bytes> send(Slave &slave, const Bytes &bytes, std::vector<size_t> *requestBytes = nullptr)
{
    return slave.receive(bytes.data(), bytes.size(), requestBytes);
}

} // namespace

// A drive that will not keep a value acknowledges the write as any drive
// would; only the value itself stays as it was.
TEST(IgnoredRegister, WriteIsAcknowledgedButTheWordKeepsItsValue)
{
    struct Case {
        const char *name;
        int ignored;
        Bytes request;
    };
    // The ignored word is placed alone, in the middle and at the start of a write. The write from
    // 0x8005 covers words 5, 6 and 7: with word 6 ignored, 5 must still become 11 and 7 become 33.
    const Case cases[] = {
        {"single write to it", 2, writeRegister(1, 0x8002, 777)},
        {"multiple write across it", 6, writeRegisters(1, 0x8005, {11, 22, 33})},
        {"multiple write starting at it", 17, writeRegisters(1, 0x8011, {4000, 20})},
        {"broadcast multiple write across it", 6, writeRegisters(0, 0x8005, {11, 22, 33})},
        {"word given as the 0x8012 register", 18, writeRegister(1, 0x8012, 55)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The control drive gets the same request with nothing ignored, and so supplies both the
        // expected reply and the expected value of the other words.
        DriveModel control(1);
        DriveModel refusing(1);
        refusing.ignoreWrites(c.ignored);
        const auto before = refusing.registers();

        const auto expected = send(control, c.request);
        // Without a visible change in the control drive, the comparison below would hold even if
        // no write were carried out.
        ASSERT_NE(control.registers(), before) << "the request must write something";
        EXPECT_EQ(send(refusing, c.request), expected);
        // Address 0 is the broadcast, which is carried out but gets no reply.
        EXPECT_EQ(expected.size(), c.request[0] == 0 ? 0u : 1u);

        for (int k = 0; k < DriveModel::kRegisters; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(refusing.reg(k), k == c.ignored ? before[size_t(k)] : control.reg(k));
        }
        // The request counts as one write, however many words it covers and although one was not
        // kept.
        EXPECT_EQ(refusing.writeRequests(), 1);
    }
}

TEST(IgnoredRegister, StoreCommandToAnIgnoredWordZeroStoresNothing)
{
    DriveModel drive(1);
    drive.ignoreWrites(0);
    // Makes the working word differ from the stored one, so a store would show up as 1234 in the
    // EEPROM.
    send(drive, writeRegister(1, 0x8006, 1234));
    const auto replies = send(drive, writeRegister(1, 0x8000, 1));

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], writeRegister(1, 0x8000, 1)); // the usual echo
    EXPECT_EQ(drive.eepromStores(), 0);
    // Still the default of 300.
    EXPECT_EQ(drive.eeprom()[6], 300);
}

TEST(Variant, SetsTheHighByteOfWordZeroAndSurvivesAStore)
{
    DriveModel drive(1);
    ASSERT_EQ(drive.reg(0) >> 8, 1) << "a drive starts as variant 1";
    drive.setVariant(0xA7);
    EXPECT_EQ(drive.reg(0), 0xA700);
    EXPECT_EQ(drive.eeprom()[0], 0xA700) << "the variant is the drive's from the start";
    // Writing 1 to word 0 is the store command. Afterwards the word reads 0xA700 again: the 1 does
    // not stay in the low byte, and the high byte of the command does not overwrite the variant.
    send(drive, writeRegister(1, 0x8000, 1));
    EXPECT_EQ(drive.eepromStores(), 1);
    EXPECT_EQ(drive.reg(0), 0xA700);
    EXPECT_EQ(drive.eeprom()[0], 0xA700);
}

// Drives at 1 and 5 on one line: a request reaches its drive alone.
TEST(DriveBus, RequestIsAnsweredOnceAndChangesOnlyItsDrive)
{
    struct Case {
        const char *name;
        Bytes request;
        std::vector<uint8_t> answeredBy;
        std::vector<uint8_t> changed;
    };
    // 1234 differs from the default of word 6, so a write that got through is visible. The
    // broadcast changes both drives and is answered by neither.
    const Case cases[] = {
        {"single write to 5", writeRegister(5, 0x8006, 1234), {5}, {5}},
        {"multiple write to 1", writeRegisters(1, 0x8006, {1234, 99}), {1}, {1}},
        {"read from 5", readRegisters(5, 0x8000, 32), {5}, {}},
        {"write to 3, where there is no drive", writeRegister(3, 0x8006, 1234), {}, {}},
        {"broadcast write", writeRegister(0, 0x8006, 1234), {}, {1, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriveBus bus({1, 5}, 1);
        const auto before1 = bus.drive(1)->registers();
        const auto before5 = bus.drive(5)->registers();

        const auto replies = send(bus, c.request);

        std::vector<uint8_t> answeredBy;
        // The first byte of a reply is the address of the drive that sent it.
        for (const auto &r : replies)
            answeredBy.push_back(r[0]);
        EXPECT_EQ(answeredBy, c.answeredBy);
        for (uint8_t a : {1, 5}) {
            const bool changed = std::find(c.changed.begin(), c.changed.end(), a) != c.changed.end();
            const auto &before = a == 1 ? before1 : before5;
            EXPECT_EQ(bus.drive(a)->reg(6), changed ? 1234 : before[6]) << "drive " << int(a);
            if (!changed) {
                // Comparing the whole block catches a stray write to another word, which the check
                // of word 6 would miss.
                EXPECT_EQ(bus.drive(a)->registers(), before) << "drive " << int(a);
            }
        }
    }
}

TEST(DriveBus, RepliesFollowTheOrderOfTheRequestsAndEachDriveItsOwnRegisters)
{
    DriveBus bus({1, 5}, 1);
    // A function code the drive does not support; the reply must repeat it with the top bit set,
    // 0x2B | 0x80 = 0xAB, followed by the error code.
    const Bytes unknown = withCrc({5, 0x2B, 0x0E, 0x01, 0x00});
    std::vector<size_t> requestBytes;
    const auto replies = send(bus, cat({writeRegister(5, 0x8006, 1234), readRegisters(1, 0x8006, 1), unknown}),
                              &requestBytes);

    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], writeRegister(5, 0x8006, 1234));
    EXPECT_EQ(replies[1], withCrc({1, 3, 2, 300 >> 8, 300 & 0xFF})); // drive 1's own default
    EXPECT_EQ(replies[2], withCrc({5, 0x2B | 0x80, DriveModel::kIllegalFunction}));
    // One length per reply: eight bytes for the write and the read, and 5 + 2 = 7 for the unknown
    // request.
    EXPECT_EQ(requestBytes, (std::vector<size_t>{8, 8, unknown.size()}));
    // No bytes may be left over as the start of a further frame.
    EXPECT_FALSE(bus.framePending());
}

TEST(DriveBus, EachDriveHasItsOwnNoiseAndAddressOneKeepsTheSeed)
{
    DriveBus bus({1, 2}, 7);
    // Same address and seed as the bus's first drive, to show that being on a bus does not alter
    // its noise.
    DriveModel alone(1, 7);
    std::vector<uint16_t> supply1, supply2, supplyAlone;
    for (int i = 0; i < 20; ++i) {
        // Both sides take the same steps, so their noise can be compared sample by sample.
        bus.advance(20);
        alone.advance(20);
        supply1.push_back(bus.drive(1)->reg(5));
        supply2.push_back(bus.drive(2)->reg(5));
        supplyAlone.push_back(alone.reg(5));
    }
    EXPECT_NE(supply1, supply2);
    EXPECT_EQ(supply1, supplyAlone);
}

TEST(DriveBus, DumpHasTwoLinesPerDriveInAddressOrder)
{
    // Addresses are given out of order on purpose; the dump must still begin with drive 1.
    DriveBus bus({5, 1}, 1);
    send(bus, cat({writeRegister(5, 0x8002, 65535), writeRegister(5, 0x8000, 1)}));
    // 65536 - 5 = 65531, the unsigned value expected in the dump.
    bus.drive(1)->setReg(29, uint16_t(-5)); // a negative current reads as a word

    const std::string dump = bus.dump();
    std::istringstream in(dump);
    std::string line;
    // An address with a colon, then exactly 32 words separated by single spaces.
    const std::regex words(R"(^(\d+):( \d+){32}$)");
    for (uint8_t address : {1, 5}) {
        SCOPED_TRACE(int(address));
        const DriveModel &drive = *bus.drive(address);
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_TRUE(std::regex_match(line, words)) << line;
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        EXPECT_EQ(label, std::to_string(address) + ":");
        for (int k = 0; k < DriveModel::kRegisters; ++k) {
            unsigned w = 0;
            fields >> w;
            EXPECT_EQ(w, drive.reg(k)) << "word " << k;
        }
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, std::to_string(address) + " eeprom-stores: " + std::to_string(drive.eepromStores()));
    }
    EXPECT_FALSE(std::getline(in, line)) << "left over: " << line;
    // Needs a check of its own, since getline() accepts a last line without a line end.
    EXPECT_EQ(dump.back(), '\n');
    EXPECT_EQ(bus.drive(5)->eepromStores(), 1);
    EXPECT_EQ(bus.drive(5)->reg(2), 65535);
    EXPECT_EQ(bus.drive(1)->reg(29), 65531);
}

// The servers keep drive time with a steady clock: whole milliseconds go to
// the drives, the rest of one is kept for the next wake.
TEST(DriveClock, AdvancesWholeMillisecondsAndCarriesTheRest)
{
    using namespace std::chrono_literals;
    using Clock = DriveClock::Clock;
    struct Wake {
        Clock::duration at; // since the start
        int referenceAfter; // VelFeed: 6667 a second on the default ramp
    };
    // At 2600us two whole milliseconds have passed: 2 * 6.667 gives 13. The 600us left over plus
    // the next 500us make a third, so 3100us gives 20; a clock that dropped the rest would still
    // show 13. A repeated time adds nothing.
    const Wake wakes[] = {{600us, 0}, {2600us, 13}, {3100us, 20}, {3900us, 20}, {3900us, 20}, {10ms, 67}};
    DriveBus bus({1}, 1);
    // A made-up origin: the test passes in times and does not wait, so the results do not depend
    // on the machine's speed.
    const Clock::time_point start{};
    DriveClock clock(start);
    for (const Wake &w : wakes) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(w.at).count());
        clock.catchUp(bus, start + w.at);
        EXPECT_EQ(bus.drive(1)->reg(8), w.referenceAfter);
    }
}
