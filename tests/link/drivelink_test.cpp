#include "linkfixture.h"

#include "apperror.h"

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
    EXPECT_FALSE(f.timer.isEnabled()); // senders never arm the timer
    EXPECT_TRUE(f.log.isEmpty());      // reads are not logged

    const uint16_t words[4] = {1, 2, 3, 4};
    f.link.ModbusWrMulReg(0x8014, words, 4);
    EXPECT_TRUE(f.log.isEmpty());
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
    EXPECT_EQ(f.link.timeoutAction().name, QStringLiteral("ReportTimeout"));
    EXPECT_EQ(f.log.size(), 1);
}

// What a stream of received bytes led to.
struct Outcome {
    RegisterBlock image{};
    int stores = 0, displays = 0, replies = 0;
    std::vector<int> gauge;
    QStringList messages;
    bool operator==(const Outcome &o) const
    {
        return image == o.image && stores == o.stores && displays == o.displays && replies == o.replies
            && gauge == o.gauge && messages == o.messages;
    }
};

Outcome receive(const std::vector<uint8_t> &stream, const std::vector<size_t> &chunks)
{
    LinkFixture f;
    f.countReplies();
    size_t at = 0;
    for (size_t n : chunks) {
        f.link.Comm1ReceiveData(stream.data() + at, int(n));
        at += n;
    }
    return {f.image, f.stores, f.displays, f.replies, f.gauge, f.notes.messages};
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(Receiver, SameResultHoweverTheStreamIsChunked)
{
    auto badCrc = [](std::vector<uint8_t> b) { b.back() ^= 1; return b; };
    const auto ack6 = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    const auto ack16 = withCrc({1, 16, 0x80, 0x14, 0x00, 0x08});
    struct Row {
        const char *name;
        std::vector<uint8_t> stream;
        Outcome expected;
    };
    RegisterBlock block{};
    for (int i = 0; i < 32; ++i)
        block[i] = uint16_t(0x0100 + i);
    const std::vector<Row> rows = {
        {"read reply", readReply(1, 32), {block, 1, 1, 1, {100}, {}}},
        {"noise, other slave, exception, then a reply",
         concat({{0x00, 0xFF, 0x01, 0x05}, withCrc({2, 6, 0x80, 0, 0, 1}), withCrc({1, 0x83, 0x02}), readReply(1, 32)}),
         {block, 1, 1, 1, {100}, {}}},
        {"60-byte read is dropped", readReply(1, 30), {{}, 0, 0, 0, {}, {}}},
        {"read with a bad CRC is dropped", badCrc(readReply(1, 32)), {{}, 0, 0, 0, {}, {}}},
        {"acks", concat({ack6, ack16}), {{}, 0, 0, 2, {100, 100}, {}}},
        {"bad acks", concat({badCrc(ack6), badCrc(ack16)}),
         {{}, 0, 0, 0, {}, {QStringLiteral("feedback format error!"), QStringLiteral("crc error")}}},
        {"oversized read is skipped, the reply after it taken",
         concat({{1, 3, 200}, std::vector<uint8_t>(202, 0x11), readReply(1, 32)}),
         {block, 1, 1, 1, {100}, {}}},
    };
    std::mt19937 rng(2024);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(receive(r.stream, {r.stream.size()}), r.expected);
        EXPECT_EQ(receive(r.stream, std::vector<size_t>(r.stream.size(), 1)), r.expected);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<size_t> chunks;
            for (size_t left = r.stream.size(); left > 0;) {
                const size_t n = std::min<size_t>(left, 1 + rng() % 9);
                chunks.push_back(n);
                left -= n;
            }
            EXPECT_EQ(receive(r.stream, chunks), r.expected);
        }
    }
}

TEST(Receiver, StoresRegistersHighByteFirst)
{
    LinkFixture f;
    const auto reply = readReply(1, 32, 0xA1B2);
    f.link.Comm1ReceiveData(reply.data(), int(reply.size()));
    EXPECT_EQ(f.image[0], 0xA1B2);
    EXPECT_EQ(f.image[31], 0xA1B2 + 31);
}

TEST(Receiver, FirstChunkArmsTheTimerAndLaterChunksDoNotRestartIt)
{
    LinkFixture f;
    const auto reply = readReply(1, 32);
    f.link.Comm1ReceiveData(reply.data(), 10);
    EXPECT_TRUE(f.timer.isEnabled());
    f.timer.advance(100);
    f.link.Comm1ReceiveData(reply.data() + 10, 10);
    EXPECT_EQ(f.timer.remaining(), 50);
    f.timer.advance(50); // the interval counted from the first chunk ends
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("overtime")});
    EXPECT_EQ(f.gauge, std::vector<int>{0});
    EXPECT_FALSE(f.timer.isEnabled());
}

TEST(Receiver, CompleteFrameStopsTheTimer)
{
    LinkFixture f;
    const auto reply = readReply(1, 32);
    f.link.Comm1ReceiveData(reply.data(), int(reply.size()));
    EXPECT_FALSE(f.timer.isEnabled());
    // A stray byte after it arms the timer again; the slot's action runs.
    const uint8_t stray = 0x42;
    f.link.Comm1ReceiveData(&stray, 1);
    f.timer.advance(150);
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("overtime")});
}

