#pragma once

#include "comm.h"

#include <QSerialPort>

// Comm on QSerialPort. A device that goes away while open (a USB adapter
// pulled out, the far side of a pty closed) is released at once so that no
// read notifier spins; the link still counts as open and writes are
// dropped, so requests simply get no reply until the user closes and opens.
class SerialComm : public Comm {
public:
    SerialComm();
    ~SerialComm() override;

    void setCommName(const QString &name) override { m_name = name; }
    QString commName() const override { return m_name; }
    void setBaudRate(int32_t baud) override { m_baud = baud; }
    int32_t baudRate() const override { return m_baud; }

    void startComm() override;
    void stopComm() override;
    bool isOpen() const override { return m_open; }
    bool writeCommData(const uint8_t *data, int length) override;

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void releaseDevice();

    QSerialPort m_port;
    QString m_name = QStringLiteral("COM2");
    int32_t m_baud = 9600;
    int m_lockFd = -1;
    bool m_open = false;
    unsigned m_generation = 0; // tells a deferred release which open it belongs to
};
