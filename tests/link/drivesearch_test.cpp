#include "drivesearch.h"

#include "apperror.h"
#include "linkfixture.h"

#include <cerrno>

namespace {

using P = Comm::Parity;
using Line = ScanPlan::Line;

// A search over the fixture's link, with a drive that answers only at its
// own line setting, as a real one does; everything else is silence to it.
struct SearchFixture : LinkFixture {
    ManualTimer ticks{clock, DriveSearch::kWaitForLineMs};
    DriveSearch search{link, ticks};
    Line driveLine{19200, P::Even};
    std::vector<Line> linesSet;
    std::vector<DriveSearch::Found> told;
    int finished = 0;

    SearchFixture()
    {
        drive.setAddress(7);
        comm.fault = [this](const std::vector<uint8_t> &) {
            const bool heard = comm.baudRate() == driveLine.baud && comm.parity() == driveLine.parity;
            return heard ? MemoryComm::Fault::None : MemoryComm::Fault::Lost;
        };
        search.hooks().setLine = [this](const Line &line) {
            comm.stopComm();
            comm.setBaudRate(line.baud);
            comm.setParity(line.parity);
            comm.startComm();
            link.resetReceiver();
            linesSet.push_back(line);
        };
        search.hooks().found = [this](const DriveSearch::Found &f) { told.push_back(f); };
        search.hooks().finished = [this] { ++finished; };
    }

    // Answers what the drive answers, lets every wait run out otherwise.
    void runToEnd()
    {
        for (int step = 0; step < 100000 && search.end() == DriveSearch::End::Running; ++step) {
            if (comm.waiting() > 0)
                answer();
            else
                timer.advance(1);
        }
    }

