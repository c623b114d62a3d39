// The byte-level halves of the network ports, without sockets: port names,
// Telnet with serial port control, and MBAP to RTU.
#include "mbapcodec.h"
#include "modbusframes.h"
#include "netportname.h"
#include "telnetcodec.h"

#include <gtest/gtest.h>

namespace {

// Feeds fixed bytes to the network codecs and compares what comes out with bytes written by hand,
// so a wrong shift, length or escape shows as a plain difference. The small helpers build the
// input and make failures readable, and the rest is tables of cases run through port name parsing,
// then Telnet, then MBAP. The Telnet and MBAP codecs remember what went before: options agreed,
// answers given, transaction ids and half-received input. The order of calls on one codec is
// therefore part of each test, and table cases that feed a codec start with a fresh one.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    // The list holds int, so constants such as IAC can stand beside hex literals; char(b) keeps
    // the low eight bits, and 255 and 0xFF give the same byte.
    for (int b : list)
        out.append(char(b));
    return out;
}

// The pointer looks into b without copying, so b must outlive its use and stay unchanged
// meanwhile.
const uint8_t *u8(const QByteArray &b)
{
    return reinterpret_cast<const uint8_t *>(b.constData());
}

// Takes the frame by value, so the caller's bytes stay as they were. The CRC is worked out before
// anything is appended and covers the unit address and the PDU.
QByteArray withCrc(QByteArray frame)
{
    // The link's CRC, written apart from the codec's own.
    const uint16_t crc = ModbusCrc16(u8(frame), uint16_t(frame.size()));
    // Modbus RTU sends the CRC low byte first: 0xD2ED goes out as ED D2. Swapped, the check that a
    // whole frame has CRC 0 would fail.
    return frame.append(char(crc & 0xFF)).append(char(crc >> 8));
}

// Comparing hex text instead of raw arrays lets a failed check print both byte strings legibly,
// with a space between bytes.
std::string hex(const QByteArray &b)
{
    return b.toHex(' ').toStdString();
}

// ---- port names ----

