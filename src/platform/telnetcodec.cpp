/*
 * Splits a received byte stream into plain data and Telnet commands, and builds the bytes for the
 * other direction. feed() runs a state machine one byte at a time; a finished option request goes
 * to onOption() and a finished subnegotiation to onSubnegotiation(), both of which append their
 * answers to reply. The verbs of openingRequests() and onOption() pass through answerOnce(), whose
 * m_sent bits last until reset(). A new connection therefore takes reset() first, then
 * openingRequests(), then feed() for what arrives.
 */
#include "telnetcodec.h"

namespace {

// A subnegotiation longer than this is no serial port control: its bytes
// are skipped, not kept.
constexpr int kMaxSubnegotiationBytes = 64;

const QByteArray kSignatureText = QByteArrayLiteral("bldc-config");

bool supportedLocally(uint8_t option)
{
    return option == TelnetCodec::kBinary || option == TelnetCodec::kSuppressGoAhead
           || option == TelnetCodec::kComPortOption;
}

// The COM-PORT-OPTION is absent here because we are its client: we offer it with WILL, and a
// server that offers it to us with WILL 44 gets DONT 44.
bool supportedRemotely(uint8_t option)
{
    return option == TelnetCodec::kBinary || option == TelnetCodec::kSuppressGoAhead;
}

void appendCommand(QByteArray *out, uint8_t verb, uint8_t option)
{
    out->append(char(TelnetCodec::kIac)).append(char(verb)).append(char(option));
}

// Frames a value as IAC SB 44 command value IAC SE. The value is escaped, so that a 0xFF in it
// cannot be read as the closing IAC; kSetDataSize with 8 gives FF FA 2C 02 08 FF F0.
QByteArray subnegotiation(uint8_t command, const QByteArray &value)
{
    QByteArray out;
    out.append(char(TelnetCodec::kIac)).append(char(TelnetCodec::kSb)).append(char(TelnetCodec::kComPortOption));
    out.append(char(command));
    out.append(TelnetCodec::escape(reinterpret_cast<const uint8_t *>(value.constData()), int(value.size())));
    out.append(char(TelnetCodec::kIac)).append(char(TelnetCodec::kSe));
    return out;
}

} // namespace

QByteArray TelnetCodec::escape(const uint8_t *data, int length)
{
    QByteArray out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        out.append(char(data[i]));
        if (data[i] == kIac)
            out.append(char(kIac));
    }
    return out;
}

QByteArray TelnetCodec::openingRequests()
{
    QByteArray out;
    for (uint8_t option : {kBinary, kSuppressGoAhead}) {
        // asked is set for each request, so that onOption() takes the server's DO or WILL as the
        // agreement and sends nothing back. On a fresh object the result is five commands of three
        // bytes, 15 in all.
        m_local[option].asked = true;
        answerOnce(&out, kWill, option);
        m_remote[option].asked = true;
        answerOnce(&out, kDo, option);
    }
    m_local[kComPortOption].asked = true;
    answerOnce(&out, kWill, kComPortOption);
    return out;
}

bool TelnetCodec::answerOnce(QByteArray *reply, uint8_t verb, uint8_t option)
{
    // The verbs 251 to 254 map to bits 0 to 3: DO (253) gives 1 << 2, which is 4. A verb below
    // kWill would make the shift negative.
    const uint8_t bit = uint8_t(1u << (verb - kWill));
    if (m_sent[option] & bit)
        return false;
    m_sent[option] |= bit;
    appendCommand(reply, verb, option);
    return true;
}

QByteArray TelnetCodec::comPortSettings(uint32_t baud, uint8_t dataBits, Parity parity, uint8_t stopBits)
{
    // The baud rate goes high byte first.
    QByteArray rate;
    // 115200 is 0x0001C200 and goes out as 00 01 C2 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        rate.append(char(uint8_t(baud >> shift)));
    return subnegotiation(kSetBaudRate, rate) + subnegotiation(kSetDataSize, QByteArray(1, char(dataBits)))
           + subnegotiation(kSetParity, QByteArray(1, char(parity)))
           + subnegotiation(kSetStopSize, QByteArray(1, char(stopBits)));
}

// Assigning a new object also clears m_sent, m_signatureSent and a half-read command; without it
// the next connection's openingRequests() would find its verbs already sent and return nothing.
void TelnetCodec::reset()
{
    *this = TelnetCodec();
}

