#include "ptyserver.h"

#include "devicelink.h"
#include "driveclock.h"
#include "linesettings.h"
#include "replacefile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

using namespace std::chrono_literals;

constexpr auto kTick = 20ms;         // longest sleep; the drives catch up on every wake
constexpr auto kFrameGapFloor = 20ms; // silence that ends a partial request, at least

} // namespace

void PtyServer::requestStop()
{
    g_stop = 1;
}

PtyServer::PtyServer(const SimOptions &options)
    : m_options(options), m_bus(options.addresses, options.seed)
{
    applyDriveOptions(m_options, &m_bus);

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        m_error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return;
    }
    const char *name = ::ptsname(m_master);
    m_devicePath = name ? name : "";
    // Hold the slave open ourselves: without it the master reports a hang-up
    // whenever the tool has the port closed.
    m_slaveKeepAlive = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeepAlive >= 0) {
        termios raw{};
        if (::tcgetattr(m_slaveKeepAlive, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(m_slaveKeepAlive, TCSANOW, &raw);
        }
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (!m_options.link.empty()) {
        m_linked = makeDeviceLink(m_options.link, m_devicePath, &m_error);
        m_linkFailed = !m_linked;
    }
}

PtyServer::~PtyServer()
{
    if (m_linked)
        removeDeviceLink(m_options.link, m_devicePath);
    if (m_slaveKeepAlive >= 0)
        ::close(m_slaveKeepAlive);
    if (m_master >= 0)
        ::close(m_master);
}

PtyServer::Clock::duration PtyServer::charTime() const
{
    const int baud = m_options.pacedBaud();
    if (baud <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud));
}

bool PtyServer::lineMatchesDrive() const
{
    if (m_options.driveBaud == 0 && m_options.driveParity == 0)
        return true;
    LineSettings line;
    if (!readLineSettings(m_master, &line))
        return true; // the line cannot be judged: the drive hears it as before
    if (m_options.driveBaud > 0 && line.baud != m_options.driveBaud)
        return false;
    return m_options.driveParity == 0 || line.odd == (m_options.driveParity == 'O');
}

PtyServer::Clock::duration PtyServer::frameGap() const
{
    return std::max<Clock::duration>(charTime() * 7 / 2, kFrameGapFloor);
}

void PtyServer::onRequestBytes(const uint8_t *data, size_t length, Clock::time_point now)
{
    if (now - m_lastInput > frameGap())
        m_bus.resetFrame();
    m_lastInput = now;
    // A request is on the line from its first byte on; a pty hands it over
    // at once, so the drive waits out the rest of its line time itself.
    if (!m_bus.framePending())
        m_requestStart = now;
    // Ahead of the replies these bytes complete, and whether any drive
    // answers them or not.
    if (m_options.echo)
        queueEcho(data, length, now);
    // The settings are read as the bytes are taken, not as they were sent: a
    // pty keeps no settings per byte. A master changes them only between
    // requests, after its wait for a reply, so the two are the same.
    if (!lineMatchesDrive()) {
        // At another rate or parity the drive's UART hears noise, which also
        // spoils any request it was receiving.
        m_bus.resetFrame();
        m_requestStart = now;
        return;
    }
    std::vector<size_t> requestBytes;
    const int writesBefore = m_bus.writeRequests();
    auto replies = m_bus.receive(data, length, &requestBytes);
    for (size_t i = 0; i < replies.size(); ++i) {
        auto &reply = replies[i];
        const Clock::time_point requestEnd = m_requestStart + charTime() * long(requestBytes[i]);
        m_requestStart = requestEnd; // a request queued behind it starts there
        ++m_replies;
        if (m_options.dropEvery > 0 && m_replies % m_options.dropEvery == 0)
            continue;
        if (m_options.exceptionEvery > 0 && m_replies % m_options.exceptionEvery == 0) {
            reply = {reply[0], uint8_t(reply[1] | 0x80), 0x04};
            const uint16_t crc = modbusCrc(reply.data(), reply.size());
            reply.push_back(uint8_t(crc));
            reply.push_back(uint8_t(crc >> 8));
        }
        if (m_options.corruptCrcEvery > 0 && m_replies % m_options.corruptCrcEvery == 0)
            reply.back() ^= 0x5A;
        queueReply(std::move(reply), requestEnd);
    }
    if (!m_bus.framePending())
        m_requestStart = now;
    // After the replies are queued: their times are set, the file can wait.
    if (m_bus.writeRequests() != writesBefore && !dumpState() && !m_dumpFailed) {
        m_dumpFailed = true; // say so once, not at every write
        std::fprintf(stderr, "bldc-drive-sim: %s\n", m_error.c_str());
    }
}