TEST(NetPortName, TellsTheKindsApartAndFindsHostAndPort)
{
    using K = NetPortName::Kind;
    // For a row with error set, host and port are placeholders: they are not compared.
    struct Row {
        const char *name;
        K kind;
        const char *host;
        int port;
        bool error;
    };
    const Row rows[] = {
        {"/dev/ttyUSB0", K::Serial, "", 0, false},
        {"COM2", K::Serial, "", 0, false},
        {"/tmp/odd://name", K::Serial, "", 0, false},
        {"tcp://192.168.1.20:4001", K::RawTcp, "192.168.1.20", 4001, false},
        {"TCP://gw.local:4001", K::RawTcp, "gw.local", 4001, false},
        {"rfc2217://127.0.0.1:2217", K::Rfc2217, "127.0.0.1", 2217, false},
        {"rfc2217://[::1]:2217", K::Rfc2217, "::1", 2217, false},
        {"modbus-tcp://10.0.0.5", K::ModbusTcp, "10.0.0.5", 502, false},
        {"modbus-tcp://10.0.0.5:1502", K::ModbusTcp, "10.0.0.5", 1502, false},
        {"tcp://10.0.0.5", K::RawTcp, "", 0, true},
        {"rfc2217://:2217", K::Rfc2217, "", 0, true},
        {"tcp://10.0.0.5:70000", K::RawTcp, "", 0, true},
        {"tcp://10.0.0.5:4001/path", K::RawTcp, "", 0, true},
        {"tcp://user@10.0.0.5:4001", K::RawTcp, "", 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const NetPortName n = NetPortName::parse(QString::fromUtf8(r.name));
        EXPECT_EQ(n.kind, r.kind);
        EXPECT_EQ(!n.error.isEmpty(), r.error) << n.error.toStdString();
        if (!r.error) {
            EXPECT_EQ(n.host, QString::fromUtf8(r.host));
            EXPECT_EQ(n.port, r.port);
        }
    }
    // parse takes the brackets off an IPv6 address, and hostPort has to put them back, or the
    // colon before the port could not be told from those in the address.
    EXPECT_EQ(NetPortName::parse(QStringLiteral("rfc2217://[::1]:2217")).hostPort(), QStringLiteral("[::1]:2217"));
}

// What a malformed name is told: the part that is wrong.
TEST(NetPortName, AMalformedNameSaysWhatIsWrong)
{
    // The text is compared with the end of the error, so a row may give just the tail, as the one
    // with 21 digits does. That number is larger than 64 bits can hold, so the message has to
    // quote the digits as typed, not a converted value.
    const struct {
        const char *name;
        const char *says;
    } rows[] = {
        {"tcp://127.0.0.1:99999", "tcp://127.0.0.1:99999 needs a port number from 1 to 65535, not 99999"},
        {"tcp://127.0.0.1:0", "tcp://127.0.0.1:0 needs a port number from 1 to 65535, not 0"},
        {"rfc2217://host:123456789012345678901", "needs a port number from 1 to 65535, not 123456789012345678901"},
        {"tcp://host", "tcp://host needs a port number, 1 to 65535"},
        {"tcp://host:", "tcp://host: needs a port number, 1 to 65535"},
        {"tcp://:4001", "tcp://:4001 is not tcp://HOST:PORT"},
        {"tcp://host:40a1", "tcp://host:40a1 is not tcp://HOST:PORT"},
    };
    for (const auto &r : rows) {
        const NetPortName n = NetPortName::parse(QString::fromLatin1(r.name));
        EXPECT_TRUE(n.error.endsWith(QLatin1String(r.says))) << r.name << ": " << n.error.toStdString();
        // The port stays 0 even where the digits convert well, as with 99999, so no caller can
        // pick up a port from a name that failed.
        EXPECT_EQ(n.port, 0) << r.name;
    }
}

// ---- Telnet ----

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
// ECHO itself is a macro in termios.h, which would replace the name wherever that header comes in;
// hence the underscore.
constexpr int BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, COMPORT = 44;

// 0xFE, 0xF0 and 0xFA have the values of DONT, SE and SB, but they mean that only after an IAC, so
// as data they pass unchanged. The escaped length is the input length plus one for each 0xFF.
TEST(TelnetCodec, EscapesEveryIacAndOnlyThose)
{
    struct Row {
        const char *name;
        QByteArray data;
        QByteArray line;
    };
    const Row rows[] = {
        {"no 0xFF", bytes({0x01, 0x03, 0x80}), bytes({0x01, 0x03, 0x80})},
        {"one", bytes({0x01, 0xFF, 0x02}), bytes({0x01, IAC, IAC, 0x02})},
        {"two together, at the end", bytes({0x00, 0xFF, 0xFF}), bytes({0x00, IAC, IAC, IAC, IAC})},
        {"0xFE and 0xF0 are data", bytes({0xFE, 0xF0, 0xFA}), bytes({0xFE, 0xF0, 0xFA})},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hex(TelnetCodec::escape(u8(r.data), int(r.data.size()))), hex(r.line));
    }
}

TEST(TelnetCodec, EveryByteValueComesBackThroughEscapeAndFeed)
{
    QByteArray all;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray line = TelnetCodec::escape(u8(all), int(all.size()));
    TelnetCodec codec;
    QByteArray data, reply;
    // The line is 257 bytes long, the 0xFF being doubled. Feed must fold that pair back into one
    // data byte and see no command in it, hence the empty reply.
    codec.feed(u8(line), int(line.size()), &data, &reply);
    EXPECT_EQ(data, all);
    EXPECT_TRUE(reply.isEmpty());
}

TEST(TelnetCodec, OpensWithBinaryGoAheadAndComPortAndSetsTheLine)
{
    TelnetCodec codec;
    // WILL offers an option for our own side and DO asks it of the server, so binary and go-ahead
    // take two requests each. Serial port control is only offered; the server's DO or DONT then
    // settles it.
    EXPECT_EQ(hex(codec.openingRequests()),
              hex(bytes({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, COMPORT})));
    // RFC 2217: the rate as four bytes, high first; parity 1 none, 2 odd, 3 even.
    EXPECT_EQ(hex(TelnetCodec::comPortSettings(115200, 8, TelnetCodec::Parity::Even, 1)),
              hex(bytes({IAC, SB, COMPORT, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE, //
                         IAC, SB, COMPORT, 2, 8, IAC, SE,                       //
                         IAC, SB, COMPORT, 3, 3, IAC, SE,                       //
                         IAC, SB, COMPORT, 4, 1, IAC, SE})));
    // 65535 is 00 00 FF FF, and a 0xFF inside a subnegotiation is doubled as in data, or the
    // server could read it as the start of IAC SE. The rate command thus grows from 10 bytes to
    // 12, which is what left(12) cuts out.
    EXPECT_EQ(hex(TelnetCodec::comPortSettings(65535, 8, TelnetCodec::Parity::Odd, 1).left(12)),
              hex(bytes({IAC, SB, COMPORT, 1, 0x00, 0x00, IAC, IAC, IAC, IAC, IAC, SE})));
}

