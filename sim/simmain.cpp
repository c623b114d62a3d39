// bldc-drive-sim: a simulated brushless DC drive on a pseudo-terminal.
#include "ptyserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void usage(FILE *out)
{
    std::fputs(
        "usage: bldc-drive-sim [options]\n"
        "Serves a simulated drive (Modbus RTU slave, registers 0x8000..0x801F) on a\n"
        "pseudo-terminal and prints the device path to open as its first line.\n"
        "  --link PATH            also make PATH a symlink to the device (removed on exit)\n"
        "  --address N            slave address, 1..247 (default 1)\n"
        "  --baud B               pace replies at B baud, 10 bits a byte (default: unpaced)\n"
        "  --drop-every N         leave every Nth reply out\n"
        "  --corrupt-crc-every N  spoil the CRC of every Nth reply\n"
        "  --exception-every N    answer every Nth request with an exception reply\n"
        "  --byte-gap-ms MS       pause MS milliseconds between the bytes of a reply\n"
        "  --delay-ms MS          turnaround: MS milliseconds from the end of a request\n"
        "                         (on the line at the paced rate) to its reply\n"
        "  --seed N               seed of the measurement noise\n"
        "Ends cleanly on SIGINT and SIGTERM.\n",
        out);
}

bool parseInt(const char *text, int min, int max, int *value)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < min || v > max)
        return false;
    *value = int(v);
    return true;
}

void onSignal(int)
{
    PtyServer::requestStop();
}

} // namespace

int main(int argc, char **argv)
{
    SimOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bldc-drive-sim: %s needs a value\n", arg.c_str());
            usage(stderr);
            return 2;
        }
        const char *value = argv[++i];
        int seed = 0;
        bool ok = true;
        if (arg == "--link")
            options.link = value;
        else if (arg == "--address")
            ok = parseInt(value, 1, 247, &options.address);
        else if (arg == "--baud")
            ok = parseInt(value, 1, 4000000, &options.baud);
        else if (arg == "--drop-every")
            ok = parseInt(value, 1, 1 << 30, &options.dropEvery);
        else if (arg == "--corrupt-crc-every")
            ok = parseInt(value, 1, 1 << 30, &options.corruptCrcEvery);
        else if (arg == "--exception-every")
            ok = parseInt(value, 1, 1 << 30, &options.exceptionEvery);
        else if (arg == "--byte-gap-ms")
            ok = parseInt(value, 0, 60000, &options.byteGapMs);
        else if (arg == "--delay-ms")
            ok = parseInt(value, 0, 60000, &options.delayMs);
        else if (arg == "--seed")
            ok = parseInt(value, 0, 1 << 30, &seed), options.seed = unsigned(seed);
        else {
            std::fprintf(stderr, "bldc-drive-sim: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "bldc-drive-sim: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    PtyServer server(options);
    if (server.devicePath().empty()) {
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
        return 1;
    }
    std::printf("%s\n", server.devicePath().c_str());
    std::fflush(stdout);
    if (!server.error().empty())
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
    server.run();
    return 0;
}
