#include "mbapcodec.h"

#include "modbuscrc.h"

#include <algorithm>

namespace {

// The largest MBAP length field: the unit and a PDU of 253 bytes.
constexpr int kMaxLengthField = 254;

uint16_t word(const QByteArray &bytes, int at)
{
    return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

} // namespace

QByteArray MbapCodec::encode(const uint8_t *rtu, int length)
{
    // Address, function, CRC at least; a whole frame's CRC comes out 0.
    if (length < 4 || length - 3 > kMaxLengthField - 1 || ModbusCrc16(rtu, uint16_t(length)) != 0)
        return {};
    ++m_transaction;
    m_sent = true;
    const QByteArray request(reinterpret_cast<const char *>(rtu), length);
    if (request != m_lastRequest) {
        m_lastRequest = request;
        m_attempts.clear();
    } else if (m_attempts.size() >= kKeptAttempts) {
        m_attempts.erase(m_attempts.begin());
    }
    m_attempts.push_back(m_transaction);
    const int pduBytes = length - 3;
    const uint16_t lengthField = uint16_t(pduBytes + 1);
    QByteArray out;
    out.reserve(kHeaderBytes + pduBytes);
    out.append(char(m_transaction >> 8)).append(char(m_transaction & 0xFF));
    out.append(char(0)).append(char(0)); // protocol: Modbus
    out.append(char(lengthField >> 8)).append(char(lengthField & 0xFF));
    out.append(char(rtu[0]));
    out.append(reinterpret_cast<const char *>(rtu + 1), pduBytes);
    return out;
}

std::vector<QByteArray> MbapCodec::feed(const uint8_t *bytes, int length)
{
    std::vector<QByteArray> frames;
    if (!m_sent)
        return frames; // before any request: a banner, no reply to keep
    m_buffer.append(reinterpret_cast<const char *>(bytes), length);
    while (m_buffer.size() >= kHeaderBytes) {
        const uint16_t lengthField = word(m_buffer, 4);
        if (lengthField < 2 || lengthField > kMaxLengthField) {
            // No frame boundary can be found again in a stream without
            // one: everything buffered goes.
            m_buffer.clear();
            break;
        }
        const int total = 6 + lengthField;
        if (m_buffer.size() < total)
            break;
        const QByteArray adu = m_buffer.left(total);
        m_buffer.remove(0, total);
        const auto attempt = std::find(m_attempts.begin(), m_attempts.end(), word(adu, 0));
        if (attempt == m_attempts.end() || word(adu, 2) != 0)
            continue;
        // One answer per request: the other attempts' answers are late.
        m_attempts.clear();
        const QByteArray pdu = adu.mid(kHeaderBytes);
        QByteArray rtu;
        rtu.reserve(pdu.size() + 3);
        rtu.append(adu[6]).append(pdu);
        const uint16_t crc = ModbusCrc16(reinterpret_cast<const uint8_t *>(rtu.constData()), uint16_t(rtu.size()));
        rtu.append(char(crc & 0xFF)).append(char(crc >> 8)); // low byte first
        frames.push_back(rtu);
    }
    return frames;
}

void MbapCodec::reset()
{
    m_buffer.clear();
    m_sent = false;
    m_lastRequest.clear();
    m_attempts.clear();
}
