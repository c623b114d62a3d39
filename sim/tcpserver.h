#pragma once

#include "drivebus.h"
#include "simoptions.h"

#include <string>
#include <vector>

// Serves the drives of a DriveBus as a Modbus TCP gateway in front of
// them would: MBAP requests on 127.0.0.1, each unit id the address of a
// drive; a unit without a drive gets exception 0x0B (the target did not
// respond), as from a real gateway.
class TcpServer {
public:
    explicit TcpServer(const SimOptions &options);
    ~TcpServer();

    // The port listened on (the one the system chose for port 0), or 0
    // when listening failed (error() says why).
    int port() const { return m_port; }
    const std::string &error() const { return m_error; }
    // Serves until stop() is requested (from a signal handler).
    void run();
    static void requestStop();
    bool dumpState();

private:
    struct Client {
        int fd = -1;
        std::vector<uint8_t> buffer;
    };

    // Whole requests out of a client's bytes; false when the stream makes
    // no sense and the connection should go.
    bool serve(Client &client);
    std::vector<uint8_t> answer(const std::vector<uint8_t> &adu);

    SimOptions m_options;
    DriveBus m_bus;
    int m_listen = -1;
    int m_port = 0;
    std::vector<Client> m_clients;
    std::string m_error;
    int m_replies = 0;
    bool m_dumpFailed = false;
};