// What the server sends, cut at every place: the data, the answers and the
// serial port replies come out the same however the reads split it.
TEST(TelnetCodec, ParsesTheServersStreamSplitAnywhere)
{
    // Each of comPortReplies is a command code with its payload, already free of framing and of
    // doubled 0xFF.
    struct Row {
        const char *name;
        bool opened; // we sent our requests first
        QByteArray in;
        QByteArray data;
        QByteArray reply;
        TelnetCodec::ComPort comPort;
        std::vector<std::pair<uint8_t, QByteArray>> comPortReplies;
    };
    using CP = TelnetCodec::ComPort;
    // In the baud rate row, 09 and 0A around the subnegotiation are line data, while 00 00 IAC IAC
    // 00 between them becomes the payload 00 00 FF 00. The signature request is both answered and
    // kept, as code 100 with an empty payload.
    const Row rows[] = {
        {"a doubled IAC is one data byte", true, bytes({0x01, IAC, IAC, 0x02}), bytes({0x01, 0xFF, 0x02}), {},
         CP::Unanswered, {}},
        {"agreement to what we asked needs no answer", true,
         bytes({IAC, DO, BINARY, 0x11, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA, 0x22, IAC, DO, COMPORT}),
         bytes({0x11, 0x22}), {}, CP::Accepted, {}},
        {"options we lack are refused", true, bytes({IAC, WILL, ECHO_, 0x05, IAC, DO, TTYPE}), bytes({0x05}),
         bytes({IAC, DONT, ECHO_, IAC, WONT, TTYPE}), CP::Unanswered, {}},
        {"asked first by the server, we agree", false, bytes({IAC, DO, BINARY, IAC, WILL, SGA}), {},
         bytes({IAC, WILL, BINARY, IAC, DO, SGA}), CP::Unanswered, {}},
        {"serial port control refused", true, bytes({IAC, DONT, COMPORT, 0x07}), bytes({0x07}), {}, CP::Refused, {}},
        {"no-operation and go-ahead are skipped", true, bytes({0x01, IAC, 241, 0x02, IAC, 249, 0x03}),
         bytes({0x01, 0x02, 0x03}), {}, CP::Unanswered, {}},
        {"the server's baud rate reply, with an escaped 0xFF", true,
         bytes({0x09, IAC, SB, COMPORT, 101, 0x00, 0x00, IAC, IAC, 0x00, IAC, SE, 0x0A}), bytes({0x09, 0x0A}), {},
         CP::Unanswered, {{101, bytes({0x00, 0x00, 0xFF, 0x00})}}},
        {"the server asks our signature", true, bytes({IAC, SB, COMPORT, 100, IAC, SE}), {},
         bytes({IAC, SB, COMPORT, 0}) + QByteArray("bldc-config") + bytes({IAC, SE}), CP::Unanswered,
         {{100, {}}}},
    };
    for (const Row &r : rows) {
        // The cut runs from 0 to the full size, so at both ends one of the two feeds gets no bytes
        // at all, which must change nothing.
        for (int cut = 0; cut <= r.in.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << r.name << ", cut at " << cut);
            TelnetCodec codec;
            if (r.opened)
                codec.openingRequests();
            // Feed appends to both arrays, so after the second call they hold the output of the
            // whole stream.
            QByteArray data, reply;
            codec.feed(u8(r.in), cut, &data, &reply);
            const QByteArray rest = r.in.mid(cut);
            codec.feed(u8(rest), int(rest.size()), &data, &reply);
            EXPECT_EQ(hex(data), hex(r.data));
            EXPECT_EQ(hex(reply), hex(r.reply));
            EXPECT_EQ(codec.comPort(), r.comPort);
            EXPECT_EQ(codec.comPortReplies(), r.comPortReplies);
        }
        // A single cut interrupts the parser once; here it stops after each byte, so its state has
        // to survive many calls in a row.
        SCOPED_TRACE(testing::Message() << r.name << ", a byte at a time");
        TelnetCodec codec;
        if (r.opened)
            codec.openingRequests();
        QByteArray data, reply;
        for (char c : r.in)
            codec.feed(reinterpret_cast<const uint8_t *>(&c), 1, &data, &reply);
        EXPECT_EQ(hex(data), hex(r.data));
        EXPECT_EQ(hex(reply), hex(r.reply));
    }
}

