#pragma once

#include "apperror.h"
#include "comm.h"

#include <QStringList>
#include <cerrno>
#include "drivemodel.h"
#include "manualclock.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

// An in-memory serial port. What is written is recorded and, when a drive
// model is attached, answered; the answers wait until the test delivers
// them, in chunks of the test's choosing.
class MemoryComm : public Comm {
public:
    // devices: the names that open; empty: any name opens.
    explicit MemoryComm(DriveModel *drive = nullptr, const QStringList &devices = {})
        : m_devices(devices)
    {
        if (drive)
            m_drives.push_back(drive);
    }
    // Another drive on the same line: every drive hears every request and
    // answers those sent to its own address.
    void addDrive(DriveModel *drive) { m_drives.push_back(drive); }

    void setCommName(const QString &name) override { m_name = name; }
    QString commName() const override { return m_name; }
    void setBaudRate(int32_t baud) override { m_baud = baud; }
    int32_t baudRate() const override { return m_baud; }
    void startComm() override
    {
        if (!m_devices.isEmpty() && !m_devices.contains(m_name))
            throw ECommsError(QStringLiteral("Error opening serial port"), ENOENT);
        m_open = true;
    }
    void stopComm() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    bool writeCommData(const uint8_t *data, int length) override
    {
        if (!m_open || length <= 0)
            return false;
        written.emplace_back(data, data + length);
        if (echo) {
            const std::vector<uint8_t> copy(data, data + length);
            if (m_clock)
                schedule(copy, m_clock->nowUs());
            else
                m_incoming.insert(m_incoming.end(), copy.begin(), copy.end());
        }
        const Fault f = fault ? fault(written.back()) : Fault::None;
        for (DriveModel *drive : m_drives) {
            if (silent || f == Fault::Lost)
                break;
            for (auto reply : drive->receive(data, size_t(length))) {
                if (f == Fault::BadCrc)
                    reply.back() ^= 0x5A;
                if (f == Fault::Exception)
                    reply = exceptionReply(reply);
                if (f == Fault::Unanswered)
                    continue;
                for (int copy = 0; copy < (f == Fault::Twice ? 2 : 1); ++copy) {
                    if (m_clock)
                        schedule(reply, m_clock->nowUs() + length * m_charUs + m_turnaroundUs);
                    else
                        m_incoming.insert(m_incoming.end(), reply.begin(), reply.end());
                }
            }
        }
        return true;
    }

    // Paces the drive's answers as a half-duplex line at baud would: a reply
    // starts no earlier than the request's own line time plus turnaroundUs
    // after the request was written, and not before the reply ahead of it
    // has ended; its bytes come one character time (10 bits) apart.
    void pace(ManualClock &clock, int baud, int64_t turnaroundUs)
    {
        m_clock = &clock;
        m_baud = baud;
        m_charUs = 10'000'000 / baud;
        m_turnaroundUs = turnaroundUs;
    }
    int64_t charUs() const { return m_charUs; }
    // Lets us microseconds of line time pass, each paced byte delivered as a
    // chunk of its own at its time, timers ringing in between.
    void runFor(int64_t us)
    {
        const int64_t end = m_clock->nowUs() + us;
        while (!m_timed.empty() && m_timed.front().dueUs <= end) {
            m_clock->advanceUs(std::max<int64_t>(0, m_timed.front().dueUs - m_clock->nowUs()));
            const uint8_t byte = m_timed.front().byte;
            m_timed.pop_front();
            Comm::deliver(&byte, 1);
        }
        m_clock->advanceUs(std::max<int64_t>(0, end - m_clock->nowUs()));
    }
    bool lineBusy() const { return !m_timed.empty(); }

    // Hands the bytes waiting now to the receiver, chunk bytes at a time
    // (0: all at once). Answers to requests sent meanwhile wait for the next call.
    void deliver(int chunk = 0)
    {
        size_t left = m_incoming.size();
        while (left > 0) {
            const size_t n = chunk > 0 ? std::min(left, size_t(chunk)) : left;
            left -= n;
            std::vector<uint8_t> bytes(m_incoming.begin(), m_incoming.begin() + long(n));
            m_incoming.erase(m_incoming.begin(), m_incoming.begin() + long(n));
            Comm::deliver(bytes.data(), int(bytes.size()));
        }
    }
    // With pendingVisible, what waits counts as received by the system but
    // not yet delivered: the link may take it early (receivePending).
    bool receivePending() override
    {
        if (!pendingVisible || m_incoming.empty())
            return false;
        deliver();
        return true;
    }
    bool pendingVisible = false;
    // A network connection's own round trip; -1: a serial port.
    int64_t connectUs = -1;
    int64_t connectRoundTripUs() const override { return connectUs; }

    // Bytes as if they had come from the line.
    void inject(const std::vector<uint8_t> &bytes) { m_incoming.insert(m_incoming.end(), bytes.begin(), bytes.end()); }
    size_t waiting() const { return m_incoming.size(); }
    void dropWaiting() { m_incoming.clear(); }

    std::vector<std::vector<uint8_t>> written;
    bool silent = false; // the drive hears nothing and answers nothing
    // A half-duplex adapter that hands back every byte it sends, as it
    // sends it: before any answer, and with no drive at all.
    bool echo = false;

    // What goes wrong with one request, chosen by the test from its frame.
    enum class Fault {
        None,
        Lost,       // the drive never hears it
        Unanswered, // the drive takes it but its answer is lost
        BadCrc,     // the answer arrives with a spoilt CRC
        Exception,  // the drive refuses it (exception 0x04)
        Twice,      // the drive answers it twice
    };
    std::function<Fault(const std::vector<uint8_t> &request)> fault;

private:
    static std::vector<uint8_t> exceptionReply(const std::vector<uint8_t> &reply)
    {
        std::vector<uint8_t> e{reply[0], uint8_t(reply[1] | 0x80), 0x04};
        const uint16_t crc = modbusCrc(e.data(), e.size());
        e.push_back(uint8_t(crc));
        e.push_back(uint8_t(crc >> 8));
        return e;
    }
    // Bytes leaving one character time apart from startUs on, or once the
    // line is free.
    void schedule(const std::vector<uint8_t> &bytes, int64_t startUs)
    {
        int64_t t = std::max(startUs, m_timed.empty() ? 0 : m_timed.back().dueUs);
        for (uint8_t b : bytes) {
            t += m_charUs;
            m_timed.push_back({t, b});
        }
    }
    struct Timed {
        int64_t dueUs;
        uint8_t byte;
    };

    ManualClock *m_clock = nullptr;
    int64_t m_charUs = 0;
    int64_t m_turnaroundUs = 0;
    std::deque<Timed> m_timed;
    std::vector<DriveModel *> m_drives;
    QStringList m_devices;
    std::deque<uint8_t> m_incoming;
    QString m_name;
    int32_t m_baud = 9600;
    bool m_open = false;
};
