/*
 * Runs simulated drives behind a single-threaded poll loop and answers Modbus TCP clients for
 * them. On each wake run() first brings the drives up to the present, then reads the ready
 * clients, and only then accepts a new one. serve() cuts whole requests out of a client's buffer,
 * and answer() turns each into an RTU frame, offers it to the drives and wraps the result as a TCP
 * reply. The registers go to the dump file after requests that wrote, and once more as the loop
 * ends.
 */
#include "tcpserver.h"

#include "driveclock.h"
#include "replacefile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One flag for the whole process, of a type a signal handler may set. Nothing here clears it, so a
// run() begun after a stop skips its loop.
volatile std::sig_atomic_t g_stop = 0;

constexpr int kTickMs = 20;         // longest sleep; the drives catch up on every wake
constexpr size_t kMaxClients = 8;   // more wait in the listen queue
constexpr uint8_t kTargetFailed = 0x0B;

// High byte first, as Modbus sends it: 0x01 0x02 gives 258. The caller sees to it that at + 1 is
// inside b.
uint16_t word(const std::vector<uint8_t> &b, size_t at)
{
    return uint16_t(b[at] << 8 | b[at + 1]);
}

} // namespace

void TcpServer::requestStop()
{
    g_stop = 1;
}

TcpServer::TcpServer(const SimOptions &options) : m_options(options), m_bus(options.addresses, options.seed)
{
    applyDriveOptions(m_options, &m_bus);
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        m_error = std::string("cannot make a socket: ") + std::strerror(errno);
        return;
    }
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(options.tcpPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // this machine only
    socklen_t length = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        m_error = "cannot listen on 127.0.0.1:" + std::to_string(options.tcpPort) + ": " + std::strerror(errno);
        return;
    }
    m_port = ntohs(addr.sin_port);
}

TcpServer::~TcpServer()
{
    for (const Client &c : m_clients)
        ::close(c.fd);
    if (m_listen >= 0)
        ::close(m_listen);
}

bool TcpServer::dumpState()
{
    if (m_options.dumpPath.empty())
        return true;
    return replaceFile(m_options.dumpPath, m_bus.dump(), &m_error);
}

std::vector<uint8_t> TcpServer::answer(const std::vector<uint8_t> &adu)
{
    // The request as it would go on the RS-485 line behind a gateway.
    std::vector<uint8_t> rtu(adu.begin() + 6, adu.end());
    // rtu is the unit id and the PDU, without the six header bytes before them. The CRC goes on
    // low byte first, as RTU has it.
    const uint16_t crc = modbusCrc(rtu.data(), rtu.size());
    rtu.push_back(uint8_t(crc));
    rtu.push_back(uint8_t(crc >> 8));
    const uint8_t unit = adu[6];
    std::vector<uint8_t> pdu;
    // Each drive is offered the frame, so a broadcast reaches them all. A reply loses its address
    // in front and its two CRC bytes behind.
    for (auto &drive : m_bus.drives()) {
        const auto reply = drive.answer(rtu);
        if (!reply.empty())
            pdu.assign(reply.begin() + 1, reply.end() - 2);
    }
    if (unit == 0)
        return {}; // a broadcast is carried out and not answered
    if (pdu.empty()) {
        pdu = {uint8_t(adu[7] | 0x80), kTargetFailed};
    } else {
        // Counts the drives' answers over all clients: with dropEvery 3, the 3rd, 6th and 9th
        // become exception 0x0B, not silence. The drive has had the request by then. Where both
        // faults fall on one reply, dropEvery wins.
        ++m_replies;
        if (m_options.dropEvery > 0 && m_replies % m_options.dropEvery == 0)
            pdu = {uint8_t(adu[7] | 0x80), kTargetFailed};
        else if (m_options.exceptionEvery > 0 && m_replies % m_options.exceptionEvery == 0)
            pdu = {uint8_t(adu[7] | 0x80), 0x04};
    }
    // The length counts the unit id too: a two-byte exception gives 3, and 9 bytes in all.
    const uint16_t length = uint16_t(pdu.size() + 1);
    std::vector<uint8_t> out{adu[0], adu[1], 0, 0, uint8_t(length >> 8), uint8_t(length), unit};
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

bool TcpServer::serve(Client &client)
{
    auto &b = client.buffer;
    while (b.size() >= 8) {
        const uint16_t length = word(b, 4);
        // The length covers the unit id and the PDU: at least an id and a function code, at most 1
        // + 253 bytes. A register read has 6, so its total is 12.
        if (word(b, 2) != 0 || length < 2 || length > 254)
            return false; // no Modbus TCP
        const size_t total = 6 + size_t(length);
        if (b.size() < total)
            break;
        const std::vector<uint8_t> adu(b.begin(), b.begin() + long(total));
        b.erase(b.begin(), b.begin() + long(total));
        const int writesBefore = m_bus.writeRequests();
        const std::vector<uint8_t> reply = answer(adu);
        // MSG_NOSIGNAL makes a vanished client an error here instead of a SIGPIPE that would end
        // the program.
        if (!reply.empty() && ::send(client.fd, reply.data(), reply.size(), MSG_NOSIGNAL) != ssize_t(reply.size()))
            return false;
        if (m_bus.writeRequests() != writesBefore && !dumpState() && !m_dumpFailed) {
            m_dumpFailed = true; // say so once, not at every write
            std::fprintf(stderr, "bldc-drive-sim: %s\n", m_error.c_str());
        }
    }
    return true;
}

void TcpServer::run()
{
    using Clock = std::chrono::steady_clock;
    DriveClock driveClock(Clock::now());
    uint8_t buffer[512];
    while (!g_stop) {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const Client &c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), kTickMs);
        // A signal only cuts the wait short; the head of the loop then looks at g_stop.
        if (ready < 0 && errno != EINTR)
            break;
        // Before any request is answered, so that a read sees the motor now.
        driveClock.catchUp(m_bus, Clock::now());
        // Clients first: the indexes of fds follow m_clients as it was.
        for (size_t i = fds.size() - 1; i >= 1; --i) {
            // POLLHUP and POLLERR are reported unasked and count too: recv() then tells whether
            // bytes are left or the client is gone.
            if (!fds[i].revents)
                continue;
            Client &c = m_clients[i - 1];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            bool keep = n > 0 || (n < 0 && errno == EINTR);
            if (n > 0) {
                c.buffer.insert(c.buffer.end(), buffer, buffer + n);
                keep = serve(c);
            }
            if (!keep) {
                ::close(c.fd);
                // The loop runs from the last index down, so erasing moves only clients already
                // handled.
                m_clients.erase(m_clients.begin() + long(i - 1));
            }
        }
        if ((fds[0].revents & POLLIN) && m_clients.size() < kMaxClients) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                m_clients.push_back({fd, {}});
            }
        }
    }
    if (!dumpState())
        std::fprintf(stderr, "bldc-drive-sim: %s\n", m_error.c_str());
}
