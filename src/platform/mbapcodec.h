#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// RTU frames to and from Modbus TCP, for a gateway in front of RTU drives,
// as plain functions on bytes. A request [address, PDU, CRC] goes out as the
// MBAP header (transaction, protocol 0, length, unit = address) and the PDU;
// a reply, reassembled from any split of the stream, comes back as
// [unit, PDU, CRC], so that the link above sees the line as it would be.
class MbapCodec {
public:
    static constexpr int kHeaderBytes = 7; // with the unit
    static constexpr uint8_t kGatewayPathUnavailable = 0x0A;
    static constexpr uint8_t kGatewayTargetFailed = 0x0B;

    // The request under the next transaction id; empty, and nothing used up,
    // for a frame too short to carry a PDU or whose CRC is wrong (a drive on
    // the line would ignore it too).
    QByteArray encode(const uint8_t *rtu, int length);
    // Bytes from the stream: the RTU frames of the replies they complete.
    // A reply is kept when it answers an attempt of the request last sent:
    // sent again byte for byte (a retry), each attempt has its own id, and
    // the first attempt's answer arriving late is the request's answer.
    // A reply to anything else, or of a protocol other than Modbus, is
    // dropped. A gateway's own exception (no path, or no answer from the
    // drive) is passed on for the link to tell apart from the drive's.
    std::vector<QByteArray> feed(const uint8_t *bytes, int length);
    // A new connection: nothing buffered, no transaction outstanding.
    void reset();

    uint16_t lastTransaction() const { return m_transaction; }
    bool pending() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
    uint16_t m_transaction = 0;
    bool m_sent = false;
    QByteArray m_lastRequest;         // the RTU frame last sent
    std::vector<uint16_t> m_attempts; // its attempts' ids still unanswered
    static constexpr size_t kKeptAttempts = 8;
};