void TelnetCodec::feed(const uint8_t *bytes, int length, QByteArray *data, QByteArray *reply)
{
    for (int i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                data->append(char(b));
            break;
        case State::Iac:
            if (b == kIac) {
                data->append(char(kIac));
                m_state = State::Data;
            } else if (b >= kWill && b <= kDont) {
                m_heardTelnet = true;
                m_verb = b;
                m_state = State::Option;
            } else if (b == kSb) {
                m_heardTelnet = true;
                m_sb.clear();
                m_sbOverflow = false;
                m_state = State::Sb;
            } else {
                m_heardTelnet = true;
                m_state = State::Data; // NOP, GA, a stray SE: nothing to do
            }
            break;
        case State::Option:
            onOption(m_verb, b, reply);
            m_state = State::Data;
            break;
        case State::Sb:
            if (b == kIac) {
                m_state = State::SbIac;
            } else if (m_sb.size() < kMaxSubnegotiationBytes) {
                m_sb.append(char(b));
            } else {
                m_sbOverflow = true;
            }
            break;
        case State::SbIac:
            if (b == kIac) {
                if (m_sb.size() < kMaxSubnegotiationBytes)
                    m_sb.append(char(kIac));
                else
                    m_sbOverflow = true;
                m_state = State::Sb;
            } else {
                // SE, or a command where SE belonged: the subnegotiation ends
                // either way.
                if (!m_sbOverflow)
                    onSubnegotiation(reply);
                m_state = State::Data;
            }
            break;
        }
    }
}

void TelnetCodec::onOption(uint8_t verb, uint8_t option, QByteArray *reply)
{
    // Each side answers a request only when it changes the option's state,
    // so that two ends never loop on agreements; and never gives the same
    // answer twice, so that a server cannot loop us either. An option is
    // not turned on again once its agreement went out.
    const bool toUs = verb == kDo || verb == kDont;
    Side &s = toUs ? m_local[option] : m_remote[option];
    const bool supported = toUs ? supportedLocally(option) : supportedRemotely(option);
    const uint8_t agree = toUs ? kWill : kDo;
    const uint8_t refuse = toUs ? kWont : kDont;
    bool changed = false;
    // With asked set, the agreement already went out and nothing is sent. After our opening, DO 0,
    // DONT 0, DO 0 ends with the last one finding the WILL bit in m_sent set, so the option stays
    // off and the request counts as idle.
    if (verb == kDo || verb == kWill) {
        if (!supported) {
            changed = answerOnce(reply, refuse, option);
        } else if (!s.on && (s.asked || answerOnce(reply, agree, option))) {
            s.on = true;
            changed = true;
        }
        if (s.asked)
            changed = true;
        s.asked = false;
        if (option == kComPortOption && verb == kDo && s.on)
            m_comPort = ComPort::Accepted;
    } else {
        // Turning off cannot be refused: it is done, answered or not.
        if (s.asked || s.on) {
            // While asked is set, this is the server declining our own offer, which needs no
            // confirmation. Otherwise the option was on, and its end is acknowledged with WONT or
            // DONT.
            if (!s.asked)
                answerOnce(reply, refuse, option);
            s.on = false;
            changed = true;
        }
        s.asked = false;
        if (option == kComPortOption && verb == kDont) {
            changed = changed || m_comPort != ComPort::Refused;
            m_comPort = ComPort::Refused;
        }
    }
    if (!changed)
        ++m_idleRequests;
}

void TelnetCodec::onSubnegotiation(QByteArray *reply)
{
    // m_sb holds the option, the command and then the value, so two bytes are the least that can
    // be used; other options are ignored without counting as idle.
    if (m_sb.size() < 2 || uint8_t(m_sb[0]) != kComPortOption)
        return;
    const uint8_t command = uint8_t(m_sb[1]);
    const QByteArray value = m_sb.mid(2);
    if (m_comPortReplies.size() >= kKeptReplies)
        m_comPortReplies.erase(m_comPortReplies.begin());
    m_comPortReplies.emplace_back(command, value);
    // The server asking for our signature: it gets it, once.
    if (command == kServerOffset + kSignature && value.isEmpty()) {
        if (m_signatureSent)
            ++m_idleRequests;
        else
            reply->append(subnegotiation(kSignature, kSignatureText));
        m_signatureSent = true;
    }
}