    ScanPlan plan(std::vector<uint8_t> addresses) const
    {
        return ScanPlan({9600, 19200}, {P::None, P::Even}, std::move(addresses), {{9600, P::None}, 1});
    }
};

TEST(DriveSearch, FindsTheDriveAtItsOwnLineAndAddressWithoutTouchingTheCopy)
{
    for (const bool stopAtFirst : {true, false}) {
        SCOPED_TRACE(stopAtFirst ? "stop at first" : "whole plan");
        SearchFixture f;
        f.search.start(f.plan({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), stopAtFirst, Line{9600, P::None});
        EXPECT_TRUE(f.link.queue().held()) << "the search holds the link";
        f.runToEnd();

        ASSERT_EQ(f.told.size(), 1u);
        EXPECT_EQ(f.told[0].at.line, (Line{19200, P::Even}));
        EXPECT_EQ(f.told[0].at.address, 7);
        EXPECT_EQ(f.told[0].variant, f.drive.registers()[0] >> 8);
        EXPECT_EQ(f.search.end(), stopAtFirst ? DriveSearch::End::FirstFound : DriveSearch::End::Completed);
        EXPECT_EQ(f.finished, 1);
        // Likeliest first: 9600 N (in use, no reopening), 9600 E, 19200 N, 19200 E.
        const std::vector<Line> reopened{{9600, P::Even}, {19200, P::None}, {19200, P::Even}};
        EXPECT_EQ(f.linesSet, reopened);
        // One read per try: three lines of ten addresses before, then 1..7 at the drive's line.
        EXPECT_EQ(f.comm.written.size(), size_t(30 + (stopAtFirst ? 7 : 10)));
        // A drive that is not the one in use never reaches the copy or a box.
        EXPECT_EQ(f.stores, 0);
        EXPECT_EQ(f.displays, 0);
        EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
        EXPECT_FALSE(f.link.queue().held());
    }
}

TEST(DriveSearch, ADriveThatRefusesTheReadIsADriveOfUnknownVariant)
{
    SearchFixture f;
    f.driveLine = {9600, P::None};
    f.comm.fault = [](const std::vector<uint8_t> &) { return MemoryComm::Fault::Exception; };
    f.search.start(f.plan({7}), true, Line{9600, P::None});
    f.runToEnd();
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.told[0].variant, -1);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(DriveSearch, StartsOnlyOnceTheUsersTransactionHasEnded)
{
    SearchFixture f;
    f.driveLine = {9600, P::None};
    f.link.setTerminalAddress(7);
    f.link.ModbusReadMulReg(0x8000, 32); // the user's read, not answered yet
    f.countReplies();
    f.search.start(f.plan({7}), true, Line{9600, P::None});
    EXPECT_TRUE(f.search.waitingForLine());
    f.ticks.advance(3 * DriveSearch::kWaitForLineMs);
    EXPECT_EQ(f.comm.written.size(), 1u) << "nothing sent over the user's read";
    f.answer();
    EXPECT_EQ(f.replies, 1) << "the user's read got its answer";
    EXPECT_EQ(f.stores, 1);
    f.ticks.advance(DriveSearch::kWaitForLineMs);
    EXPECT_TRUE(f.search.running());
    f.runToEnd();
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.stores, 1) << "the search's answer is not stored";
}

TEST(DriveSearch, CancelOrAPortThatWillNotOpenEndsItAndFreesTheLink)
{
    {
        SearchFixture f;
        f.search.start(f.plan({1, 2, 3}), true, Line{9600, P::None});
        f.timer.advance(1);
        f.search.cancel();
        const size_t sent = f.comm.written.size();
        f.timer.advance(5000);
        EXPECT_EQ(f.comm.written.size(), sent) << "nothing sent after cancel";
        EXPECT_EQ(f.search.end(), DriveSearch::End::Cancelled);
        EXPECT_FALSE(f.link.queue().held());
        EXPECT_FALSE(f.link.awaitingAnswer());
        EXPECT_TRUE(f.notes.messages.isEmpty()) << "the abandoned read tells nothing";
    }
    {
        SearchFixture f;
        f.search.hooks().setLine = [](const Line &) {
            throw ECommsError(QStringLiteral("Error opening serial port"), ENOENT);
        };
        f.search.start(f.plan({1}), true, Line{9600, P::None});
        f.runToEnd();
        EXPECT_EQ(f.search.end(), DriveSearch::End::Failed);
        EXPECT_EQ(f.search.error(), QStringLiteral("Error opening serial port"));
        EXPECT_EQ(f.finished, 1);
        EXPECT_FALSE(f.link.queue().held());
    }
}

TEST(DriveSearch, TheEstimateCountsTheTriesLeftAtTheirLinesWait)
{
    SearchFixture f;
    const ScanPlan plan = f.plan({1, 2});
    // 15 bytes of 10 or 11 bits, the drive's turnaround and the link's latency.
    EXPECT_EQ(DriveSearch::tryWaitMs({9600, P::None}, 16), 16 + 20 + 16);
    EXPECT_EQ(DriveSearch::tryWaitMs({19200, P::Even}, 16), 9 + 20 + 16);
    f.search.start(plan, true, Line{9600, P::None});
    const int64_t all = f.search.remainingUs();
    EXPECT_EQ(all, int64_t(2 * (52 + 54) + 2 * (44 + 45)) * 1000);
    f.timer.advance(53); // the first try's wait ran out
    EXPECT_EQ(f.search.done(), 1u);
    EXPECT_EQ(f.search.remainingUs(), all - 52'000);
}

} // namespace

namespace {

TEST(QueryRead, AsksAnotherDriveWithoutMovingTheTerminalAddressAndStoresNothing)
{
    LinkFixture f;
    f.drive.setAddress(5);
    f.link.queryRead(0x8008, 2, uint8_t(5));
    f.countReplies();
    f.answer();
    EXPECT_EQ(f.replies, 1);
    EXPECT_EQ(f.link.answerWords(), (std::vector<uint16_t>{f.drive.registers()[8], f.drive.registers()[9]}));
    EXPECT_EQ(f.link.terminalAddress(), 1);
    EXPECT_EQ(f.stores, 0);
    // The terminal's own drive answering in its place is not the answer.
    f.link.queryRead(0x8008, 2, uint8_t(9));
    f.replies = 0;
    f.countReplies();
    f.comm.inject(readReply(1, 2));
    f.comm.deliver();
    EXPECT_EQ(f.replies, 0);
    EXPECT_TRUE(f.link.awaitingAnswer());
}

} // namespace

namespace {

// Behind a Modbus TCP gateway, each absent unit is said at once by the
// gateway: the search moves on without waiting out a timeout, asks no
// address twice and finds nothing.
TEST(DriveSearch, AGatewaysWordThatAUnitDidNotAnswerMovesOnAtOnce)
{
    SearchFixture f;
    f.comm.fault = [](const std::vector<uint8_t> &) { return MemoryComm::Fault::Lost; };
    f.comm.connectUs = 1'000;
    f.search.start(ScanPlan({9600}, {P::None}, {1, 2, 3, 4, 5}, {{9600, P::None}, 1}), false);
    for (int ms = 0; ms < 5000 && f.comm.written.empty(); ++ms)
        f.timer.advance(1); // the line set, and the first request sent
    const int64_t startUs = f.clock.nowUs();
    for (size_t told = 0; f.search.end() == DriveSearch::End::Running && told < 20;) {
        ASSERT_GT(f.comm.written.size(), told) << "a request is on the line";
        const auto request = f.comm.written[told++];
        f.comm.inject(withCrc({request[0], 0x83, 0x0B}));
        f.answer();
    }
    EXPECT_EQ(f.search.end(), DriveSearch::End::Completed);
    EXPECT_TRUE(f.told.empty());
    EXPECT_EQ(f.comm.written.size(), 5u);
    EXPECT_EQ(f.clock.nowUs(), startUs); // no wait ran out
}

} // namespace
