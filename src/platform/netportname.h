#pragma once

#include <QString>
#include <cstdint>

// A port name that is a network address: tcp://HOST:PORT (RTU frames on a
// raw socket), rfc2217://HOST:PORT (the same over Telnet with serial port
// control) or modbus-tcp://HOST[:PORT] (a Modbus TCP gateway, port 502 by
// default). Any other name is a serial device.
struct NetPortName {
    enum class Kind { Serial, RawTcp, Rfc2217, ModbusTcp };

    Kind kind = Kind::Serial;
    QString host;
    uint16_t port = 0;
    // Set when the scheme is one of ours but the rest is not HOST:PORT.
    QString error;

    // "HOST:PORT", with an IPv6 host in brackets, as messages name it.
    QString hostPort() const;

    static NetPortName parse(const QString &name);
};