TEST(TelnetCodec, KeepsOnlyTheLastComPortReplies)
{
    TelnetCodec codec;
    QByteArray data, reply;
    // The loop number is the payload, which shows later which replies were kept. It stays below
    // 255, so no byte needs escaping.
    for (int i = 0; i < 40; ++i) {
        const QByteArray notify = bytes({IAC, SB, COMPORT, 107, i, IAC, SE}); // modem state
        codec.feed(u8(notify), int(notify.size()), &data, &reply);
    }
    // An assert, because front and back below must not be called on an empty container.
    ASSERT_EQ(codec.comPortReplies().size(), TelnetCodec::kKeptReplies);
    EXPECT_EQ(codec.comPortReplies().back().second, bytes({39}));
    // The oldest replies go first. Of the numbers 0 to 39 the last kKeptReplies remain: a limit of
    // 16, say, would leave 24 to 39.
    EXPECT_EQ(codec.comPortReplies().front().second, bytes({40 - int(TelnetCodec::kKeptReplies)}));
}

TEST(TelnetCodec, AgreesOnceAndAnswersALaterRefusal)
{
    TelnetCodec codec;
    QByteArray data, reply;
    // The first DO turns our side on and is answered with WILL; the second finds it on already and
    // gets silence. Answering it could set two Telnet ends replying to each other without end.
    const QByteArray twice = bytes({IAC, DO, BINARY, IAC, DO, BINARY});
    codec.feed(u8(twice), int(twice.size()), &data, &reply);
    EXPECT_EQ(hex(reply), hex(bytes({IAC, WILL, BINARY}))); // a repeated request is not answered again
    EXPECT_TRUE(codec.localOn(BINARY));
    // Feed appends, so without this the earlier WILL would still stand before the WONT expected
    // next.
    reply.clear();
    // Turning an option off works the same way: the first DONT changes the state and is confirmed
    // with WONT, the second changes nothing.
    const QByteArray dont = bytes({IAC, DONT, BINARY, IAC, DONT, BINARY});
    codec.feed(u8(dont), int(dont.size()), &data, &reply);
    EXPECT_EQ(hex(reply), hex(bytes({IAC, WONT, BINARY})));
    EXPECT_FALSE(codec.localOn(BINARY));
    EXPECT_TRUE(data.isEmpty());
}

