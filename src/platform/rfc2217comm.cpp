#include "rfc2217comm.h"

#include <cerrno>

void Rfc2217Comm::afterConnect()
{
    sendRaw(m_codec.openingRequests());
    // A server without serial port control refuses it; its line then keeps
    // its own settings, and frames still pass.
    waitFor([this] { return m_codec.comPort() != TelnetCodec::ComPort::Unanswered; }, connectTimeoutMs());
    if (connected() && !m_codec.heardTelnet()) {
        // A raw port took the requests as line bytes; no frame follows them.
        const QString hostPort = address().hostPort();
        throw ECommsError(QStringLiteral("%1 is not an RFC 2217 port").arg(hostPort), EPROTO,
                          QStringLiteral("no Telnet answer within %1 s: not an RFC 2217 port (a raw TCP port "
                                         "opens as tcp://%2)")
                              .arg(connectTimeoutMs() / 1000.0)
                              .arg(hostPort));
    }
    if (m_codec.comPort() != TelnetCodec::ComPort::Accepted)
        return;
    const TelnetCodec::Parity p = parity() == Parity::Even  ? TelnetCodec::Parity::Even
                                  : parity() == Parity::Odd ? TelnetCodec::Parity::Odd
                                                            : TelnetCodec::Parity::None;
    m_codec.clearComPortReplies();
    const int32_t asked = baudRate();
    sendRaw(TelnetCodec::comPortSettings(uint32_t(asked), 8, p, uint8_t(stopBits())));
    // The four settings are answered in order: once the stop size is, the
    // line is set and a request goes out at the new rate.
    waitFor(
        [this] {
            for (const auto &reply : m_codec.comPortReplies()) {
                if (reply.first == TelnetCodec::kServerOffset + TelnetCodec::kSetStopSize)
                    return true;
            }
            return false;
        },
        kNegotiationTimeoutMs);
    // The server answers the rate with the one its line runs at: the link
    // times its frames by that one, and the user learns of it.
    for (const auto &reply : m_codec.comPortReplies()) {
        if (reply.first != TelnetCodec::kServerOffset + TelnetCodec::kSetBaudRate || reply.second.size() != 4)
            continue;
        uint32_t rate = 0;
        for (char c : reply.second)
            rate = (rate << 8) | uint8_t(c);
        if (rate != 0 && rate <= uint32_t(INT32_MAX) && int32_t(rate) != asked) {
            setBaudRate(int32_t(rate));
            setOpeningNote(
                QStringLiteral("the device server runs the line at %1 baud, not %2").arg(rate).arg(asked));
        }
    }
}

QByteArray Rfc2217Comm::wrap(const uint8_t *data, int length)
{
    return TelnetCodec::escape(data, length);
}

QByteArray Rfc2217Comm::unwrap(const uint8_t *data, int length)
{
    QByteArray bytes;
    QByteArray reply;
    m_codec.feed(data, length, &bytes, &reply);
    sendRaw(reply);
    if (m_codec.misbehaving())
        dropConnection(QStringLiteral("%1 keeps negotiating Telnet options (%2 requests that changed nothing)")
                           .arg(address().hostPort())
                           .arg(m_codec.idleRequests()));
    return bytes;
}
