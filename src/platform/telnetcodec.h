#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The client's side of a Telnet stream with serial port control (RFC 2217)
// in binary mode, as plain functions on bytes: data out is escaped, bytes
// in are split into data and commands, whose answers the caller sends. The
// parser keeps its state between reads, so a command may arrive in pieces.
class TelnetCodec {
public:
    static constexpr uint8_t kIac = 255;
    static constexpr uint8_t kDont = 254;
    static constexpr uint8_t kDo = 253;
    static constexpr uint8_t kWont = 252;
    static constexpr uint8_t kWill = 251;
    static constexpr uint8_t kSb = 250;
    static constexpr uint8_t kSe = 240;
    static constexpr uint8_t kBinary = 0;
    static constexpr uint8_t kSuppressGoAhead = 3;
    static constexpr uint8_t kComPortOption = 44;

    // Commands of the COM-PORT-OPTION, client to server; the server answers
    // each with its code plus 100.
    enum ComPortCommand : uint8_t {
        kSignature = 0,
        kSetBaudRate = 1,
        kSetDataSize = 2,
        kSetParity = 3,
        kSetStopSize = 4,
    };
    static constexpr uint8_t kServerOffset = 100;
    enum class Parity : uint8_t { None = 1, Odd = 2, Even = 3 };

    // Whether the server took the COM-PORT-OPTION we offered.
    enum class ComPort { Unanswered, Accepted, Refused };

    // 0xFF doubled: the data byte, not a command.
    static QByteArray escape(const uint8_t *data, int length);
    // WILL and DO for binary mode and suppress-go-ahead, WILL COM-PORT-OPTION;
    // remembered as asked, so that the server's agreement is not answered.
    QByteArray openingRequests();
    // SET-BAUDRATE, SET-DATASIZE, SET-PARITY and SET-STOPSIZE, one
    // subnegotiation each (values escaped as data is).
    static QByteArray comPortSettings(uint32_t baud, uint8_t dataBits, Parity parity, uint8_t stopBits);

    // Bytes received: data bytes are appended to data, answers the server
    // must get to reply. Each answer (a verb for an option, our signature)
    // goes out at most once a connection: a server that repeats a request,
    // or asks again after a refusal, is neither answered nor obeyed again,
    // so that no server can make us talk without end.
    void feed(const uint8_t *bytes, int length, QByteArray *data, QByteArray *reply);
    void reset();

    ComPort comPort() const { return m_comPort; }
    bool localOn(uint8_t option) const { return m_local[option].on; }
    bool remoteOn(uint8_t option) const { return m_remote[option].on; }
    // COM-PORT-OPTION subnegotiations received, unescaped: command and
    // value; the last kKeptReplies (a server may notify line changes all
    // day long).
    const std::vector<std::pair<uint8_t, QByteArray>> &comPortReplies() const { return m_comPortReplies; }
    void clearComPortReplies() { m_comPortReplies.clear(); }
    static constexpr size_t kKeptReplies = 16;

    // Whether the server has sent any Telnet command (a doubled 0xFF is data).
    bool heardTelnet() const { return m_heardTelnet; }
    // Requests that changed nothing and got no answer: a server past
    // kMaxIdleRequests keeps negotiating and is not one to talk to.
    int idleRequests() const { return m_idleRequests; }
    bool misbehaving() const { return m_idleRequests > kMaxIdleRequests; }
    static constexpr int kMaxIdleRequests = 64;

private:
    enum class State { Data, Iac, Option, Sb, SbIac };
    struct Side {
        bool on = false;
        bool asked = false;
    };

    void onOption(uint8_t verb, uint8_t option, QByteArray *reply);
    // Appends verb option unless it went out before on this connection.
    bool answerOnce(QByteArray *reply, uint8_t verb, uint8_t option);
    void onSubnegotiation(QByteArray *reply);

    State m_state = State::Data;
    uint8_t m_verb = 0;
    QByteArray m_sb;
    bool m_sbOverflow = false;
    std::array<Side, 256> m_local{};  // options we perform (WILL/WONT)
    std::array<Side, 256> m_remote{}; // options the server performs
    std::array<uint8_t, 256> m_sent{}; // per option, a bit for each verb sent
    bool m_signatureSent = false;
    bool m_heardTelnet = false;
    int m_idleRequests = 0;
    ComPort m_comPort = ComPort::Unanswered;
    std::vector<std::pair<uint8_t, QByteArray>> m_comPortReplies;
};