TEST(Receiver, PartialFrameIsDroppedAfterSilenceLongerThanTheFrameGapOnly)
{
    // The gap is 3.5 characters of 10 bits, never under the USB floor.
    struct Row {
        int baud;
        int64_t gapUs;
    };
    for (const Row &r : {Row{1200, 29166}, Row{2400, 20000}, Row{9600, 20000}, Row{115200, 20000}}) {
        for (const bool longer : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.baud << " baud, silence " << (longer ? "over" : "within")
                                            << " the gap");
            LinkFixture f;
            f.comm.setBaudRate(r.baud);
            EXPECT_EQ(f.link.frameGapUs(), r.gapUs);
            const auto stale = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
            f.link.Comm1ReceiveData(stale.data(), 5); // cut short
            f.link.ModbusSetSigReg(0x8002, 7);        // a send leaves it alone
            f.countReplies();
            f.clock.advanceUs(longer ? r.gapUs + 1 : r.gapUs);
            const auto ack = withCrc({1, 6, 0x80, 0x02, 0x00, 0x07});
            f.link.Comm1ReceiveData(ack.data(), int(ack.size()));
            if (longer) {
                EXPECT_EQ(f.replies, 1);
                EXPECT_TRUE(f.notes.messages.isEmpty());
            } else {
                // Within the gap the bytes belong to the stale frame.
                EXPECT_EQ(f.replies, 0);
                EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("feedback format error!")});
            }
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
    f.countReplies();
    const auto ack = withCrc({1, 6, 0x80, 0x02, 0x00, 0x07});
    f.link.Comm1ReceiveData(ack.data(), int(ack.size()));
    EXPECT_EQ(f.replies, 1);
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
        EXPECT_EQ(f.replies, r.trickle.stopAfter == reply.size() ? 1 : 0);
        EXPECT_FALSE(f.link.expiryDeferred());
        // Whatever came before, the next reply is taken whole.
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
        EXPECT_FALSE(f.timer.isEnabled());
        EXPECT_EQ(f.stores, r.stored ? 1 : 0);
        EXPECT_EQ(f.displays, r.stored ? 1 : 0);
        EXPECT_EQ(f.replies, r.stored ? 1 : 0);
        EXPECT_EQ(f.gauge, r.stored ? std::vector<int>{100} : std::vector<int>{});
        for (int k = 0; k < kImageWords; ++k) {
            const bool inside = k >= r.firstStored && k < r.firstStored + r.stored;
            EXPECT_EQ(f.image[size_t(k)], inside ? 0x0200 + (k - r.firstStored) : 0xEEEE) << "word " << k;
        }
    }
}

TEST(Receiver, ErrorsInActionsAreShownAndTheStreamGoesOn)
{
    LinkFixture f;
    int runs = 0;
    f.link.setReplyAction({QStringLiteral("throws"), [&] {
                               ++runs;
                               throw AppError(QStringLiteral("cannot go on"));
                           }});
    const auto ack = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    std::vector<uint8_t> twice = ack;
    twice.insert(twice.end(), ack.begin(), ack.end());
    f.comm.inject(twice);
    f.comm.deliver(); // through the port's receive handler
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(f.notes.errors, (QStringList{QStringLiteral("cannot go on."), QStringLiteral("cannot go on.")}));

    f.link.setTimeoutAction({QStringLiteral("throws"), [&] { throw AppError(QStringLiteral("timer")); }});
    f.timer.setEnabled(true);
    f.timer.advance(150); // through the timer's expiry handler
    EXPECT_EQ(f.notes.errors.size(), 3);
    EXPECT_EQ(f.notes.errors.back(), QStringLiteral("timer."));
}

TEST(Receiver, AddressChangedBeforeTheFrameCompletesDropsIt)
{
    LinkFixture f;
    f.countReplies();
    const auto ack = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    f.link.Comm1ReceiveData(ack.data(), 4);
    f.link.setTerminalAddress(2);
    f.link.Comm1ReceiveData(ack.data() + 4, 4);
    EXPECT_EQ(f.replies, 0);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(Receiver, BytesArrivingWhileABoxIsOpenAreTakenOnceInOrder)
{
    LinkFixture f;
    auto bad = withCrc({1, 6, 0x80, 0x01, 0x00, 0x05});
    bad.back() ^= 1;
    const auto good = withCrc({1, 6, 0x80, 0x02, 0x00, 0x06});
    const auto tail = readReply(1, 32);
    // The box of the bad ack runs a nested loop in which the next frames
    // arrive, the second of them in two pieces.
    bool nested = false;
    f.notes.onBox = [&] {
        if (nested)
            return;
        nested = true;
        f.link.Comm1ReceiveData(good.data(), int(good.size()));
        f.link.Comm1ReceiveData(tail.data(), 30);
        f.link.Comm1ReceiveData(tail.data() + 30, int(tail.size()) - 30);
    };
    f.countReplies();
    f.link.Comm1ReceiveData(bad.data(), int(bad.size()));
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("feedback format error!")});
    EXPECT_EQ(f.replies, 2); // the good ack and the read, each once
    EXPECT_EQ(f.stores, 1);
    EXPECT_EQ(f.link.rxState(), DriveLink::WaitAddress);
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
    EXPECT_EQ(f.gauge.back(), 100);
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

} // namespace