// A server that asks again, or asks anew after a refusal, gets each
// answer once a connection and is not obeyed a second time: no server can
// keep the port talking.
TEST(TelnetCodec, NeverGivesTheSameAnswerTwice)
{
    // An option number the codec does not support, so it refuses it in both directions.
    constexpr int OTHER = 99;
    // local picks the side that is checked: true for ours, driven by DO and DONT, false for the
    // server's, driven by WILL and WONT.
    struct Row {
        const char *name;
        bool opened;
        QByteArray in;
        QByteArray reply;
        uint8_t option; // whose state is checked after
        bool local;
        bool on;
    };
    const QByteArray signatureAsked = bytes({IAC, SB, COMPORT, 100, IAC, SE});
    // In the row asked anew, DO turns binary on with WILL and DONT turns it off with WONT. The
    // second DO would need another WILL, which is already spent, so it gets no answer and the
    // option stays off. After openingRequests that WILL is spent from the start, so only the WONT
    // is left to give.
    const Row rows[] = {
        {"an option we lack, asked of us again", false, bytes({IAC, DO, OTHER, IAC, DO, OTHER, IAC, DO, OTHER}),
         bytes({IAC, WONT, OTHER}), OTHER, true, false},
        {"an option we lack, offered again", false, bytes({IAC, WILL, OTHER, IAC, WILL, OTHER}),
         bytes({IAC, DONT, OTHER}), OTHER, false, false},
        {"asked anew after our refusal", false, bytes({IAC, DO, BINARY, IAC, DONT, BINARY, IAC, DO, BINARY}),
         bytes({IAC, WILL, BINARY, IAC, WONT, BINARY}), BINARY, true, false},
        {"offered anew after our refusal", false, bytes({IAC, WILL, SGA, IAC, WONT, SGA, IAC, WILL, SGA}),
         bytes({IAC, DO, SGA, IAC, DONT, SGA}), SGA, false, false},
        {"our own opening request counts as given", true,
         bytes({IAC, DO, BINARY, IAC, DONT, BINARY, IAC, DO, BINARY, IAC, DONT, BINARY}), bytes({IAC, WONT, BINARY}),
         BINARY, true, false},
        {"our signature, asked twice", false, signatureAsked + signatureAsked,
         bytes({IAC, SB, COMPORT, 0}) + QByteArray("bldc-config") + bytes({IAC, SE}), BINARY, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TelnetCodec codec;
        if (r.opened)
            codec.openingRequests();
        QByteArray data, reply;
        codec.feed(u8(r.in), int(r.in.size()), &data, &reply);
        EXPECT_EQ(hex(reply), hex(r.reply));
        EXPECT_EQ(r.local ? codec.localOn(r.option) : codec.remoteOn(r.option), r.on);
        EXPECT_TRUE(data.isEmpty());
        // The few repeats in these rows stay within the bound on idle requests: asking twice does
        // not by itself condemn a server.
        EXPECT_FALSE(codec.misbehaving());
    }
}

// Requests that change nothing are counted: a server's ordinary agreement
// is none of them, a flood of them marks the server as misbehaving.
TEST(TelnetCodec, CountsRequestsThatChangeNothingUpToABound)
{
    TelnetCodec codec;
    QByteArray data, reply;
    // Has to come before the server's agreement: without it, the DO and WILL below would be new
    // requests that need answers.
    codec.openingRequests();
    const QByteArray yes = bytes({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, COMPORT});
    codec.feed(u8(yes), int(yes.size()), &data, &reply);
    EXPECT_EQ(codec.idleRequests(), 0);
    EXPECT_EQ(codec.comPort(), TelnetCodec::ComPort::Accepted);
    EXPECT_TRUE(codec.heardTelnet());

    const QByteArray again = bytes({IAC, DO, 99});
    // Runs kMaxIdleRequests + 1 times. The first request draws the WONT and is not counted, the
    // others change nothing and are, so the count ends exactly at the bound.
    for (int i = 0; i <= TelnetCodec::kMaxIdleRequests; ++i) // the first is answered
        codec.feed(u8(again), int(again.size()), &data, &reply);
    EXPECT_EQ(codec.idleRequests(), TelnetCodec::kMaxIdleRequests);
    // The bound itself is still allowed; the next request goes past it.
    EXPECT_FALSE(codec.misbehaving());
    codec.feed(u8(again), int(again.size()), &data, &reply);
    EXPECT_TRUE(codec.misbehaving());
    // The one refusal is all that was written in the whole exchange, as the agreement and the
    // repeats added nothing.
    EXPECT_EQ(hex(reply), hex(bytes({IAC, WONT, 99})));

    // Data alone, even with a doubled 0xFF, is no Telnet.
    TelnetCodec raw;
    // IAC IAC is an escaped data byte, not a command. Counting it as Telnet would make a raw port
    // that happens to send two 0xFF bytes look like a Telnet server.
    const QByteArray line = bytes({0x01, 0x03, IAC, IAC, 0x02});
    raw.feed(u8(line), int(line.size()), &data, &reply);
    EXPECT_FALSE(raw.heardTelnet());
}

// ---- MBAP ----

QByteArray readRequest()
{
    const Frame f = buildReadFrame(1, 0x8000, 32);
    // Copies the bytes, as the frame is a local that ends with this function.
    return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
}

// Builds what a gateway sends: a seven-byte header, high byte first in each field, then the PDU
// without a CRC.
QByteArray adu(int transaction, int protocol, int unit, const QByteArray &pdu)
{
    // The length field counts the unit byte as well as the PDU: six bytes of PDU give 7, and 13
    // bytes in all.
    const int length = int(pdu.size()) + 1;
    return bytes({transaction >> 8, transaction & 0xFF, protocol >> 8, protocol & 0xFF, length >> 8, length & 0xFF,
                  unit}) +
           pdu;
}

TEST(MbapCodec, TurnsRtuRequestsIntoMbapWithRisingTransactionIds)
{
    MbapCodec codec;
    const QByteArray read = readRequest();
    // Encode drops the two CRC bytes and puts six header bytes before the unit address, so 8 bytes
    // become 12. The length of 6 covers the unit and five bytes of PDU, and the first id is 1.
    EXPECT_EQ(hex(codec.encode(u8(read), int(read.size()))),
              hex(bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x80, 0x00, 0x00, 0x20})));
    const Frame w = buildWriteSingleFrame(7, 0x8006, 0x01FF);
    EXPECT_EQ(hex(codec.encode(w.data(), int(w.size()))),
              hex(bytes({0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x07, 0x06, 0x80, 0x06, 0x01, 0xFF})));

    // A frame no drive would take goes nowhere and uses up no id.
    QByteArray spoilt = read;
    // Byte 7 is the last of the frame and belongs to the CRC, so one flipped bit there makes the
    // check fail while the request itself stays whole.
    spoilt[7] = char(spoilt[7] ^ 1);
    EXPECT_TRUE(codec.encode(u8(spoilt), int(spoilt.size())).isEmpty());
    // Three bytes are too few for an address, a function code and a CRC.
    EXPECT_TRUE(codec.encode(u8(read), 3).isEmpty());
    // Still the id of the write above: refused frames must not advance it, or the ids would no
    // longer match the requests that went out.
    EXPECT_EQ(codec.lastTransaction(), 2);
}

