#pragma once

#include "comm.h"
#include "netportname.h"
#include "serialcomm.h"

#include <memory>

// The port named by the user, whatever its kind: a serial device, or one of
// the network forms of NetPortName. Name, baud rate, parity and stop bits are handed
// to the kind the name asks for as it opens; the link sees RTU frames from
// every kind.
class AnyComm : public Comm {
public:
    AnyComm();
    ~AnyComm() override;

    void setCommName(const QString &name) override { m_name = name; }
    QString commName() const override { return m_name; }
    void setBaudRate(int32_t baud) override { m_baud = baud; }
    int32_t baudRate() const override { return m_baud; }

    void startComm() override;
    void stopComm() override;
    // Serial devices as SerialComm probes them; a network name is taken as
    // present without connecting (a probe must not keep the window waiting).
    int probe(const QString &name) override;
    bool isOpen() const override { return m_active && m_active->isOpen(); }
    bool writeCommData(const uint8_t *data, int length) override;
    bool receivePending() override;
    int64_t connectRoundTripUs() const override { return m_active ? m_active->connectRoundTripUs() : -1; }

private:
    void attach(Comm &comm);

    SerialComm m_serial;
    std::unique_ptr<Comm> m_net;
    NetPortName::Kind m_netKind = NetPortName::Kind::Serial;
    std::unique_ptr<Comm> m_retired;
    Comm *m_active = nullptr;
    QString m_name = QStringLiteral("COM2");
    int32_t m_baud = 9600;
};
