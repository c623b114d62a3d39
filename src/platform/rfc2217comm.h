#pragma once

#include "netcomm.h"
#include "telnetcodec.h"

// RTU frames over Telnet with serial port control (RFC 2217), as ser2net
// and many device servers offer it: binary both ways, and the server's
// UART set to this port's baud rate, parity and stop bits as it opens.
class Rfc2217Comm : public NetComm {
public:
    using NetComm::NetComm;
    // How long the server may take to agree to serial port control.
    static constexpr int kNegotiationTimeoutMs = 3000;

protected:
    void afterConnect() override;
    QByteArray wrap(const uint8_t *data, int length) override;
    QByteArray unwrap(const uint8_t *data, int length) override;
    void resetCodec() override { m_codec.reset(); }

private:
    TelnetCodec m_codec;
};
