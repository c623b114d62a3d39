/*
 * Fixes the order in which a scan for a drive tries line settings and addresses, and the time
 * estimated for what is left of it. The settings and address in use go first, so that a drive that
 * is already set up is found at once. It also checks which port names leave baud rate and parity
 * to a server, where they cannot be varied from here.
 */
#include "scanplan.h"

#include <gtest/gtest.h>

namespace {

using P = Comm::Parity;
using Line = ScanPlan::Line;

TEST(ScanPlan, TheSettingsInUseFirstThenTheLikeliestRatesEachWithEveryParity)
{
    struct Row {
        const char *name;
        std::vector<int32_t> bauds;
        std::vector<P> parities;
        Line current;
        std::vector<Line> lines;
    };
    // In the first row 19200 even leads because it is in use, and is then left out of its usual
    // place, so 19200 appears there with no parity only. The other rates follow by likelihood, not
    // in the order asked: 9600, 19200, 115200, 1200.
    const Row rows[] = {
        {"in use among those asked", {1200, 9600, 19200, 115200}, {P::None, P::Even}, {19200, P::Even},
         {{19200, P::Even}, {9600, P::None}, {9600, P::Even}, {19200, P::None}, {115200, P::None},
          {115200, P::Even}, {1200, P::None}, {1200, P::Even}}},
        {"in use not asked for: not tried", {115200, 9600}, {P::Even}, {4800, P::None},
         {{9600, P::Even}, {115200, P::Even}}},
        {"nothing asked: the settings in use only", {}, {}, {38400, P::Odd}, {{38400, P::Odd}}},
        {"a rate no drive is known for comes last", {250000, 57600}, {P::None}, {9600, P::None},
         {{57600, P::None}, {250000, P::None}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const ScanPlan plan(r.bauds, r.parities, {1}, {r.current, 1});
        EXPECT_EQ(plan.lines(), r.lines);
    }
}

TEST(ScanPlan, TheAddressInUseFirstThenTheOthersOnceEachInOrder)
{
    // The address 3 is given twice but tried once, and 7 is in use, which leaves 7, 1, 3, 9. Four
    // addresses at two lines make eight tries.
    const ScanPlan plan({9600, 19200}, {P::None}, {9, 3, 7, 3, 1}, {{9600, P::None}, 7});
    EXPECT_EQ(plan.addresses(), (std::vector<uint8_t>{7, 1, 3, 9}));
    ASSERT_EQ(plan.size(), 8u);
    // Every address at a line before the next line.
    EXPECT_EQ(plan.at(3).line, (Line{9600, P::None}));
    // Tries 0 to 3 are the four addresses at 9600, and try 4 starts again with 7 at 19200.
    EXPECT_EQ(plan.at(3).address, 9);
    EXPECT_EQ(plan.at(4).line, (Line{19200, P::None}));
    EXPECT_EQ(plan.at(4).address, 7);
    // What is left, each try waiting as long as its line asks.
    const auto wait = [](const Line &l) { return int64_t(l.baud == 9600 ? 10 : 1); };
    // The try at the given index counts as still to come: from 6 there remain tries 6 and 7, both
    // at 19200, at 1 each.
    EXPECT_EQ(plan.remainingUs(0, wait), 4 * 10 + 4 * 1);
    EXPECT_EQ(plan.remainingUs(6, wait), 2);
}

TEST(ScanPlan, OnlyARawTcpPortOrAGatewayLeavesTheLineToTheServer)
{
    // Case and surrounding spaces do not matter, but the scheme must stand at the front: "://"
    // inside a device path does not count. RFC 2217 carries line settings over the network, so
    // such a port can be scanned like a local one.
    const struct {
        const char *port;
        bool serverLine;
    } rows[] = {
        {"tcp://cabinet:4001", true},
        {"TCP://cabinet:4001", true},
        {" modbus-tcp://gateway ", true},
        {"modbus-tcp://[::1]:1502", true},
        {"tcp://cabinet", true}, // malformed, still a server's line: opening says what is wrong
        {"rfc2217://cabinet:4001", false},
        {"/dev/ttyUSB0", false},
        {"COM3", false},
        {"/dev/serial/by-id/usb-x://y", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(lineSetByServer(QString::fromLatin1(r.port)), r.serverLine) << r.port;
}

} // namespace
