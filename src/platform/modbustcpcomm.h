#pragma once

#include "mbapcodec.h"
#include "netcomm.h"

// RTU drives behind a Modbus TCP gateway: each frame is turned into its
// MBAP request on the way out, and each reply back into the RTU frame a
// drive on the line would have sent.
class ModbusTcpComm : public NetComm {
public:
    using NetComm::NetComm;

protected:
    QByteArray wrap(const uint8_t *data, int length) override { return m_codec.encode(data, length); }
    QByteArray unwrap(const uint8_t *data, int length) override
    {
        QByteArray rtu;
        for (const QByteArray &frame : m_codec.feed(data, length))
            rtu.append(frame);
        return rtu;
    }
    void resetCodec() override { m_codec.reset(); }

private:
    MbapCodec m_codec;
};
