/*
 * Checks how the simulator's command line becomes settings, and how those settings reach the
 * drives. Tables of argument lists go through parseSimOptions, which fills a SimOptions or gives a
 * result other than Run with an error text. Where drives matter, a DriveBus is built from the
 * parsed addresses and seed, and applyDriveOptions then puts the remaining settings on it before a
 * register is read. Each case starts with new options and a new bus, so nothing carries over from
 * one to the next.
 */
#include "drivebus.h"
#include "simoptions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

TEST(SimOptions, DriveLineSettingsAndThePaceTheyGiveReplies)
{
    // The three numbers and the parity are compared only when result is Run; in the refused rows
    // they are fillers.
    struct Row {
        const char *name;
        std::vector<const char *> args;
        ParseResult result;
        int driveBaud;
        char driveParity;
        int pacedBaud;
    };
    const Row rows[] = {
        {"nothing asked: any rate and parity, unpaced", {}, ParseResult::Run, 0, 0, 0},
        {"a rate alone is 8N1, paced at it", {"--drive-baud", "19200"}, ParseResult::Run, 19200, 'N', 19200},
        {"a rate without a B constant", {"--drive-baud", "56000", "--drive-parity", "E"}, ParseResult::Run, 56000, 'E', 56000},
        {"a parity alone: any rate", {"--drive-parity", "O"}, ParseResult::Run, 0, 'O', 0},
        {"--baud paces, whatever the drive's rate", {"--drive-baud", "9600", "--baud", "115200"}, ParseResult::Run, 9600, 'N', 115200},
        {"no rate of zero", {"--drive-baud", "0"}, ParseResult::BadValue, 0, 0, 0},
        {"no rate in words", {"--drive-baud", "fast"}, ParseResult::BadValue, 0, 0, 0},
        {"no rate with a unit", {"--drive-baud", "9600bd"}, ParseResult::BadValue, 0, 0, 0},
        {"no parity but N, E and O", {"--drive-parity", "M"}, ParseResult::BadValue, 0, 0, 0},
        {"no parity spelt out", {"--drive-parity", "even"}, ParseResult::BadValue, 0, 0, 0},
        {"no empty parity", {"--drive-parity", ""}, ParseResult::BadValue, 0, 0, 0},
        {"a parity needs its value", {"--drive-parity"}, ParseResult::Error, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The program's name takes the first place, as in a real argv, so the row's own arguments
        // start at index 1.
        std::vector<const char *> argv{"bldc-drive-sim"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        SimOptions options;
        std::string error;
        ASSERT_EQ(parseSimOptions(int(argv.size()), argv.data(), &options, &error), r.result);
        if (r.result != ParseResult::Run) {
            // The message must name the option at fault, which is the row's first argument:
            // "9600bd" has to be reported with "--drive-baud". The refused rows all have an
            // argument, so front() is valid here.
            EXPECT_NE(error.find(r.args.front()), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(options.driveBaud, r.driveBaud);
        EXPECT_EQ(options.driveParity, r.driveParity);
        // The pace follows the drive's rate unless --baud is given: 9600 with --baud 115200 paces
        // at 115200, while driveBaud stays 9600.
        EXPECT_EQ(options.pacedBaud(), r.pacedBaud);
    }
}

// --no-noise reaches every drive on the line; without it each is noisy.
TEST(SimOptions, NoNoiseQuietensEveryDrive)
{
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        // Two drives, so that a setting which reached just the first would show.
        std::vector<const char *> argv{"bldc-drive-sim", "--address", "1,5"};
        if (quiet)
            argv.push_back("--no-noise");
        SimOptions options;
        std::string error;
        ASSERT_EQ(parseSimOptions(int(argv.size()), argv.data(), &options, &error), ParseResult::Run);
        DriveBus bus(options.addresses, options.seed);
        applyDriveOptions(options, &bus);
        for (const DriveModel &drive : bus.drives()) {
            SCOPED_TRACE(int(drive.address()));
            std::vector<int> supply;
            for (int i = 0; i < 20; ++i) {
                bus.advance(5);
                supply.push_back(drive.reg(5)); // SupplyVoltage
            }
            const auto [low, high] = std::minmax_element(supply.begin(), supply.end());
            // Cuts both ways: a quiet drive must give 20 equal readings, a noisy one at least two
            // that differ.
            EXPECT_EQ(*low == *high, quiet);
        }
    }
}

// --register starts a drive with a value, even one a tool would refuse;
// --variant still has the high byte of 0x8000.
TEST(SimOptions, RegistersStartWithTheValuesGiven)
{
    struct Row {
        const char *name;
        std::vector<const char *> args;
        ParseResult result;
        int word;
        int at1; // the word on drive 1, and on drive 5
        int at5;
    };
    // Registers count from 0x8000, so 0x8002 is word 2, and 0x5DC is 1500; drive 1 keeps its 1000
    // there. The variant replaces only the high byte, on drive 1 alone: 0x0312 becomes 0x0412. The
    // refused rows lie just past a limit: 0x8020 would be word 32 of a block of 0 to 31, and 65536
    // needs a 17th bit.
    const Row rows[] = {
        {"every drive, by word index", {"--register", "16=7"}, ParseResult::Run, 16, 7, 7},
        {"one drive, by register in hex", {"--register", "5:0x8002=0x5DC"}, ParseResult::Run, 2, 1000, 1500},
        {"the variant over word 0's value", {"--register", "0=0x0312", "--variant", "1:4"}, ParseResult::Run, 0,
         0x0412, 0x0312},
        {"no value", {"--register", "16"}, ParseResult::BadValue, 0, 0, 0},
        {"no register beyond the block", {"--register", "0x8020=1"}, ParseResult::BadValue, 0, 0, 0},
        {"no value beyond a word", {"--register", "16=65536"}, ParseResult::BadValue, 0, 0, 0},
        {"no drive that is not served", {"--register", "9:16=1"}, ParseResult::BadValue, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<const char *> argv{"bldc-drive-sim", "--address", "1,5"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        SimOptions options;
        std::string error;
        ASSERT_EQ(parseSimOptions(int(argv.size()), argv.data(), &options, &error), r.result) << error;
        if (r.result != ParseResult::Run)
            continue;
        DriveBus bus(options.addresses, options.seed);
        applyDriveOptions(options, &bus);
        // The drives stand in the order of --address: index 0 is drive 1, index 1 is drive 5.
        EXPECT_EQ(bus.drives().at(0).reg(r.word), r.at1);
        EXPECT_EQ(bus.drives().at(1).reg(r.word), r.at5);
    }
}

} // namespace
