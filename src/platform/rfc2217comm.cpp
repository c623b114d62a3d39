#include "rfc2217comm.h"

void Rfc2217Comm::afterConnect()
{
    sendRaw(m_codec.openingRequests());
    // A server without serial port control refuses it; its line then keeps
    // its own settings, and frames still pass.
    waitFor([this] { return m_codec.comPort() != TelnetCodec::ComPort::Unanswered; }, kNegotiationTimeoutMs);
    if (m_codec.comPort() != TelnetCodec::ComPort::Accepted)
        return;
    const TelnetCodec::Parity p = parity() == Parity::Even  ? TelnetCodec::Parity::Even
                                  : parity() == Parity::Odd ? TelnetCodec::Parity::Odd
                                                            : TelnetCodec::Parity::None;
    m_codec.clearComPortReplies();
    sendRaw(TelnetCodec::comPortSettings(uint32_t(baudRate()), 8, p, uint8_t(stopBits())));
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
    return bytes;
}
