/*
 * Runs requests of different priorities through the line's queue and checks who is served, in what
 * order and with what end. Requests enter through LineUser objects, their frames show up in the
 * in-memory port's written list, and each finished transaction appends a short mark to an Ends
 * list. Nothing moves on its own: replies come when the test delivers them and timeouts when it
 * advances the manual timer, so the queue can be examined in between. A test's Ends must outlive
 * the requests noted in it, because their callbacks write into it.
 */
#include "linkfixture.h"

#include <memory>

namespace {

// What each owner's transactions ended with, in order: "r8000+", "w8006-".
struct Ends {
    std::vector<std::string> list;
    // The callback keeps this pointer and the name pointer, not copies, so the Ends object must
    // stay in place and the name should be a literal. A lost port is marked "!" and looked at only
    // when there was no answer; all other failures share "-".
    LineQueue::Done note(const char *name)
    {
        return [this, name](const LineEnd &e) {
            list.push_back(std::string(name) + (e.answered ? "+" : e.portLost() ? "!" : "-"));
        };
    }
};

// The register address sits in bytes 2 and 3, after the slave address and the function code, high
// byte first: 0x80, 0x06 gives 0x8006. The frame must hold at least four bytes.
uint16_t registerSent(const Frame &frame)
{
    return uint16_t(frame[2] << 8 | frame[3]);
}

TEST(LineQueue, OneRequestOnTheLineAndTheNextByPriority)
{
    LinkFixture f;
    Ends ends;
    LineUser bus(f.link, LinePriority::BusRefresh);
    LineUser poll(f.link, LinePriority::Poll);
    LineUser user(f.link, LinePriority::User);
    LineUser readBack(f.link, LinePriority::ReadBack);
    bus.send(LineRequest::read(0x8000, 13, LineRequest::Answer::Keep), ends.note("bus1"));
    ASSERT_EQ(f.comm.written.size(), 1u) << "a free line sends at once";
    // Queued while the first waits for its answer, lowest priority first.
    bus.send(LineRequest::read(0x8001, 1, LineRequest::Answer::Keep), ends.note("bus2"));
    // With bus2 these join the queue as bus, poll, read-back, user, and are expected to leave in
    // exactly the reverse order. A queue that served first come, first served would fail on every
    // one of them.
    poll.send(LineRequest::read(0x8005, 8, LineRequest::Answer::Live), ends.note("poll"));
    readBack.send(LineRequest::read(0x8006, 1), ends.note("readback"));
    user.send(LineRequest::write(0x8006, 333), ends.note("user"));
    EXPECT_EQ(f.comm.written.size(), 1u) << "nothing goes over a request waiting for its answer";
    EXPECT_TRUE(bus.pending() && poll.pending() && user.pending());
    f.answer();
    EXPECT_EQ(ends.list, (std::vector<std::string>{"bus1+", "user+", "readback+", "poll+", "bus2+"}));
    // The one sent at once and the four that waited.
    ASSERT_EQ(f.comm.written.size(), 5u);
    EXPECT_EQ(registerSent(f.comm.written[1]), 0x8006);
    // The user's write and the read-back both name register 0x8006, so the address alone would not
    // show which went first. The function code does.
    EXPECT_EQ(f.comm.written[1][1], kWriteSingleRegister);
    EXPECT_EQ(registerSent(f.comm.written[3]), 0x8005);
    EXPECT_FALSE(user.pending());
    EXPECT_TRUE(f.link.queue().idle());
}

TEST(LineQueue, ASequenceHoldsTheLineButAStopGoesAheadOfIt)
{
    LinkFixture f;
    Ends ends;
    LineUser download(f.link, LinePriority::Sequence);
    LineUser user(f.link, LinePriority::User);
    LineUser other(f.link, LinePriority::Sequence);
    LineUser stop(f.link, LinePriority::Stop);
    // The line is taken before anything is sent, so the whole run of writes counts as one sequence
    // even while its own queue is empty.
    ASSERT_TRUE(download.hold());
    EXPECT_FALSE(other.hold()) << "one sequence at a time";
    EXPECT_TRUE(download.holding());
    download.send(LineRequest::write(0x8001, 1), ends.note("d1"));
    user.send(LineRequest::write(0x8006, 2), ends.note("user"));
    stop.send(LineRequest::write(0x800C, 64), ends.note("stop"));
    download.send(LineRequest::write(0x8002, 3), ends.note("d2"));
    // answer() goes on until no request is left waiting in the port. That the user's write is
    // still pending afterwards is therefore the hold's doing, not a reply left undelivered.
    f.answer();
    // The stop next, then the holder's own; the user's waits for the release.
    EXPECT_EQ(ends.list, (std::vector<std::string>{"d1+", "stop+", "d2+"}));
    EXPECT_TRUE(user.pending());
    download.release();
    // answer() delivers only what has already been sent, so the release itself must have put the
    // user's write on the line.
    f.answer();
    EXPECT_EQ(ends.list.back(), "user+");
    EXPECT_FALSE(f.link.queue().held());
}

TEST(LineQueue, EveryTransactionEndsOnceAndOnlyThroughItself)
{
    struct Row {
        const char *name;
        MemoryComm::Fault fault;
        const char *end;
        // Compared after answered rows too, where NoAnswer is what the failure field holds when
        // nothing failed.
        DriveLink::Failure::Kind kind;
    };
    const Row rows[] = {
        {"answered", MemoryComm::Fault::None, "w+", DriveLink::Failure::NoAnswer},
        {"refused", MemoryComm::Fault::Exception, "w-", DriveLink::Failure::Refused},
        {"unanswered", MemoryComm::Fault::Lost, "w-", DriveLink::Failure::NoAnswer},
        {"damaged", MemoryComm::Fault::BadCrc, "w-", DriveLink::Failure::Damaged},
        {"answered twice", MemoryComm::Fault::Twice, "w+", DriveLink::Failure::NoAnswer},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        Ends ends;
        LineUser user(f.link, LinePriority::User);
        // Starts as a kind no row expects, so a matching kind at the end proves that the callback
        // ran and set it.
        DriveLink::Failure failure{DriveLink::Failure::Collision, 9};
        // Only the write under test is spoilt; byte 1 of a request is its function code.
        f.comm.fault = [&](const std::vector<uint8_t> &q) {
            return q[1] == kWriteSingleRegister ? r.fault : MemoryComm::Fault::None;
        };
        user.send(LineRequest::write(0x8006, 222), [&](const LineEnd &e) {
            ends.note("w")(e);
            failure = e.failure;
            EXPECT_EQ(e.request.start, 0x8006);
        });
        f.answer();
        // Long enough for a lost or damaged reply to run into its timeout. The second answer()
        // then delivers whatever might still be waiting, so an extra end would show up as a second
        // entry in the list.
        f.timer.advance(5000);
        f.answer();
        EXPECT_EQ(ends.list, std::vector<std::string>{r.end});
        EXPECT_EQ(failure.kind, r.kind);
        EXPECT_TRUE(f.link.queue().idle());
    }
}

TEST(LineQueue, ALateAnswerEndsNothingButTheRequestItAnswers)
{
    // A read given up on, then another owner's read of other registers: the
    // first read's answer arriving late is noise for the second.
    LinkFixture f;
    Ends ends;
    LineUser first(f.link, LinePriority::User);
    LineUser second(f.link, LinePriority::Poll);
    f.comm.silent = true;
    LineRequest slow = LineRequest::read(0x8000, 32);
    // A timeout of its own, so that advancing the timer by 200 ms below ends this read and not the
    // poll that follows it.
    slow.timeoutMs = 200;
    first.send(std::move(slow), ends.note("first"));
    second.send(LineRequest::read(0x8005, 8, LineRequest::Answer::Live), ends.note("second"));
    f.timer.advance(200);
    EXPECT_EQ(ends.list, std::vector<std::string>{"first-"});
    // The timeout both ended the first read and sent the second.
    ASSERT_EQ(f.comm.written.size(), 2u);
    // This reply has the right slave address, function and CRC. What gives it away is its length:
    // 32 registers announce 64 data bytes, while the poll asked for 8 and expects 16.
    const auto late = readReply(1, 32);
    f.link.Comm1ReceiveData(late.data(), int(late.size()));
    EXPECT_EQ(ends.list, std::vector<std::string>{"first-"}) << "the full read's answer is not the poll's";
    EXPECT_TRUE(second.onLine());
    const auto own = readReply(1, 8);
    f.link.Comm1ReceiveData(own.data(), int(own.size()));
    EXPECT_EQ(ends.list, (std::vector<std::string>{"first-", "second+"}));
}

TEST(LineQueue, AnOwnerGoneOrCancelledIsToldNothingAndItsRequestStillHoldsTheLine)
{
    LinkFixture f;
    Ends ends;
    // Declared outside the block because it must outlive the owner that goes away, and its request
    // is queued behind both of that owner's.
    LineUser next(f.link, LinePriority::User);
    f.comm.silent = true;
    {
        LineUser gone(f.link, LinePriority::User);
        gone.send(LineRequest::read(0x8000, 32), ends.note("gone"));
        gone.send(LineRequest::read(0x8001, 1), ends.note("gone2"));
        next.send(LineRequest::write(0x8006, 5), ends.note("next"));
    }
    EXPECT_EQ(f.comm.written.size(), 1u) << "its read on the line keeps the line until it ends";
    // Cleared before the time runs out: the timeout sends the next write at once, and that one is
    // to be answered.
    f.comm.silent = false;
    // The silent port never answers the orphaned read, so only its timeout can free the line. The
    // wait is worked out by the link's own rule for 32 registers at this speed.
    f.timer.advance(DriveLink::readTimeoutMs(f.comm.baudRate(), 32, f.link.latencyMs()));
    f.answer();
    EXPECT_EQ(ends.list, std::vector<std::string>{"next+"});
    ASSERT_EQ(f.comm.written.size(), 2u) << "its queued read went with it";

    LineUser cancelled(f.link, LinePriority::Sequence);
    ASSERT_TRUE(cancelled.hold());
    cancelled.send(LineRequest::write(0x8001, 1), ends.note("cancelled"));
    cancelled.cancel();
    EXPECT_FALSE(f.link.queue().held()) << "cancelled, it holds the line no longer";
    // The write was already on the line when it was cancelled, so its answer still comes and must
    // reach nobody.
    f.answer();
    EXPECT_EQ(ends.list, std::vector<std::string>{"next+"});
}

TEST(LineQueue, ThePortsLossEndsEveryTransactionOnceAndFreesTheLine)
{
    LinkFixture f;
    Ends ends;
    LineUser download(f.link, LinePriority::Sequence);
    LineUser poll(f.link, LinePriority::Poll);
    f.comm.silent = true;
    ASSERT_TRUE(download.hold());
    download.send(LineRequest::write(0x8001, 1), [&](const LineEnd &e) {
        ends.note("download")(e);
        // Sending from inside the end of one's own request is the hard case here: the queue is
        // still working through its losses, and a request accepted now would be ended as well or
        // hold up the line.
        download.send(LineRequest::write(0x8001, 1), ends.note("resent")); // on a closed port: dropped
    });
    poll.send(LineRequest::read(0x8005, 8, LineRequest::Answer::Live), ends.note("poll"));
    // The port is closed before the link hears of it, so the resend in the callback meets a port
    // that is already shut.
    f.comm.stopComm();
    f.link.portLost(QStringLiteral("Input/output error"));
    EXPECT_EQ(ends.list, (std::vector<std::string>{"download!", "poll!"}));
    EXPECT_FALSE(f.link.queue().held());
    EXPECT_TRUE(f.link.queue().idle());
    // No timeout of a dropped request may fire later and end it a second time.
    f.timer.advance(5000);
    EXPECT_EQ(ends.list.size(), 2u);
    EXPECT_EQ(f.comm.written.size(), 1u);
}

TEST(LineQueue, AnAddressChangeEndsTheRequestSentToTheOldOne)
{
    LinkFixture f;
    Ends ends;
    LineUser user(f.link, LinePriority::User);
    f.comm.silent = true;
    // Both reads are the same but for the address they go out with, which is filled in when a
    // request is sent, not when it is queued.
    user.send(LineRequest::read(0x8000, 32), ends.note("old"));
    user.send(LineRequest::read(0x8000, 32), ends.note("new"));
    f.link.setTerminalAddress(2);
    // No time has passed and nothing was answered: the change of address alone ended the first
    // read and let the second go.
    EXPECT_EQ(ends.list, std::vector<std::string>{"old-"});
    ASSERT_EQ(f.comm.written.size(), 2u);
    EXPECT_EQ(f.comm.written[1][0], 2) << "the next goes to the new address";
}

} // namespace
