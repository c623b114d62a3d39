#pragma once

#include "comm.h"

#include <QSerialPort>

// Comm on QSerialPort. A device that fails while open (a USB adapter pulled
// out, the far side of a pty closed, an I/O error) is closed at once, so that
// no read notifier spins, and reported through the lost handler.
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
    // A plain open and lock, then closed: no lock file, no port settings.
    int probe(const QString &name) override;
    bool isOpen() const override { return m_open; }
    bool writeCommData(const uint8_t *data, int length) override;
    bool receivePending() override;

    // Received bytes that wait beyond this are left to the driver, whose own
    // queue drops them: a flood cannot grow the program's memory.
    static constexpr qint64 kReadBufferBytes = 4096;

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
