#include "rawline.h"
#include "simprocess.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Frames worked out by hand (CRC-16/MODBUS), not by our code.
const Bytes kWriteVp1111 = {0x01, 0x06, 0x80, 0x06, 0x04, 0x57, 0x03, 0x35};
const Bytes kReadVp = {0x01, 0x03, 0x80, 0x06, 0x00, 0x01, 0x4d, 0xcb};
const Bytes kVpIs300 = {0x01, 0x03, 0x02, 0x01, 0x2c, 0xb8, 0x09};

// Reads until count bytes came or the simulator stayed silent for long.
Bytes readBytes(int fd, size_t count)
{
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0)
            continue;
        uint8_t buffer[64];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

bool send(int fd, const Bytes &frame)
{
    return ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size());
}

// With --echo the adapter hands every request back as the simulator takes
// it: once the echo is in, the drive has judged the request, and a reply to
// it would come before the echo of the next.
TEST(DriveLineSettings, ADriveAnswersOnlyAtItsOwnRateAndParity)
{
    struct Line {
        int baud;
        char parity;
    };
    struct Row {
        const char *name;
        QStringList drive;
        Line noise; // the write sent here is neither answered nor carried out
        Line heard;
    };
    const Row rows[] = {
        {"8E1 at 19200: a master at 9600", {"--drive-baud", "19200", "--drive-parity", "E"}, {9600, 'E'}, {19200, 'E'}},
        {"8E1 at 19200: a master at odd parity", {"--drive-baud", "19200", "--drive-parity", "E"}, {19200, 'O'}, {19200, 'E'}},
        {"8O1 at 19200: a master at even parity", {"--drive-baud", "19200", "--drive-parity", "O"}, {19200, 'E'}, {19200, 'O'}},
        {"8O1 at 19200: a master at no parity", {"--drive-baud", "19200", "--drive-parity", "O"}, {19200, 'N'}, {19200, 'O'}},
        {"56000, a rate without a B constant", {"--drive-baud", "56000"}, {38400, 'N'}, {56000, 'N'}},
        {"9600: a master at 56000", {"--drive-baud", "9600"}, {56000, 'N'}, {9600, 'N'}},
        {"odd parity alone: any rate", {"--drive-parity", "O"}, {115200, 'N'}, {1200, 'O'}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SimProcess sim(r.drive + QStringList{"--echo"});
        ASSERT_FALSE(sim.device().isEmpty());
        const int fd = ::open(sim.device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);

        ASSERT_TRUE(setRawLine(fd, r.noise.baud, r.noise.parity));
        ASSERT_TRUE(send(fd, kWriteVp1111));
        EXPECT_EQ(readBytes(fd, kWriteVp1111.size()), kWriteVp1111); // the echo

        ASSERT_TRUE(setRawLine(fd, r.heard.baud, r.heard.parity));
        ASSERT_TRUE(send(fd, kReadVp));
        Bytes expected = kReadVp;
        expected.insert(expected.end(), kVpIs300.begin(), kVpIs300.end());
        EXPECT_EQ(readBytes(fd, expected.size()), expected);
        ::close(fd);
    }
}

} // namespace
