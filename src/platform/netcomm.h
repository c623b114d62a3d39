#pragma once

#include "comm.h"
#include "netportname.h"
#include "replytimer.h"

#include <QTcpSocket>
#include <memory>

// A Comm on a TCP connection to a serial device server or gateway. The
// connection is the port: opened with a timeout, lost like a pulled
// adapter (closed, reported once), opened again by startComm. What the
// server sends before the first request goes out (a banner) is dropped;
// a line of text it sends as it closes (ser2net's "Port already in use")
// is part of the reason the connection was lost.
// Kinds of server differ only in how bytes are wrapped on the way out and
// unwrapped on the way in.
class NetComm : public Comm {
public:
    // deadline times the waits of opening (a QTimer when none is given);
    // it is set and enabled only while startComm waits.
    explicit NetComm(ReplyTimer *deadline = nullptr);
    ~NetComm() override;

    void setCommName(const QString &name) override { m_name = name; }
    QString commName() const override { return m_name; }
    // The server's line runs at its own rate; the link still times its
    // frames by the rate given here.
    void setBaudRate(int32_t baud) override { m_baud = baud; }
    int32_t baudRate() const override { return m_baud; }

    void startComm() override;
    void stopComm() override;
    // No connection is made to find out.
    int probe(const QString &) override { return 0; }
    bool isOpen() const override { return m_open; }
    bool writeCommData(const uint8_t *data, int length) override;
    bool receivePending() override;
    int64_t connectRoundTripUs() const override { return m_connectUs; }

    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    static constexpr int kConnectTimeoutMs = 3000;
    // Bytes written but not yet taken by the system. A server that stops
    // reading lets them pile up: past kMaxBytesWaiting the connection is
    // dropped (a Modbus frame is at most 256 bytes).
    qint64 bytesWaiting() const { return m_socket.bytesToWrite(); }
    static constexpr qint64 kMaxBytesWaiting = 256 * 1024;

protected:
    // Called once connected, before startComm returns; may send and wait
    // (waitFor) for the server's answers. Throws ECommsError to refuse.
    virtual void afterConnect() {}
    // The bytes that carry a frame to the server.
    virtual QByteArray wrap(const uint8_t *data, int length) = 0;
    // Bytes from the server: the line's bytes they carry. May send answers.
    virtual QByteArray unwrap(const uint8_t *data, int length) = 0;
    // A new connection starts from nothing.
    virtual void resetCodec() = 0;

    void sendRaw(const QByteArray &bytes);
    // Runs the event loop until done() holds, the connection fails or is
    // dropped, or ms pass.
    bool waitFor(const std::function<bool()> &done, int ms);
    const NetPortName &address() const { return m_address; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Ends a connection the server made unusable: nothing more is sent or
    // delivered; an opening fails with reason, an open port is lost with it.
    void dropConnection(const QString &reason);

private:
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void quickAck();
    void loseConnection(const QString &reason);

    std::unique_ptr<ReplyTimer> m_ownDeadline;
    ReplyTimer *m_deadline;
    QTcpSocket m_socket;
    QString m_name;
    NetPortName m_address;
    int32_t m_baud = 9600;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    bool m_open = false;
    bool m_connecting = false;
    int64_t m_connectUs = 0;
    bool m_requestSent = false; // what comes before the first request is a banner
    QString m_dropReason;
    QByteArray m_heard;         // the connection's last bytes, for a server's parting words
    unsigned m_generation = 0;  // tells a deferred loss which connection it belongs to
};

// RTU frames as they are on a raw TCP port (a device server in transparent
// mode). A Telnet port opened so is told apart by its first bytes.
class TcpComm : public NetComm {
public:
    using NetComm::NetComm;

protected:
    QByteArray wrap(const uint8_t *data, int length) override
    {
        return QByteArray(reinterpret_cast<const char *>(data), length);
    }
    QByteArray unwrap(const uint8_t *data, int length) override;
    void resetCodec() override { m_head.clear(); }

private:
    QByteArray m_head; // the connection's first two bytes
};