bool PtyServer::dumpState()
{
    if (m_options.dumpPath.empty())
        return true;
    return replaceFile(m_options.dumpPath, m_bus.dump(), &m_error);
}

void PtyServer::queueReply(std::vector<uint8_t> reply, Clock::time_point requestEnd)
{
    // Half duplex: a reply starts after its request and its turnaround, and
    // not before the reply ahead of it has left the line.
    Clock::time_point t = requestEnd + std::chrono::milliseconds(m_options.delayMs);
    if (!m_out.empty())
        t = std::max(t, m_out.back().due);
    for (size_t i = 0; i < reply.size(); ++i) {
        if (i > 0)
            t += std::chrono::milliseconds(m_options.byteGapMs);
        if (m_options.splitAt > 0 && i == size_t(m_options.splitAt))
            t += std::chrono::milliseconds(m_options.splitMs);
        t += charTime();
        m_out.push_back({handedOver(t), reply[i]});
    }
}

PtyServer::Clock::time_point PtyServer::handedOver(Clock::time_point due) const
{
    // An adapter that hands bytes over in bursts: at the next tick of its timer.
    if (m_options.burstMs <= 0)
        return due;
    const auto period = std::chrono::milliseconds(m_options.burstMs);
    const auto since = due.time_since_epoch();
    return Clock::time_point((since + period - Clock::duration(1)) / period * period);
}

void PtyServer::queueEcho(const uint8_t *data, size_t length, Clock::time_point now)
{
    // The adapter hears its own bytes as it sends them: one character time
    // apart at the paced rate, after anything already on its way.
    Clock::time_point t = now;
    if (!m_out.empty())
        t = std::max(t, m_out.back().due);
    for (size_t i = 0; i < length; ++i) {
        t += charTime();
        m_out.push_back({t, data[i]});
    }
}

void PtyServer::flushDue(Clock::time_point now)
{
    std::vector<uint8_t> bytes;
    while (!m_out.empty() && m_out.front().due <= now) {
        bytes.push_back(m_out.front().byte);
        m_out.pop_front();
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // the line is full or gone: the bytes are lost, as on a wire
        }
    }
}

void PtyServer::run()
{
    // Byte times at 115200 baud are 87 us: wake-ups must not be rounded to
    // the default 50 us slack, let alone to milliseconds.
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    DriveClock driveClock(Clock::now());
    uint8_t buffer[512];
    while (!g_stop) {
        const auto now = Clock::now();
        Clock::duration wait = kTick;
        if (!m_out.empty())
            wait = std::clamp<Clock::duration>(m_out.front().due - now, Clock::duration::zero(), kTick);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        pollfd pfd{m_master, POLLIN, 0};
        const int ready = ::ppoll(&pfd, 1, &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        const auto after = Clock::now();
        // Before a request is answered: samples read back to back see the
        // motor move between them.
        driveClock.catchUp(m_bus, after);
        if (ready > 0 && (pfd.revents & POLLIN)) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                onRequestBytes(buffer, size_t(n), after);
        }
        flushDue(after);
    }
    if (!dumpState())
        std::fprintf(stderr, "bldc-drive-sim: %s\n", m_error.c_str());
}