// The gateway's bytes after a request with transaction 1, cut at every
// place: the RTU frames delivered, with the CRC the link checks.
TEST(MbapCodec, ReassemblesRepliesAndDropsWhatNoDriveSaid)
{
    // A reply to function 3: four bytes of data follow, the registers 0x0100 and 0x00C8.
    const QByteArray regs = bytes({0x03, 0x04, 0x01, 0x00, 0x00, 0xC8});
    struct Row {
        const char *name;
        QByteArray in;
        std::vector<QByteArray> frames;
    };
    // Replies are matched by transaction id and protocol 0, not by unit: the row with unit 9 is
    // delivered although the request went to unit 1, and its frame carries the 9. Function 0x83 is
    // 3 with the top bit set, the mark of an exception. MBAP has no escaping, so FF FF stays two
    // bytes.
    const Row rows[] = {
        {"a reply", adu(1, 0, 1, regs), {withCrc(bytes({0x01}) + regs)}},
        {"another transaction's reply", adu(2, 0, 1, regs), {}},
        {"a stale reply, then the one awaited", adu(0, 0, 1, regs) + adu(1, 0, 1, regs),
         {withCrc(bytes({0x01}) + regs)}},
        {"another protocol", adu(1, 1, 1, regs), {}},
        // The gateway's own word goes on: the link tells it from the drive's.
        {"gateway: path unavailable", adu(1, 0, 1, bytes({0x83, 0x0A})), {withCrc(bytes({0x01, 0x83, 0x0A}))}},
        {"gateway: target failed to respond", adu(1, 0, 1, bytes({0x83, 0x0B})),
         {withCrc(bytes({0x01, 0x83, 0x0B}))}},
        {"the drive's own exception", adu(1, 0, 9, bytes({0x83, 0x02})), {withCrc(bytes({0x09, 0x83, 0x02}))}},
        {"a 0xFF in the reply is data", adu(1, 0, 1, bytes({0x06, 0x80, 0x06, 0xFF, 0xFF})),
         {withCrc(bytes({0x01, 0x06, 0x80, 0x06, 0xFF, 0xFF}))}},
    };
    const QByteArray request = readRequest();
    for (const Row &r : rows) {
        for (int cut = 0; cut <= r.in.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << r.name << ", cut at " << cut);
            MbapCodec codec;
            // The request has to go first: it takes id 1, and without it none of the replies below
            // would be awaited.
            codec.encode(u8(request), int(request.size()));
            std::vector<QByteArray> frames = codec.feed(u8(r.in), cut);
            const QByteArray rest = r.in.mid(cut);
            for (const QByteArray &f : codec.feed(u8(rest), int(rest.size())))
                frames.push_back(f);
            // Stops here on a wrong count, since the loop below indexes both vectors with the same
            // i.
            ASSERT_EQ(frames.size(), r.frames.size());
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(hex(frames[i]), hex(r.frames[i]));
                // A CRC taken over a frame that ends in its own CRC, low byte first, comes to 0;
                // this is how a receiver can check a frame in one pass.
                EXPECT_EQ(ModbusCrc16(u8(frames[i]), uint16_t(frames[i].size())), 0);
            }
            // No bytes may stay buffered, whether the reply was delivered or dropped. A request
            // still without its answer does not count as pending, as the rows with no frames show.
            EXPECT_FALSE(codec.pending());
        }
    }
}

