#include "linkfixture.h"

#include "apperror.h"
#include "linksettings.h"

#include <random>

namespace {

TEST(Senders, HandOverTheFrameThenResetBothSlots)
{
    LinkFixture f;
    f.link.setReplyAction({QStringLiteral("x"), [] {}});
    f.link.setTimeoutAction({QStringLiteral("y"), [] {}});
    f.link.ModbusReadMulReg(0x8000, 32);
    ASSERT_EQ(f.comm.written.size(), 1u);
    EXPECT_EQ(f.comm.written[0], buildReadFrame(1, 0x8000, 32));
    EXPECT_EQ(f.link.replyAction().name, QStringLiteral("NoAction"));
    EXPECT_EQ(f.link.timeoutAction().name, QStringLiteral("ReportTimeout"));
    // Every request is timed, so that no answer is told; a full period from the send.
    EXPECT_TRUE(f.timer.isEnabled());
    EXPECT_EQ(f.timer.interval(), DriveLink::readTimeoutMs(f.comm.baudRate(), 32));
    EXPECT_TRUE(f.log.isEmpty()); // reads are not logged

    const uint16_t words[4] = {1, 2, 3, 4};
    f.link.ModbusWrMulReg(0x8014, words, 4);
    EXPECT_TRUE(f.log.isEmpty());
    // A write arms the timer itself, so that a lost acknowledgement is told.
    EXPECT_TRUE(f.timer.isEnabled());
    EXPECT_EQ(f.timer.interval(), 200);
    EXPECT_EQ(f.link.timeoutAction().name, QStringLiteral("ReportWriteLost"));
    f.link.ModbusSetSigReg(0x800C, 64);
    ASSERT_EQ(f.comm.written.size(), 3u);
    EXPECT_EQ(f.comm.written[1].size(), 17u);
    ASSERT_EQ(f.log.size(), 1);
    EXPECT_EQ(f.log[0], frameLogLine(f.comm.written[2]));
}

TEST(Senders, ClosedPortSendsNothingButResetsSlotsAndLogs)
{
    LinkFixture f;
    f.comm.stopComm();
    f.link.setReplyAction({QStringLiteral("x"), [] {}});
    f.link.ModbusSetSigReg(0x8001, 5);
    EXPECT_TRUE(f.comm.written.empty());
    EXPECT_EQ(f.link.replyAction().name, QStringLiteral("NoAction"));
    EXPECT_EQ(f.link.timeoutAction().name, QStringLiteral("ReportWriteLost"));
    EXPECT_EQ(f.log.size(), 1);
}

// What a stream of received bytes led to.
struct Outcome {
    RegisterBlock image{};
    int stores = 0, displays = 0, replies = 0;
    QStringList messages;
    bool operator==(const Outcome &o) const
    {
        return image == o.image && stores == o.stores && displays == o.displays && replies == o.replies
            && messages == o.messages;
    }
};

using Send = std::function<void(DriveLink &)>;

Outcome receive(const Send &send, const std::vector<uint8_t> &stream, const std::vector<size_t> &chunks,
                LinkFixture::Opening opening = LinkFixture::Opening::Plain)
{
    LinkFixture f(opening);
    send(f.link);
    f.countReplies();
    size_t at = 0;
    for (size_t n : chunks) {
        f.link.Comm1ReceiveData(stream.data() + at, int(n));
        at += n;
    }
    return {f.image, f.stores, f.displays, f.replies, f.notes.messages};
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stream of size bytes whole, byte by byte, and in random chunks.
std::vector<std::vector<size_t>> chunkings(size_t size)
{
    static std::mt19937 rng(2024);
    std::vector<std::vector<size_t>> all{{size}, std::vector<size_t>(size, 1)};
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<size_t> chunks;
        for (size_t left = size; left > 0;) {
            const size_t n = std::min<size_t>(left, 1 + rng() % 9);
            chunks.push_back(n);
            left -= n;
        }
        all.push_back(chunks);
    }
    return all;
}

TEST(Receiver, SameResultHoweverTheStreamIsChunked)
{
    auto badCrc = [](std::vector<uint8_t> b) { b.back() ^= 1; return b; };
    const auto ack6 = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    const auto ack16 = withCrc({1, 16, 0x80, 0x14, 0x00, 0x08});
    const Send read32 = [](DriveLink &l) { l.ModbusReadMulReg(0x8000, 32); };
    const Send write6 = [](DriveLink &l) { l.ModbusSetSigReg(0x8001, 5); };
    const Send write16 = [](DriveLink &l) {
        const uint16_t w[8] = {};
        l.ModbusWrMulReg(0x8014, w, 8);
    };
    struct Row {
        const char *name;
        Send send;
        std::vector<uint8_t> stream;
        Outcome expected;
    };
    RegisterBlock block{};
    for (int i = 0; i < 32; ++i)
        block[i] = uint16_t(0x0100 + i);
    const std::vector<Row> rows = {
        {"read reply", read32, readReply(1, 32), {block, 1, 1, 1, {}}},
        {"noise, other slave, another function's exception, then a reply", read32,
         concat({{0x00, 0xFF, 0x01, 0x05}, withCrc({2, 6, 0x80, 0, 0, 1}), withCrc({1, 0x86, 0x02}), readReply(1, 32)}),
         {block, 1, 1, 1, {}}},
        // A refusal is the answer: told at once, and what follows is noise.
        {"the read's exception, then a reply", read32, concat({withCrc({1, 0x83, 0x02}), readReply(1, 32)}),
         {{}, 0, 0, 0,
          {QStringLiteral("The drive refused the read of registers 0x8000 to 0x801F (illegal data address).")}}},
        {"60-byte read is dropped", read32, readReply(1, 30), {{}, 0, 0, 0, {}}},
        {"read with a bad CRC is dropped", read32, badCrc(readReply(1, 32)), {{}, 0, 0, 0, {}}},
        {"write-single ack", write6, ack6, {{}, 0, 0, 1, {}}},
        {"write-multiple ack", write16, ack16, {{}, 0, 0, 1, {}}},
        // Kept for the expiry to tell: the real answer may still come.
        {"bad write-single ack", write6, badCrc(ack6), {{}, 0, 0, 0, {}}},
        {"bad write-multiple ack", write16, badCrc(ack16), {{}, 0, 0, 0, {}}},
        {"oversized read is skipped, the reply after it taken", read32,
         concat({{1, 3, 200}, std::vector<uint8_t>(202, 0x11), readReply(1, 32)}),
         {block, 1, 1, 1, {}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        for (const auto &chunks : chunkings(r.stream.size()))
            EXPECT_EQ(receive(r.send, r.stream, chunks), r.expected);
    }
}

TEST(Receiver, StoresRegistersHighByteFirst)
{
    LinkFixture f;
    f.link.ModbusReadMulReg(0x8000, 32);
    const auto reply = readReply(1, 32, 0xA1B2);
    f.link.Comm1ReceiveData(reply.data(), int(reply.size()));
    EXPECT_EQ(f.image[0], 0xA1B2);
    EXPECT_EQ(f.image[31], 0xA1B2 + 31);
}

TEST(Receiver, BytesWithNoRequestWaitingAreNoiseAndArmNothing)
{
    // Before any request, after an answer, after a request was given up on:
    // counted, never taken, no timer, nothing told.
    const auto reply = readReply(1, 32, 0x0300);
    for (const char *when : {"nothing sent", "answered", "given up on"}) {
        SCOPED_TRACE(when);
        LinkFixture f;
        if (QLatin1String(when) != QLatin1String("nothing sent")) {
            f.comm.silent = QLatin1String(when) == QLatin1String("given up on");
            f.link.ModbusReadMulReg(0x8000, 32);
            f.answer();
            f.timer.advance(1000);
        }
        const QStringList before = f.notes.messages;
        const int stores = f.stores;
        const uint64_t stray = f.link.strayBytes();
        for (size_t at = 0; at < reply.size(); at += 10) {
            f.link.Comm1ReceiveData(reply.data() + at, int(std::min<size_t>(10, reply.size() - at)));
            EXPECT_FALSE(f.timer.isEnabled());
            f.clock.advance(30); // a reply in pieces 30 ms apart
        }
        f.timer.advance(10000);
        EXPECT_EQ(f.stores, stores);
        EXPECT_EQ(f.notes.messages, before);
        EXPECT_EQ(f.link.strayBytes(), stray + reply.size());
        EXPECT_NE(f.image[0], 0x0300);
    }
}

TEST(Receiver, ARequestHasOneAnswer)
{
    // A drive that answers twice: the second copy runs nothing and stores nothing.
    LinkFixture f;
    f.link.ModbusReadMulReg(0x8000, 32);
    f.countReplies();
    const auto first = readReply(1, 32, 0x0100);
    const auto second = readReply(1, 32, 0x0200);
    f.link.Comm1ReceiveData(first.data(), int(first.size()));
    EXPECT_FALSE(f.timer.isEnabled());
    f.link.Comm1ReceiveData(second.data(), int(second.size()));
    EXPECT_EQ(f.replies, 1);
    EXPECT_EQ(f.stores, 1);
    EXPECT_EQ(f.image[0], 0x0100);
    EXPECT_FALSE(f.timer.isEnabled());
}

TEST(Receiver, AStalePartialFrameNeverSwallowsTheAnswerWhateverTheSilence)
{
    // The gap is 3.5 characters of 10 bits (11 with parity), never under the
    // USB floor; it decides when an expiry may run, not what the answer is.
    struct Row {
        int baud;
        int64_t gapUs;
        Comm::Parity parity = Comm::Parity::None;
    };
    for (const Row &r : {Row{1200, 29166}, Row{1200, 32083, Comm::Parity::Even}, Row{2400, 20000},
                         Row{9600, 20000}, Row{115200, 20000}}) {
        for (const bool staleAfterSend : {false, true}) {
            for (const bool longer : {false, true}) {
                SCOPED_TRACE(testing::Message() << r.baud << " baud, stale bytes " << (staleAfterSend ? "after" : "before")
                                                << " the send, silence " << (longer ? "over" : "within") << " the gap");
                LinkFixture f;
                f.comm.setBaudRate(r.baud);
                f.comm.setParity(r.parity);
                EXPECT_EQ(f.link.frameGapUs(), r.gapUs);
                // Cut short: the start of an acknowledgement of the same shape.
                const auto stale = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
                if (!staleAfterSend)
                    f.link.Comm1ReceiveData(stale.data(), 5);
                f.link.ModbusSetSigReg(0x8002, 7);
                f.countReplies();
                if (staleAfterSend)
                    f.link.Comm1ReceiveData(stale.data(), 5);
                f.clock.advanceUs(longer ? r.gapUs + 1 : r.gapUs);
                const auto ack = withCrc({1, 6, 0x80, 0x02, 0x00, 0x07});
                f.link.Comm1ReceiveData(ack.data(), 1);
                f.clock.advanceUs(7 * f.link.charUs());
                f.link.Comm1ReceiveData(ack.data() + 1, 7);
                EXPECT_EQ(f.replies, 1);
                EXPECT_TRUE(f.notes.messages.isEmpty());
                EXPECT_EQ(f.link.rxState(), DriveLink::WaitAddress);
            }
        }
    }
}

TEST(Receiver, AnAnswerInPiecesFarApartIsTakenWithinItsTimeout)
{
    // A serial device server or a USB adapter may hand a reply over in
    // pieces tens of milliseconds apart: the pieces are one answer.
    struct Row {
        const char *name;
        std::vector<size_t> pieces;
        int apartMs;
    };
    const Row rows[] = {
        {"64 + 5 bytes 40 ms apart", {64, 5}, 40},
        {"three pieces 30 ms apart", {10, 30, 29}, 30},
        {"byte by byte, 2 ms apart", std::vector<size_t>(69, 1), 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        f.comm.setBaudRate(115200);
        f.link.ModbusReadMulReg(0x8000, 32);
        f.link.setTimeoutAction({QStringLiteral("no retry here"), [&] { f.timer.setEnabled(false); }});
        f.countReplies();
        const auto reply = readReply(1, 32, 0x0400);
        size_t at = 0;
        for (size_t n : r.pieces) {
            f.link.Comm1ReceiveData(reply.data() + at, int(n));
            at += n;
            if (at < reply.size())
                f.timer.advance(r.apartMs);
        }
        EXPECT_EQ(f.replies, 1);
        EXPECT_EQ(f.image[0], 0x0400);
    }
}

TEST(Receiver, BytesReadLateByABusyProgramAreNotTakenForSilence)
{
    // 50 ms without a chunk at 9600 baud: had the line been talking all the
    // while, the next chunk holds about 48 bytes; if it holds 3, the line was
    // silent and the frame is dead.
    for (const bool talking : {true, false}) {
        SCOPED_TRACE(talking ? "busy program" : "silent line");
        LinkFixture f;
        f.link.ModbusReadMulReg(0x8000, 32);
        const auto reply = readReply(1, 32);
        f.link.Comm1ReceiveData(reply.data(), 10);
        f.clock.advance(50);
        const int rest = talking ? int(reply.size()) - 10 : 3;
        f.link.Comm1ReceiveData(reply.data() + 10, rest);
        EXPECT_EQ(f.stores, talking ? 1 : 0);
        if (!talking) {
            // The dead frame does not swallow the next reply.
            f.clock.advance(50);
            const auto next = readReply(1, 32, 0x0500);
            f.link.Comm1ReceiveData(next.data(), int(next.size()));
            EXPECT_EQ(f.stores, 1);
            EXPECT_EQ(f.image[0], 0x0500);
        }
    }
}

TEST(Receiver, ReplyStillArrivingWhenARequestIsSentIsTaken)
{
    LinkFixture f;
    f.link.ModbusReadMulReg(0x8000, 32);
    const auto reply = readReply(1, 32, 0x0700);
    f.link.Comm1ReceiveData(reply.data(), 40);
    f.link.ModbusReadMulReg(0x8000, 30); // a retry goes out meanwhile
    f.clock.advance(5);
    f.link.Comm1ReceiveData(reply.data() + 40, int(reply.size()) - 40);
    EXPECT_EQ(f.stores, 1);
    EXPECT_EQ(f.image[31], 0x0700 + 31);
}

TEST(Receiver, OpeningOrClosingThePortDropsAPartialFrame)
{
    LinkFixture f;
    const auto stale = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    f.link.Comm1ReceiveData(stale.data(), 5);
    f.link.resetReceiver();
    f.link.ModbusSetSigReg(0x8002, 7);
    f.countReplies();
    f.answer(); // the read that learns the adapter anew, then the write's acknowledgement
    EXPECT_EQ(f.replies, 1);
    EXPECT_EQ(f.drive.reg(2), 7);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

// A reply whose bytes come one character apart at 1200 baud, starting
// startMs after the timer was armed for 200 ms; stopAfter cuts it short.
struct Trickle {
    int startMs;
    size_t stopAfter;
};

TEST(Receiver, ExpiryWaitsWhileTheDriveIsTalking)
{
    const auto reply = readReply(1, 32);
    struct Row {
        const char *name;
        Trickle trickle;
        int timeouts;     // runs of the timeout action by the end
        int64_t firstAtUs; // when it first ran, after arming; -1: never
    };
    const int64_t charUs = 10'000'000 / 1200;
    const int64_t gapUs = 35'000'000 / 1200;
    const Row rows[] = {
        {"reply across the expiry completes", {150, reply.size()}, 0, -1},
        {"reply stops mid-frame: one expiry, a gap after its last byte", {150, 20},
         1, 150'000 + 20 * charUs + gapUs + 1},
        {"reply starting after the expiry", {250, reply.size()}, 1, 200'000},
        {"no reply", {0, 0}, 1, 200'000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        f.comm.setBaudRate(1200);
        f.link.ModbusReadMulReg(0x8000, 32);
        f.countReplies();
        const int64_t armedAt = f.clock.nowUs();
        int timeouts = 0;
        int64_t firstAt = -1;
        f.link.setTimeoutAction({QStringLiteral("count"), [&] {
                                     if (timeouts++ == 0)
                                         firstAt = f.clock.nowUs() - armedAt;
                                     f.timer.setEnabled(false);
                                 }});
        f.timer.setInterval(200);
        f.timer.setEnabled(true);
        f.clock.advance(r.trickle.startMs);
        for (size_t i = 0; i < r.trickle.stopAfter; ++i) {
            f.clock.advanceUs(charUs);
            f.link.Comm1ReceiveData(&reply[i], 1);
        }
        f.clock.advance(2000);
        EXPECT_EQ(timeouts, r.timeouts);
        EXPECT_EQ(firstAt, r.firstAtUs);
        // A reply that starts after the request was given up on is no answer.
        EXPECT_EQ(f.replies, r.timeouts == 0 ? 1 : 0);
        EXPECT_FALSE(f.link.expiryDeferred());
        // Whatever came before, the next request's reply is taken whole.
        f.link.ModbusReadMulReg(0x8000, 32);
        f.link.Comm1ReceiveData(reply.data(), int(reply.size()));
        EXPECT_EQ(f.image[0], 0x0100);
    }
}

TEST(Receiver, ShortReadReplyIsStoredWhereItsRequestAskedFor)
{
    struct Row {
        const char *name;
        int readStart, readCount; // the read in flight; 0 count: a write followed it
        int replyCount;
        int firstStored, stored; // image words changed
    };
    const Row rows[] = {
        {"retry of 30", 0x8000, 30, 30, 0, 30},
        {"full read while 30 are asked for", 0x8000, 30, 32, 0, 32},
        {"three from the middle", 0x8005, 3, 3, 5, 3},
        {"count other than asked for", 0x8000, 32, 30, 0, 0},
        {"beyond the block", 0x801E, 4, 4, 0, 0},
        {"no read in flight", 0x8000, 0, 30, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        f.image.fill(0xEEEE);
        if (r.readCount > 0) {
            f.link.ModbusReadMulReg(uint16_t(r.readStart), uint16_t(r.readCount));
        } else {
            f.link.ModbusReadMulReg(uint16_t(r.readStart), 30);
            f.link.ModbusSetSigReg(0x8001, 1);
        }
        f.countReplies();
        f.timer.setEnabled(true);
        const auto reply = readReply(1, r.replyCount, 0x0200);
        f.link.Comm1ReceiveData(reply.data(), int(reply.size()));
        EXPECT_EQ(f.timer.isEnabled(), r.stored == 0); // only an answer ends the wait
        EXPECT_EQ(f.stores, r.stored ? 1 : 0);
        EXPECT_EQ(f.displays, r.stored ? 1 : 0);
        EXPECT_EQ(f.replies, r.stored ? 1 : 0);
        for (int k = 0; k < kImageWords; ++k) {
            const bool inside = k >= r.firstStored && k < r.firstStored + r.stored;
            EXPECT_EQ(f.image[size_t(k)], inside ? 0x0200 + (k - r.firstStored) : 0xEEEE) << "word " << k;
        }
    }
}

TEST(Receiver, ErrorsInActionsAreShownAndTheStreamGoesOn)
{
    LinkFixture f;
    f.comm.silent = true;
    f.link.ModbusSetSigReg(0x8001, 5);
    int runs = 0;
    // Its first run sends the request that the second acknowledgement answers.
    Action throwing;
    throwing = {QStringLiteral("throws"), [&] {
                    if (++runs == 1) {
                        f.link.ModbusSetSigReg(0x8001, 5);
                        f.link.setReplyAction(throwing);
                    }
                    throw AppError(QStringLiteral("cannot go on"));
                }};
    f.link.setReplyAction(throwing);
    const auto ack = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    std::vector<uint8_t> twice = ack;
    twice.insert(twice.end(), ack.begin(), ack.end());
    f.comm.inject(twice);
    f.comm.deliver(); // through the port's receive handler
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(f.notes.errors, (QStringList{QStringLiteral("cannot go on."), QStringLiteral("cannot go on.")}));

    f.link.ModbusSetSigReg(0x8001, 6);
    f.link.setTimeoutAction({QStringLiteral("throws"), [&] { throw AppError(QStringLiteral("timer")); }});
    f.timer.advance(f.timer.interval()); // through the timer's expiry handler
    EXPECT_EQ(f.notes.errors.size(), 3);
    EXPECT_EQ(f.notes.errors.back(), QStringLiteral("timer."));
}

TEST(Receiver, AddressChangedBeforeTheFrameCompletesDropsIt)
{
    LinkFixture f;
    f.link.ModbusSetSigReg(0x8001, 5);
    f.countReplies();
    const auto ack = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    f.link.Comm1ReceiveData(ack.data(), 4);
    f.link.setTerminalAddress(2);
    f.link.Comm1ReceiveData(ack.data() + 4, 4);
    EXPECT_EQ(f.replies, 0);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(Receiver, ARequestToAnotherAddressHasNoAnswerFromTheNewOne)
{
    LinkFixture f;
    f.comm.silent = true;
    f.link.setTerminalAddress(0x63);
    f.link.ModbusSetSigReg(0x8000, 1);
    f.countReplies();
    f.link.setTerminalAddress(1);
    const auto ack = withCrc({1, 6, 0x80, 0x00, 0x00, 0x01});
    f.link.Comm1ReceiveData(ack.data(), int(ack.size()));
    EXPECT_EQ(f.replies, 0);
    EXPECT_FALSE(f.link.inFlight().has_value());
}

TEST(Receiver, BytesArrivingWhileABoxIsOpenAreTakenOnceInOrderAndStayBounded)
{
    LinkFixture f;
    f.link.ModbusSetSigReg(0x8002, 6);
    const auto first = withCrc({1, 6, 0x80, 0x02, 0x00, 0x06});
    const auto good = withCrc({1, 6, 0x80, 0x03, 0x00, 0x07});
    // The first ack's action sends the next write and opens a box, whose
    // nested loop sees that write's ack arrive in two pieces, then a flood
    // of noise.
    f.link.setReplyAction({QStringLiteral("box"), [&] {
                               f.link.ModbusSetSigReg(0x8003, 7);
                               f.countReplies();
                               f.notes.message(QStringLiteral("shown"));
                           }});
    bool nested = false;
    size_t mostPending = 0;
    f.notes.onBox = [&] {
        if (nested)
            return;
        nested = true;
        f.link.Comm1ReceiveData(good.data(), 3);
        f.link.Comm1ReceiveData(good.data() + 3, int(good.size()) - 3);
        const std::vector<uint8_t> noise(1000, 0x55);
        for (int i = 0; i < 1000; ++i) {
            f.link.Comm1ReceiveData(noise.data(), int(noise.size()));
            mostPending = std::max(mostPending, f.link.pendingBytes());
        }
    };
    f.link.Comm1ReceiveData(first.data(), int(first.size()));
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("shown")});
    EXPECT_EQ(f.replies, 1); // the good ack, once
    EXPECT_LE(mostPending, DriveLink::kMaxPendingBytes);
    EXPECT_EQ(f.link.pendingBytes(), 0u);
    EXPECT_EQ(f.link.rxState(), DriveLink::WaitAddress);
}

TEST(Receiver, TakesOnlyTheAnswerToTheRequestInFlight)
{
    // The write of Vp 222 in flight unless a row sends something else.
    const Send writeVp = [](DriveLink &l) { l.ModbusSetSigReg(0x8006, 222); };
    struct Row {
        const char *name;
        Send send;
        std::vector<uint8_t> reply;
        bool taken;
        bool sends = true;
    };
    const Row rows[] = {
        {"its acknowledgement", writeVp, withCrc({1, 6, 0x80, 0x06, 0x00, 0xDE}), true},
        {"stale acknowledgement of another register", writeVp, withCrc({1, 6, 0x80, 0x0C, 0x00, 0x40}), false},
        {"acknowledgement of another value", writeVp, withCrc({1, 6, 0x80, 0x06, 0x00, 0xDF}), false},
        {"write-multiple acknowledgement for a write-single", writeVp, withCrc({1, 16, 0x80, 0x06, 0x00, 0x01}), false},
        {"read reply during a write", writeVp, readReply(1, 32), false},
        {"write-multiple acknowledgement of another count",
         [](DriveLink &l) {
             const uint16_t w[8] = {};
             l.ModbusWrMulReg(0x8014, w, 8);
         },
         withCrc({1, 16, 0x80, 0x14, 0x00, 0x07}), false},
        {"unsolicited read reply", [](DriveLink &) {}, readReply(1, 32), false, false},
        {"reply to a read after a write was sent",
         [](DriveLink &l) {
             l.ModbusReadMulReg(0x8000, 32);
             l.ModbusSetSigReg(0x8006, 222);
         },
         readReply(1, 32), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        f.image.fill(0x1234);
        r.send(f.link);
        f.countReplies();
        f.link.Comm1ReceiveData(r.reply.data(), int(r.reply.size()));
        EXPECT_EQ(f.replies, r.taken ? 1 : 0);
        EXPECT_EQ(f.stores, 0);
        EXPECT_EQ(f.image[6], 0x1234);
        EXPECT_TRUE(f.notes.messages.isEmpty());
        // Only an answer ends the wait: the write's timeout runs on, and
        // bytes with nothing outstanding arm nothing.
        EXPECT_EQ(f.timer.isEnabled(), !r.taken && r.sends);
    }
}

TEST(Receiver, ExceptionReplyToTheRequestInFlightEndsIt)
{
    struct Row {
        const char *name;
        std::vector<uint8_t> reply;
        int lost; // runs of the write's timeout action, at once
    };
    const Row rows[] = {
        {"its exception: its timeout action tells it", withCrc({1, 0x86, 0x03}), 1},
        {"another function's exception", withCrc({1, 0x83, 0x02}), 0},
        {"spoiled CRC", {1, 0x86, 0x03, 0x00, 0x00}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        f.send(LineRequest::write(0x8006, 222));
        // The exception, then the acknowledgement of a late duplicate: once
        // refused, nothing is in flight and the acknowledgement is not taken.
        std::vector<uint8_t> bytes = r.reply;
        const auto ack = withCrc({1, 6, 0x80, 0x06, 0x00, 0xDE});
        bytes.insert(bytes.end(), ack.begin(), ack.end());
        f.link.Comm1ReceiveData(bytes.data(), int(bytes.size()));
        const std::vector<LineEnd> lost = f.failedEnds();
        EXPECT_EQ(int(lost.size()), r.lost);
        if (r.lost) {
            EXPECT_EQ(lost[0].failure.kind, DriveLink::Failure::Refused);
            EXPECT_EQ(lost[0].failure.code, 3);
            EXPECT_FALSE(f.link.awaitingAnswer());
            EXPECT_FALSE(f.timer.isEnabled());
        }
        // The exception never runs the reply action, and once it ended the
        // request, the acknowledgement after it is noise.
        EXPECT_EQ(f.answeredEnds(), r.lost ? 0 : 1);
    }
}

TEST(Idle, ToldWhenATransactionEndsAndItsHandlingSentNothingNew)
{
    enum class End { Answered, AnsweredAndChained, Refused, GivenUp, GivenUpAndRetried };
    struct Row {
        const char *name;
        End end;
        int idles;
    };
    const Row rows[] = {
        {"answered", End::Answered, 1},
        {"its action sends the next request", End::AnsweredAndChained, 0},
        {"refused with an exception", End::Refused, 1},
        {"given up on", End::GivenUp, 1},
        {"given up on and sent again", End::GivenUpAndRetried, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        int idles = 0;
        f.link.hooks().idle = [&] { ++idles; };
        f.comm.silent = r.end == End::GivenUp || r.end == End::GivenUpAndRetried;
        if (r.end == End::Refused)
            f.comm.fault = [](const std::vector<uint8_t> &) { return MemoryComm::Fault::Exception; };
        f.link.ModbusSetSigReg(0x8006, 1234);
        if (r.end == End::AnsweredAndChained)
            f.link.setReplyAction({QStringLiteral("next"), [&] {
                                       f.comm.silent = true; // its answer is still to come
                                       f.link.ModbusSetSigReg(0x8007, 5);
                                   }});
        if (r.end == End::GivenUpAndRetried)
            f.link.setTimeoutAction({QStringLiteral("again"), [&] { f.link.ModbusSetSigReg(0x8006, 1234); }});
        EXPECT_EQ(idles, 0); // sending is no pause
        f.comm.deliver();
        if (f.comm.silent && r.end != End::AnsweredAndChained)
            f.timer.advance(DriveLink::writeTimeoutMs(f.comm.baudRate(), 8));
        EXPECT_EQ(idles, r.idles);
        EXPECT_EQ(f.link.awaitingAnswer(), r.idles == 0);
    }
}

TEST(WriteTimeout, LostAcknowledgementIsToldAfterTheLineTimePlusTurnaroundAndLatencyAtLeast200Ms)
{
    struct Row {
        int baud;
        int timeoutMs; // 16 characters of 10 bits, plus 50 ms and a USB adapter's 16, at least 200
    };
    for (const Row &r : {Row{300, 600}, Row{1200, 200}, Row{9600, 200}, Row{115200, 200}}) {
        SCOPED_TRACE(r.baud);
        EXPECT_EQ(DriveLink::writeTimeoutMs(r.baud, 8), r.timeoutMs);
        LinkFixture f;
        f.comm.setBaudRate(r.baud);
        f.comm.silent = true;
        f.send(LineRequest::write(0x8006, 222));
        f.timer.advance(r.timeoutMs - 1);
        EXPECT_TRUE(f.ends.empty());
        f.timer.advance(1);
        ASSERT_EQ(f.failedEnds().size(), 1u);
        const Request &lost = f.ends[0].request;
        EXPECT_EQ(lost.function, 6);
        EXPECT_EQ(lost.start, 0x8006);
        EXPECT_EQ(lost.value, 222);
        EXPECT_EQ(f.ends[0].failure.kind, DriveLink::Failure::NoAnswer);
        EXPECT_FALSE(f.timer.isEnabled());
        f.timer.advance(10000);
        EXPECT_EQ(f.ends.size(), 1u);
    }
}

TEST(WriteTimeout, TheLinksMeasuredLatencyIsAllowedFor)
{
    // A drive behind a network: each answer comes 150 ms after the line
    // time; timeouts and the read retry period make room for it.
    LinkFixture f;
    f.comm.pace(f.clock, 115200, 150'000);
    EXPECT_EQ(f.link.latencyMs(), DriveLink::kUsbLatencyMs); // nothing measured yet
    f.link.ModbusReadMulReg(0x8000, 32);
    f.countReplies();
    f.comm.runFor(1'000'000);
    ASSERT_EQ(f.replies, 1);
    // The slowest share measured, plus how far it moved: the opening's
    // read came back at once.
    EXPECT_GE(f.link.latencyMs(), 2 * 150);
    EXPECT_LE(f.link.latencyMs(), 2 * 150 + 4);
    f.link.ModbusSetSigReg(0x8006, 1);
    EXPECT_EQ(f.timer.interval(), DriveLink::writeTimeoutMs(115200, 8, f.link.latencyMs()));
    EXPECT_GE(f.timer.interval(), 150 + DriveLink::kWriteTurnaroundMs);
    f.countReplies();
    f.comm.runFor(1'000'000);
    EXPECT_EQ(f.replies, 2); // no expiry before its answer
    EXPECT_TRUE(f.notes.messages.isEmpty());
    // Another opening may be another link.
    f.link.resetReceiver();
    EXPECT_EQ(f.link.latencyMs(), DriveLink::kUsbLatencyMs);
}

TEST(PortLost, EndsWhatWasOutstandingAndSaysSoOnce)
{
    LinkFixture f;
    int told = 0;
    f.link.hooks().portLost = [&](const QString &) { ++told; };
    LineUser sequence(f.link, LinePriority::Sequence);
    ASSERT_TRUE(sequence.hold());
    f.link.ModbusSetSigReg(0x8006, 222);
    f.link.setTimeoutAction({QStringLiteral("retry"), [&] { f.link.ModbusSetSigReg(0x8006, 222); }});
    const auto partial = withCrc({1, 6, 0x80, 0x06, 0x00, 0xDE});
    f.link.Comm1ReceiveData(partial.data(), 3);
    f.comm.stopComm();
    f.link.portLost(QStringLiteral("Input/output error"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(f.link.lostReason(), QStringLiteral("Input/output error"));
    EXPECT_FALSE(f.link.queue().held());
    EXPECT_FALSE(f.link.inFlight().has_value());
    EXPECT_EQ(f.link.rxState(), DriveLink::WaitAddress);
    f.timer.advance(10000);
    EXPECT_EQ(f.comm.written.size(), 1u); // no retry
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(f.notes.messages.isEmpty()); // the layers above say it, naming their own way back
}

TEST(RoundTrip, ReadWriteSingleAndWriteMultipleAgainstTheDriveModel)
{
    LinkFixture f;
    f.link.ModbusSetSigReg(0x8006, 1234);
    f.countReplies();
    f.comm.deliver(1);
    EXPECT_EQ(f.drive.reg(6), 1234);
    EXPECT_EQ(f.replies, 1);

    const uint16_t speeds[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    f.link.ModbusWrMulReg(0x8014, speeds, 8);
    f.countReplies();
    f.comm.deliver(3);
    EXPECT_EQ(f.replies, 2);
    EXPECT_EQ(f.drive.reg(27), 80);

    f.link.ModbusReadMulReg(0x8000, 32);
    f.comm.deliver();
    EXPECT_EQ(f.stores, 1);
    EXPECT_EQ(f.image, f.drive.registers());
}

TEST(RoundTrip, DriveModelAnswersExceptionsAndIgnoresOtherSlaves)
{
    DriveModel drive(1);
    const auto outside = buildReadFrame(1, 0x8010, 32);
    auto replies = drive.receive(outside.data(), outside.size());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], withCrc({1, 0x83, 0x02}));
    const auto other = buildWriteSingleFrame(2, 0x8006, 1);
    EXPECT_TRUE(drive.receive(other.data(), other.size()).empty());
    const auto partial = buildReadFrame(1, 0x8005, 3);
    replies = drive.receive(partial.data(), partial.size());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 11u);
}

// Every request handed back by the adapter, a drive answering it or none: a
// write counts as done only when a drive acknowledged it, and a read's echo
// never stands in for its answer. Two transactions each, from a port just
// opened: the first teaches the link what it can, the second relies on it.
TEST(Echo, OnlyADriveAcknowledgesAWriteOrAnswersARead)
{
    enum class Kind { WriteSingle, WriteMultiple, Read };
    const std::pair<Kind, const char *> kinds[] = {
        {Kind::WriteSingle, "write single"}, {Kind::WriteMultiple, "write multiple"}, {Kind::Read, "read"}};
    for (const bool echoes : {false, true}) {
        for (const bool drive : {true, false}) {
            for (const auto &[kind, kindName] : kinds) {
                SCOPED_TRACE(testing::Message() << (echoes ? "echoing" : "plain") << " adapter, "
                                                << (drive ? "a drive" : "no drive") << ", " << kindName);
                LinkFixture f(LinkFixture::Opening::Fresh);
                f.comm.echo = echoes;
                f.comm.silent = !drive;
                for (int round = 0; round < 2; ++round) {
                    SCOPED_TRACE(round == 0 ? "first" : "second");
                    const uint16_t value = uint16_t(100 + round);
                    const uint16_t words[3] = {value, value, value};
                    if (kind == Kind::WriteSingle)
                        f.link.ModbusSetSigReg(0x8006, value);
                    else if (kind == Kind::WriteMultiple)
                        f.link.ModbusWrMulReg(0x8014, words, 3);
                    else
                        f.link.ModbusReadMulReg(0x8000, 32);
                    int replies = 0;
                    int timeouts = 0;
                    f.link.setReplyAction({QStringLiteral("count"), [&] { ++replies; }});
                    f.link.setTimeoutAction({QStringLiteral("count"), [&] {
                                                 ++timeouts;
                                                 f.timer.setEnabled(false);
                                             }});
                    if (kind == Kind::Read) { // as a read's caller does
                        f.timer.setInterval(200);
                        f.timer.setEnabled(true);
                    }
                    f.answer(round == 0 ? 0 : 1);
                    f.timer.advance(1000);
                    EXPECT_EQ(replies, drive ? 1 : 0);
                    EXPECT_EQ(timeouts, drive ? 0 : 1);
                    if (kind == Kind::WriteSingle) {
                        EXPECT_EQ(f.drive.reg(6), drive ? value : 300);
                    }
                    if (kind == Kind::WriteMultiple) {
                        EXPECT_EQ(f.drive.reg(22), drive ? value : 1667);
                    }
                    if (kind == Kind::Read) {
                        EXPECT_EQ(f.stores, drive ? round + 1 : 0);
                    }
                }
                EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join(' ').toStdString();
                const auto learnt = !drive ? DriveLink::Echo::Unknown
                                   : echoes ? DriveLink::Echo::Echoes
                                            : DriveLink::Echo::None;
                EXPECT_EQ(f.link.echo(), learnt);
            }
        }
    }
}

TEST(Echo, AWriteGoesOutAfterAOneRegisterReadUntilAReadWasAnswered)
{
    const Frame probe = buildReadFrame(1, 0x8000, 1);
    const Frame write = buildWriteSingleFrame(1, 0x800C, 64);
    struct Row {
        const char *name;
        std::function<void(LinkFixture &)> before; // on a port just opened
        bool probes;
    };
    const Row rows[] = {
        {"port just opened", [](LinkFixture &) {}, true},
        {"a read answered",
         [](LinkFixture &f) {
             f.link.ModbusReadMulReg(0x8000, 32);
             f.answer();
         },
         false},
        {"a poll answered",
         [](LinkFixture &f) {
             f.link.pollRead(0x8005, 8);
             f.answer();
         },
         false},
        {"a read refused with an exception",
         [](LinkFixture &f) {
             f.comm.fault = [](const std::vector<uint8_t> &) { return MemoryComm::Fault::Exception; };
             f.link.ModbusReadMulReg(0x8000, 32);
             f.answer();
             f.comm.fault = nullptr;
         },
         false},
        {"a read unanswered",
         [](LinkFixture &f) {
             f.comm.fault = [](const std::vector<uint8_t> &) { return MemoryComm::Fault::Lost; };
             f.link.ModbusReadMulReg(0x8000, 32);
             f.timer.setEnabled(true);
             f.timer.advance(1000);
             f.comm.fault = nullptr;
         },
         true},
        {"a read answered, then the port reopened",
         [](LinkFixture &f) {
             f.link.ModbusReadMulReg(0x8000, 32);
             f.answer();
             f.comm.stopComm();
             f.link.resetReceiver();
             f.comm.startComm();
             f.link.resetReceiver();
         },
         true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f(LinkFixture::Opening::Fresh);
        r.before(f);
        f.comm.written.clear();
        f.notes.messages.clear();
        const int stores = f.stores;

        f.link.ModbusSetSigReg(0x800C, 64);
        f.countReplies();
        ASSERT_EQ(f.comm.written.size(), 1u);
        EXPECT_EQ(f.comm.written[0], r.probes ? probe : write);
        // The write is logged when it goes out, and the line is busy meanwhile.
        EXPECT_EQ(f.log.size(), r.probes ? 0 : 1);
        EXPECT_TRUE(f.link.awaitingAnswer());
        f.answer();
        EXPECT_EQ(f.comm.written, (r.probes ? std::vector<Frame>{probe, write} : std::vector<Frame>{write}));
        EXPECT_EQ(f.log, QStringList{frameLogLine(write)});
        EXPECT_EQ(f.replies, 1);
        EXPECT_EQ(f.drive.reg(12), 64);
        EXPECT_EQ(f.stores, stores); // the read before a write only teaches
        EXPECT_FALSE(f.link.awaitingAnswer());
        EXPECT_EQ(f.link.echo(), DriveLink::Echo::None);

        // Known now: the next write goes out at once.
        f.comm.written.clear();
        f.link.ModbusSetSigReg(0x8006, 5);
        EXPECT_EQ(f.comm.written, std::vector<Frame>{buildWriteSingleFrame(1, 0x8006, 5)});
    }

    // A drive that refuses the read before a write has answered all the
    // same: the write goes out, and the refusal is not told.
    LinkFixture f(LinkFixture::Opening::Fresh);
    int refusals = 0; // told as the write's loss
    f.comm.fault = [](const std::vector<uint8_t> &q) {
        return q[1] == kReadHoldingRegisters ? MemoryComm::Fault::Exception : MemoryComm::Fault::None;
    };
    f.link.ModbusSetSigReg(0x800C, 64);
    f.link.setTimeoutAction({QStringLiteral("lost"), [&] { ++refusals; }});
    f.countReplies();
    f.answer();
    EXPECT_EQ(f.comm.written, (std::vector<Frame>{probe, write}));
    EXPECT_EQ(f.replies, 1);
    EXPECT_EQ(refusals, 0);
    EXPECT_EQ(f.link.echo(), DriveLink::Echo::None);
}

TEST(Echo, AnUnansweredReadBeforeAWriteEndsInTheWritesOwnTimeout)
{
    LinkFixture f(LinkFixture::Opening::Fresh);
    f.comm.echo = true;
    f.comm.silent = true;
    f.send(LineRequest::writeMany(0x8014, {1, 2, 3, 4}));
    const Frame probe = buildReadFrame(1, 0x8000, 1);
    ASSERT_EQ(f.comm.written, std::vector<Frame>{probe});
    // What is in flight is the read, with the write's timeout.
    ASSERT_TRUE(f.link.inFlight().has_value());
    EXPECT_EQ(f.link.inFlight()->function, kReadHoldingRegisters);
    f.answer(); // its echo only
    const int timeoutMs = DriveLink::writeTimeoutMs(f.comm.baudRate(), 17);
    f.timer.advance(timeoutMs - 1);
    EXPECT_TRUE(f.ends.empty());
    f.timer.advance(1);
    ASSERT_EQ(f.failedEnds().size(), 1u);
    const Request &lost = f.ends[0].request;
    EXPECT_EQ(lost.function, kWriteMultipleRegisters);
    EXPECT_EQ(lost.start, 0x8014);
    EXPECT_EQ(lost.value, 4);
    EXPECT_EQ(f.comm.written.size(), 1u); // the write itself never went out
    EXPECT_TRUE(f.notes.messages.isEmpty());
    EXPECT_FALSE(f.link.awaitingAnswer());

    // A caller's own timeout action sends again: it reads first again, and
    // with the drive back by then the write is acknowledged.
    f.link.ModbusSetSigReg(0x8006, 5);
    f.countReplies();
    int retries = 0;
    f.link.setTimeoutAction({QStringLiteral("retry"), [&] {
                                 ++retries;
                                 f.comm.silent = false;
                                 f.link.ModbusSetSigReg(0x8006, 5);
                                 f.countReplies();
                             }});
    f.answer();
    f.timer.advance(DriveLink::writeTimeoutMs(f.comm.baudRate(), 8));
    EXPECT_EQ(retries, 1);
    f.answer();
    EXPECT_EQ(f.replies, 1);
    EXPECT_EQ(f.drive.reg(6), 5);
    EXPECT_EQ(f.comm.written,
              (std::vector<Frame>{probe, probe, probe, buildWriteSingleFrame(1, 0x8006, 5)}));
    EXPECT_EQ(f.link.echo(), DriveLink::Echo::Echoes);

    // The read's answer after the write's timeout has run teaches, and
    // nothing more: the write was never sent, let alone acknowledged.
    LinkFixture late(LinkFixture::Opening::Fresh);
    late.comm.silent = true;
    late.link.ModbusSetSigReg(0x8006, 5);
    late.countReplies();
    late.timer.advance(DriveLink::writeTimeoutMs(late.comm.baudRate(), 8));
    EXPECT_EQ(late.notes.messages, QStringList{QStringLiteral("overtime")});
    const auto answer = readReply(1, 1);
    late.link.Comm1ReceiveData(answer.data(), int(answer.size()));
    EXPECT_EQ(late.replies, 0);
    EXPECT_EQ(late.stores, 0);
    EXPECT_EQ(late.comm.written, std::vector<Frame>{probe});
    EXPECT_EQ(late.link.echo(), DriveLink::Echo::None);
}

TEST(Echo, TheCopyOfARequestIsSkippedAndAReplyThatOnlyStartsLikeItIsTaken)
{
    using Opening = LinkFixture::Opening;
    const Send read32 = [](DriveLink &l) { l.ModbusReadMulReg(0x8000, 32); };
    const Send write6 = [](DriveLink &l) { l.ModbusSetSigReg(0x8001, 5); };
    const Send write16 = [](DriveLink &l) {
        const uint16_t w[8] = {};
        l.ModbusWrMulReg(0x8014, w, 8);
    };
    const Frame readEcho = buildReadFrame(1, 0x8000, 32);
    const Frame ack6 = buildWriteSingleFrame(1, 0x8001, 5); // its own echo, byte for byte
    const uint16_t zeros[8] = {};
    const Frame echo16 = buildWriteMultipleFrame(1, 0x8014, zeros, 8);
    // The first six bytes repeat the request's.
    const auto ack16 = withCrc({1, 16, 0x80, 0x14, 0x00, 0x08});
    RegisterBlock block{};
    for (int i = 0; i < 32; ++i)
        block[i] = uint16_t(0x0100 + i);
    const Outcome stored{block, 1, 1, 1, {}};
    const Outcome acknowledged{{}, 0, 0, 1, {}};
    const Outcome nothing{};
    struct Row {
        const char *name;
        Opening opening;
        Send send;
        std::vector<uint8_t> stream;
        Outcome expected;
    };
    const std::vector<Row> rows = {
        {"a read's echo does not swallow its answer", Opening::Fresh, read32, concat({readEcho, readReply(1, 32)}),
         stored},
        {"a read's answer with no echo", Opening::Fresh, read32, readReply(1, 32), stored},
        {"a read's echo alone", Opening::Echoing, read32, readEcho, nothing},
        {"a read's answer whose echo went missing", Opening::Echoing, read32, readReply(1, 32), stored},
        {"write single: echo, then acknowledgement", Opening::Echoing, write6, concat({ack6, ack6}), acknowledged},
        {"write single: echo alone", Opening::Echoing, write6, ack6, nothing},
        {"write single: noise, echo alone", Opening::Echoing, write6, concat({{0x00}, ack6}), nothing},
        {"write single: noise, echo, acknowledgement", Opening::Echoing, write6, concat({{0x00}, ack6, ack6}),
         acknowledged},
        {"write single through a plain adapter: the first copy", Opening::Plain, write6, ack6, acknowledged},
        {"write multiple: echo, then acknowledgement", Opening::Echoing, write16, concat({echo16, ack16}),
         acknowledged},
        {"write multiple: acknowledgement whose echo went missing", Opening::Echoing, write16, ack16, acknowledged},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        for (const auto &chunks : chunkings(r.stream.size()))
            EXPECT_EQ(receive(r.send, r.stream, chunks, r.opening), r.expected);
    }
}

} // namespace

namespace {

using Mark = TrafficRecord::Mark;

std::vector<std::pair<Mark, std::vector<uint8_t>>> marks(const std::vector<TrafficRecord> &records)
{
    std::vector<std::pair<Mark, std::vector<uint8_t>>> out;
    for (const TrafficRecord &r : records)
        out.push_back({r.mark, r.bytes});
    return out;
}

TEST(Traffic, EveryFrameIsRecordedAndNamedForWhatItIs)
{
    LinkFixture f;
    std::vector<TrafficRecord> records;
    f.link.traffic().watch(&records, [&](const TrafficRecord &r) { records.push_back(r); });
    f.link.ModbusReadMulReg(0x8000, 32);
    const auto other = withCrc({2, 6, 0x80, 0x00, 0x00, 0x01});
    const auto answer = readReply(1, 32);
    auto damaged = answer;
    damaged.back() ^= 1;
    const std::vector<uint8_t> stream = concat({{0x00, 0x7F}, other, damaged, answer, answer});
    f.link.Comm1ReceiveData(stream.data(), int(stream.size()));
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].direction, TrafficRecord::Direction::Sent);
    EXPECT_EQ(records[0].bytes, buildReadFrame(1, 0x8000, 32));
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i].direction, TrafficRecord::Direction::Received);
    const std::vector<std::pair<Mark, std::vector<uint8_t>>> expected = {
        {Mark::Noise, {0x00, 0x7F}}, {Mark::OtherAddress, other}, {Mark::Damaged, damaged},
        {Mark::None, answer},        {Mark::Late, answer},
    };
    EXPECT_EQ(marks({records.begin() + 1, records.end()}), expected);
    EXPECT_EQ(f.stores, 1);
}

TEST(Traffic, SkippedBytesAreSplitIntoTheFramesAmongThem)
{
    const auto ack = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    const auto refusal = withCrc({1, 0x83, 0x02});
    const auto request16 = buildWriteMultipleFrame(3, 0x8014, std::array<uint16_t, 2>{1, 2}.data(), 2);
    const auto read = buildReadFrame(1, 0x8000, 32);
    struct Row {
        const char *name;
        std::vector<uint8_t> run;
        uint8_t lastFunction;
        std::vector<std::pair<Mark, std::vector<uint8_t>>> expected;
    };
    const Row rows[] = {
        {"noise only", {1, 2, 3}, 3, {{Mark::Noise, {1, 2, 3}}}},
        {"a late acknowledgement between noise", concat({{9}, ack, {9, 9}}), 6,
         {{Mark::Noise, {9}}, {Mark::Late, ack}, {Mark::Noise, {9, 9}}}},
        {"a stale refusal of another function", refusal, 6, {{Mark::Stale, refusal}}},
        {"another master's request to another drive", request16, 3, {{Mark::OtherAddress, request16}}},
        {"a request of this address", read, 6, {{Mark::Stale, read}}},
        {"a frame cut short", {ack.begin(), ack.end() - 1}, 6, {{Mark::Noise, {ack.begin(), ack.end() - 1}}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(marks(splitSkipped(r.run, 1, r.lastFunction)), r.expected);
    }
}

TEST(Echo, SomethingElseInTheEchosPlaceWithNoAnswerIsACollision)
{
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "the answer follows" : "nothing follows");
        LinkFixture f(LinkFixture::Opening::Echoing);
        std::vector<TrafficRecord> records;
        f.link.traffic().watch(&records, [&](const TrafficRecord &r) { records.push_back(r); });
        f.link.ModbusReadMulReg(0x8000, 32);
        // The request as it came back, garbled by another sender.
        const std::vector<uint8_t> garbled = {1, 3, 0x80, 0x00, 0x7F, 0x20, 0x11, 0x22};
        f.link.Comm1ReceiveData(garbled.data(), int(garbled.size()));
        if (answered) {
            const auto answer = readReply(1, 32);
            f.link.Comm1ReceiveData(answer.data(), int(answer.size()));
        }
        f.timer.advance(1000);
        EXPECT_EQ(f.stores, answered ? 1 : 0);
        const bool collided = std::any_of(records.begin(), records.end(),
                                          [](const TrafficRecord &r) { return r.mark == Mark::Collision; });
        EXPECT_EQ(collided, !answered);
        EXPECT_EQ(f.notes.messages,
                  answered ? QStringList{}
                           : QStringList{QStringLiteral("The read of registers 0x8000 to 0x801F collided with another "
                                                        "sender on the bus: what the adapter handed back differs from "
                                                        "what was sent.")});
    }
}

} // namespace

// Echo set to Off through an adapter that hands every byte back: the copy of
// a write-single request would pass for its acknowledgement. The read sent
// before the first write of each opening tells, whatever the setting; with
// Off, its copy stops the write, which is told and never reported done.
TEST(Echo, WithEchoOffAnEchoingAdapterIsToldAndNothingIsWritten)
{
    using Mode = DriveLink::EchoMode;
    const Frame probe = buildReadFrame(1, 0x8000, 1);
    const Frame write = buildWriteSingleFrame(1, 0x800C, 64);
    struct Row {
        Mode mode;
        bool echoes;
        bool drive;
        bool written; // acknowledged and carried out; otherwise refused for the echo
    };
    const Row rows[] = {
        {Mode::Off, true, false, false}, {Mode::Off, true, true, false}, {Mode::Off, false, true, true},
        {Mode::On, true, true, true},    {Mode::Auto, true, true, true}, {Mode::Auto, false, true, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "echo " << echoWord(r.mode).toStdString() << (r.echoes ? ", echoing" : ", plain")
                                        << (r.drive ? ", a drive" : ", no drive"));
        LinkFixture f(LinkFixture::Opening::Fresh);
        f.link.setEchoMode(r.mode);
        f.comm.echo = r.echoes;
        f.comm.silent = !r.drive;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first write" : "second write");
            f.comm.written.clear();
            f.notes.messages.clear();
            f.drive.setReg(12, 0);
            f.link.ModbusSetSigReg(0x800C, 64);
            f.countReplies();
            f.replies = 0;
            int timeouts = 0;
            f.link.setTimeoutAction({QStringLiteral("count"), [&] {
                                         ++timeouts;
                                         f.timer.setEnabled(false);
                                     }});
            f.answer();
            f.timer.advance(1000);
            EXPECT_EQ(f.replies, r.written ? 1 : 0);
            EXPECT_EQ(timeouts, r.written ? 0 : 1);
            EXPECT_EQ(f.drive.reg(12), r.written ? 64 : 0);
            if (!r.written) {
                // Every write of the opening asks again, and is stopped again.
                EXPECT_EQ(f.comm.written, std::vector<Frame>{probe});
                EXPECT_EQ(f.link.failure().kind, DriveLink::Failure::Echoed);
                EXPECT_TRUE(f.log.isEmpty());
            } else {
                // Checked once an opening.
                EXPECT_EQ(f.comm.written, (round == 0 ? std::vector<Frame>{probe, write} : std::vector<Frame>{write}));
            }
            EXPECT_FALSE(f.link.awaitingAnswer());
        }
        // A new opening checks again.
        f.comm.stopComm();
        f.link.resetReceiver();
        f.comm.startComm();
        f.link.resetReceiver();
        f.comm.written.clear();
        f.link.ModbusSetSigReg(0x800C, 64);
        ASSERT_FALSE(f.comm.written.empty());
        EXPECT_EQ(f.comm.written.front(), probe);
    }

    // Without a caller's own action, the write's timeout says why in words.
    for (const bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "a drive" : "no drive");
        LinkFixture f(LinkFixture::Opening::Fresh);
        f.link.setEchoMode(Mode::Off);
        f.comm.echo = true;
        f.comm.silent = !drive;
        f.link.ModbusSetSigReg(0x800C, 64);
        f.answer();
        f.timer.advance(1000);
        EXPECT_EQ(f.notes.messages, QStringList{DriveLink::echoOffText()});
        EXPECT_TRUE(DriveLink::echoOffText().contains(QStringLiteral("Set Echo to Auto or On")));
        // A late answer to the read changes nothing.
        const auto late = readReply(1, 1);
        f.link.Comm1ReceiveData(late.data(), int(late.size()));
        EXPECT_EQ(f.comm.written, std::vector<Frame>{probe});
        EXPECT_EQ(f.drive.reg(12), 0);
    }
}

namespace {

// What a request waits on a network connection: long for the first, then
// twice the connection's own round trip until answers have measured it,
// then the largest measured share plus its spread.
TEST(NetworkTimeout, GrowsFromTheConnectionsRoundTripToWhatAnswersMeasured)
{
    LinkFixture f(LinkFixture::Opening::Fresh);
    f.comm.setBaudRate(115200);
    f.comm.connectUs = 100'000; // a gateway 50 ms away each way
    EXPECT_EQ(f.link.latencyMs(), DriveLink::kFirstNetworkWaitMs);
    f.comm.silent = true;
    f.send(LineRequest::read(0x8000, 32));
    EXPECT_EQ(f.timer.interval(), DriveLink::readTimeoutMs(115200, 32, DriveLink::kFirstNetworkWaitMs));
    EXPECT_GE(f.timer.interval(), 1000);
    f.timer.advance(f.timer.interval());
    ASSERT_EQ(f.failedEnds().size(), 1u);
    // The first has ended: an address that does not answer costs little.
    EXPECT_EQ(f.link.latencyMs(), 200);

    // Answers 150 and 180 ms beyond the line time: the wait covers the
    // slowest and half of it again, more than the spread seen.
    f.comm.silent = false;
    for (int64_t extraUs : {150'000, 180'000}) {
        f.comm.pace(f.clock, 115200, extraUs);
        f.send(LineRequest::read(0x8000, 32));
        f.comm.runFor(1'000'000);
    }
    ASSERT_EQ(f.answeredEnds(), 2);
    EXPECT_GE(f.link.latencyMs(), 180 + 90);
    EXPECT_LE(f.link.latencyMs(), 180 + 90 + 2);
    EXPECT_GE(f.link.lastRoundTripMs(), 180);

    // A serial port waits as it always has.
    LinkFixture serial(LinkFixture::Opening::Fresh);
    EXPECT_EQ(serial.link.latencyMs(), DriveLink::kUsbLatencyMs);
}

// An answer whose tail comes after the timeout, 250 ms after its head: a
// network connection, or a port that paused inside an answer before, waits
// for it; a plain serial port gives up a frame gap after the head.
TEST(PauseInsideAnAnswer, IsWaitedOutOnNetworksAndOnPortsThatPausedBefore)
{
    struct Row {
        const char *name;
        bool network;
        bool pausedBefore;
        bool taken;
    };
    const Row rows[] = {
        {"a network connection", true, false, true},
        {"a serial port that paused before", false, true, true},
        {"a plain serial port", false, false, false},
    };
    const auto reply = readReply(1, 32);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        f.comm.setBaudRate(115200);
        f.comm.connectUs = r.network ? 1'000 : -1;
        f.link.ModbusReadMulReg(0x8000, 32);
        if (r.pausedBefore) {
            // An answer in two pieces 60 ms apart, inside its timeout.
            f.link.Comm1ReceiveData(reply.data(), 10);
            f.clock.advanceUs(60'000);
            f.link.Comm1ReceiveData(reply.data() + 10, int(reply.size()) - 10);
            ASSERT_EQ(f.stores, 1);
            f.link.ModbusReadMulReg(0x8000, 32);
        }
        f.countReplies();
        const int timeoutMs = f.timer.interval();
        f.clock.advanceUs(int64_t(timeoutMs - 50) * 1000);
        f.link.Comm1ReceiveData(reply.data(), 10); // the head, 50 ms before the timeout
        f.timer.advance(50);
        f.timer.advance(200);
        f.link.Comm1ReceiveData(reply.data() + 10, int(reply.size()) - 10); // 250 ms after it
        f.timer.advance(1000);
        EXPECT_EQ(f.replies, r.taken ? 1 : 0);
        EXPECT_EQ(f.notes.messages.isEmpty(), r.taken);
    }
}

// A Modbus TCP gateway's own exceptions end the request at once, as
// silence and not as the drive's refusal; the read sent ahead of a first
// write learns nothing from them.
TEST(GatewayException, EndsTheRequestAtOnceAsSilenceFromTheUnit)
{
    struct Row {
        const char *name;
        uint8_t code;
        bool firstWrite; // through the read sent ahead of it
    };
    const Row rows[] = {
        {"target failed to respond", 0x0B, false},
        {"path unavailable", 0x0A, false},
        {"to the read ahead of a first write", 0x0B, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f(r.firstWrite ? LinkFixture::Opening::Fresh : LinkFixture::Opening::Plain);
        f.comm.silent = true;
        f.send(r.firstWrite ? LineRequest::write(0x8006, 5) : LineRequest::read(0x8000, 32));
        // Of a read either way: the first write waits behind one.
        const auto exception = withCrc({1, 0x83, r.code});
        f.link.Comm1ReceiveData(exception.data(), int(exception.size()));
        ASSERT_EQ(f.failedEnds().size(), 1u); // at once, no timeout waited
        EXPECT_EQ(f.ends[0].failure.kind, DriveLink::Failure::GatewaySilent);
        EXPECT_EQ(f.ends[0].failure.code, r.code);
        EXPECT_EQ(f.ends[0].failure.unit, 1);
        EXPECT_EQ(f.ends[0].request.function, r.firstWrite ? kWriteSingleRegister : kReadHoldingRegisters);
        EXPECT_EQ(f.comm.written.size(), 1u); // a write behind it is not sent
        EXPECT_EQ(f.link.echo(), r.firstWrite ? DriveLink::Echo::Unknown : DriveLink::Echo::None);
        EXPECT_FALSE(f.timer.isEnabled());
    }
}

} // namespace
