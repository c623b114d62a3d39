#pragma once

#include "apperror.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// The serial port as the drive link uses it. Name and baud rate take effect
// at the next open; received bytes arrive in order, on the UI thread,
// through the receive handler.
class Comm {
public:
    using ReceiveHandler = std::function<void(const uint8_t *data, int length)>;
    using LostHandler = std::function<void(const QString &reason)>;

    virtual ~Comm() = default;

    // Parity and stop bits of every character, taken at the next open.
    enum class Parity { None, Even, Odd };
    void setParity(Parity parity) { m_parity = parity; }
    Parity parity() const { return m_parity; }
    // 1 or 2; anything else is taken as 1.
    void setStopBits(int stopBits) { m_stopBits = stopBits == 2 ? 2 : 1; }
    int stopBits() const { return m_stopBits; }
    // Bits a character takes on the line: start, 8 data, parity, stop.
    int bitsPerChar() const { return 1 + 8 + (m_parity == Parity::None ? 0 : 1) + m_stopBits; }

    virtual void setCommName(const QString &name) = 0;
    virtual QString commName() const = 0;
    virtual void setBaudRate(int32_t baud) = 0;
    virtual int32_t baudRate() const = 0;

    // Opens exclusively, 8 data bits, the parity and stop bits, DTR and RTS on, no flow control, both queues
    // emptied. Throws ECommsError and leaves the port closed on failure.
    virtual void startComm() = 0;
    // Closes; does nothing on a closed port.
    virtual void stopComm() = 0;
    // Whether the named port could be opened now: 0, or the operating
    // system's error code of the failed open. Leaves this port as it is.
    virtual int probe(const QString &name)
    {
        const QString own = commName();
        setCommName(name);
        int error = 0;
        try {
            startComm();
            stopComm();
        } catch (const ECommsError &e) {
            error = e.osError();
        }
        setCommName(own);
        return error;
    }
    virtual bool isOpen() const = 0;
    // What the last opening found that the user should be told (a device
    // server running its line otherwise than asked); empty when nothing.
    // Whoever opens the port shows it.
    const QString &openingNote() const { return m_openingNote; }

    // Copies the bytes for sending. False, and nothing sent, when the port
    // is closed or the length is 0.
    virtual bool writeCommData(const uint8_t *data, int length) = 0;

    // Hands over, now, bytes that the system has received but not yet
    // delivered (the program may have been busy); true when there were any.
    virtual bool receivePending() { return false; }
    // A network connection's own round trip, as its opening measured it
    // (what a request to a gateway takes at the least); -1 for a port that
    // is no network connection.
    virtual int64_t connectRoundTripUs() const { return -1; }

    void setReceiveHandler(ReceiveHandler handler) { m_receive = std::move(handler); }
    // Called once, from the event loop, when an open port fails (the device
    // is gone, an I/O error): the port is closed by then.
    void setLostHandler(LostHandler handler) { m_lost = std::move(handler); }

protected:
    void deliver(const uint8_t *data, int length)
    {
        if (m_receive && length > 0)
            m_receive(data, length);
    }
    void reportLost(const QString &reason)
    {
        if (m_lost)
            m_lost(reason);
    }
    void setOpeningNote(const QString &note) { m_openingNote = note; }

private:
    ReceiveHandler m_receive;
    LostHandler m_lost;
    QString m_openingNote;
    Parity m_parity = Parity::None;
    int m_stopBits = 1;
};