// A request sent again byte for byte is a retry: each attempt has its own
// id, and the first attempt's answer coming late answers it. Once answered,
// the other attempts' answers are late; another request drops them all.
TEST(MbapCodec, ALateAnswerToAnEarlierAttemptOfTheSameRequestIsItsAnswer)
{
    const QByteArray regs = bytes({0x03, 0x02, 0x00, 0x2A});
    const QByteArray request = readRequest();
    MbapCodec codec;
    codec.encode(u8(request), int(request.size())); // id 1
    codec.encode(u8(request), int(request.size())); // id 2, the retry
    const QByteArray first = adu(1, 0, 1, regs);
    // Id 1 is no longer the newest, yet its answer is taken, because attempt 2 carried the same
    // bytes and the reply fits both.
    EXPECT_EQ(codec.feed(u8(first), int(first.size())).size(), 1u);
    const QByteArray second = adu(2, 0, 1, regs);
    // The first answer settled the request; a second frame here could be taken for the reply to
    // whatever is sent next.
    EXPECT_TRUE(codec.feed(u8(second), int(second.size())).empty());

    const Frame other = buildWriteSingleFrame(1, 0x8006, 5);
    codec.encode(u8(request), int(request.size())); // id 3, unanswered
    codec.encode(other.data(), int(other.size()));  // id 4
    const QByteArray late = adu(3, 0, 1, regs);
    // Id 3 was never answered, but the write sent after it is a different request, so register
    // values arriving now would answer the wrong question.
    EXPECT_TRUE(codec.feed(u8(late), int(late.size())).empty());
    // A write of a single register is acknowledged by echoing its address and value, here 0x8006
    // and 5.
    const QByteArray ack = adu(4, 0, 1, bytes({0x06, 0x80, 0x06, 0x00, 0x05}));
    EXPECT_EQ(codec.feed(u8(ack), int(ack.size())).size(), 1u);
}

TEST(MbapCodec, ABannerOrABrokenHeaderDoesNotSpoilTheNextReply)
{
    const QByteArray regs = bytes({0x03, 0x02, 0x00, 0x2A});
    const QByteArray request = readRequest();
    MbapCodec codec;
    // Read as a header, this text would have the protocol 0x7232, the characters r2, instead of 0.
    // None of it may be left in front of the reply, or the reply's own header would be read from
    // the wrong place.
    const QByteArray banner("ser2net port 2000 device /dev/ttyUSB0\r\n");
    EXPECT_TRUE(codec.feed(u8(banner), int(banner.size())).empty());
    codec.encode(u8(request), int(request.size()));
    const QByteArray reply = adu(1, 0, 1, regs);
    auto frames = codec.feed(u8(reply), int(reply.size()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hex(frames[0]), hex(withCrc(bytes({0x01}) + regs)));

    // A length field no Modbus frame has: what is buffered cannot be
    // framed, and goes; the next request's reply is found.
    const QByteArray junk = bytes({0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x03});
    EXPECT_TRUE(codec.feed(u8(junk), int(junk.size())).empty());
    EXPECT_FALSE(codec.pending());
    codec.encode(u8(request), int(request.size()));
    // The request just sent has id 2: the junk used up no id, though it carried the number 1.
    const QByteArray next = adu(2, 0, 1, regs);
    EXPECT_EQ(codec.feed(u8(next), int(next.size())).size(), 1u);

    // A new connection: the last request's reply no longer counts.
    codec.reset();
    EXPECT_TRUE(codec.feed(u8(next), int(next.size())).empty());
}

} // namespace
