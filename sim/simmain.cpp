// bldc-drive-sim: simulated brushless DC drives on a pseudo-terminal, or
// behind a Modbus TCP gateway.
#include "ptyserver.h"
#include "tcpserver.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// The handler cannot tell which server is running, so it asks both. run() then returns and the
// destructors can clean up, such as removing the --link symlink.
void onSignal(int)
{
    PtyServer::requestStop();
    TcpServer::requestStop();
}

int serveTcp(const SimOptions &options)
{
    TcpServer server(options);
    // Port 0 counts as failure, so with --tcp 0 the server has to report the free port it got.
    if (server.port() == 0) {
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
        return 1;
    }
    if (!server.dumpState()) {
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
        return 1;
    }
    std::printf("modbus-tcp://127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    server.run();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    SimOptions options;
    std::string error;
    switch (parseSimOptions(argc, argv, &options, &error)) {
    case ParseResult::Help:
        printUsage(stdout);
        return 0;
    case ParseResult::Error:
        std::fprintf(stderr, "bldc-drive-sim: %s\n", error.c_str());
        printUsage(stderr);
        return 2;
    case ParseResult::BadValue:
        std::fprintf(stderr, "bldc-drive-sim: %s\n", error.c_str());
        return 2;
    case ParseResult::Run:
        break;
    }

    struct sigaction sa {};
    // The struct is zeroed, so SA_RESTART is off.
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a closed pipe or socket then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (options.tcpPort >= 0)
        return serveTcp(options);

    PtyServer server(options);
    if (server.devicePath().empty() || server.linkFailed()) {
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
        return 1;
    }
    // An error beside a usable device path and no failed link is only a warning.
    if (!server.error().empty())
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
    // The file is there, with the drives as they start, once the path is out.
    if (!server.dumpState()) {
        std::fprintf(stderr, "bldc-drive-sim: %s\n", server.error().c_str());
        return 1;
    }
    std::printf("%s\n", server.devicePath().c_str());
    // Into a pipe stdout is fully buffered: unflushed, the path would stay there while run()
    // serves.
    std::fflush(stdout);
    server.run();
    return 0;
}
