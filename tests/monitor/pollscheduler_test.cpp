#include "pollfixture.h"

#include "livevalues.h"
#include "parametertable.h"

#include <functional>

namespace {

using Request = SessionFixture::Request;
using Status = PollScheduler::Status;

TEST(PollRanges, CoverEveryLiveWordInTwoReads)
{
    const std::vector<RegisterRange> ranges = pollRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start, 0x8005);
    EXPECT_EQ(ranges[0].count, 8);
    EXPECT_EQ(ranges[1].start, 0x801C);
    EXPECT_EQ(ranges[1].count, 2);
    for (const LiveValue &v : liveValues()) {
        const int reg = 0x8000 + v.parameter->word;
        bool covered = false;
        for (const RegisterRange &r : ranges)
            covered = covered || (reg >= r.start && reg < r.start + r.count);
        EXPECT_TRUE(covered) << v.parameter->name;
    }
}

TEST(PollScheduler, APollIsStoredAsAReadButShowsTheLiveValuesOnlyAndLeavesTheGauge)
{
    PollFixture f;
    f.drive.setReg(VelFeed, 1234);
    f.drive.setReg(CurFeedback, 0xFF00);
    f.drive.setReg(Vp, 77);
    f.poller.start();
    f.answer();
    ASSERT_EQ(f.samples.size(), 1u);
    EXPECT_EQ(f.requests(), (std::vector<Request>{kPoll1, kPoll2}));
    for (int k : {5, 6, 7, 8, 9, 10, 11, 12, 28, 29}) {
        EXPECT_EQ(f.session.image().word(k), f.drive.reg(k)) << k;
        EXPECT_EQ(f.samples[0].words[size_t(k)], f.drive.reg(k)) << k;
    }
    EXPECT_EQ(f.session.image().word(Ci), 0); // not polled
    EXPECT_EQ(f.liveDisplays, 2);
    EXPECT_EQ(f.displays, 0); // the settings fields are left as the user has them
    EXPECT_TRUE(f.gauge.empty());
    EXPECT_EQ(f.poller.status(), Status::Polling);
}

// What the user does while polling runs, and the frames that go out after
// the first poll (kPoll1, kPoll2), in order. Ticks come every 200 ms; the
// link's reply timer runs on the same clock.
TEST(PollScheduler, TheUsersTransactionsGoFirstAndPollsNeverComeBetween)
{
    const Request read32{3, 0x8000, 32};
    const Request read30{3, 0x8000, 30};
    const Request writeVp{6, 0x8006, 5};
    struct Row {
        const char *name;
        std::function<void(PollFixture &)> act;
        std::vector<Request> frames;
        int boxes;
        Status status;
    };
    std::vector<Request> download;
    for (int k : DownloadTable)
        download.push_back({6, 0x8000 + k, 0});
    download.push_back(read32);
    download.push_back(kPoll1);
    download.push_back(kPoll2);

    const Row rows[] = {
        {"nothing: a poll each interval",
         [](PollFixture &f) {
             f.advance(200);
             f.answer();
             f.advance(200);
             f.answer();
         },
         {kPoll1, kPoll2, kPoll1, kPoll2}, 0, Status::Polling},
        {"Read Data to PC between polls: no poll until it is answered",
         [](PollFixture &f) {
             f.advance(100);
             f.session.commands().Button12Click(true);
             f.advance(100); // a tick while the read waits
             f.answer();
             f.advance(200);
             f.answer();
         },
         {read32, kPoll1, kPoll2}, 0, Status::Polling},
        {"Read Data to PC while a poll is on the line: sent once the poll is answered, ahead of its second read",
         [](PollFixture &f) {
             f.advance(200);
             f.session.commands().Button12Click(true);
             f.answer(); // the drive answers the poll, then the read, then the poll's second read
             EXPECT_EQ(f.session.image().words(), f.drive.registers());
             f.advance(200);
             f.answer();
         },
         {kPoll1, read32, kPoll2, kPoll1, kPoll2}, 0, Status::Polling},
        {"an edit: the next poll waits for its acknowledgement",
         [](PollFixture &f) {
             f.advance(100);
             f.session.editor().commitField(EditField::Edit2, QStringLiteral("5"), QLocale::c());
             f.advance(100);
             f.answer();
             EXPECT_EQ(f.session.image().word(Vp), 5); // committed by its own acknowledgement
             f.advance(200);
             f.answer();
         },
         {writeVp, kPoll1, kPoll2}, 0, Status::Polling},
        {"Soft Enable: its write and the read after it, then polls",
         [](PollFixture &f) {
             f.advance(100);
             f.session.commands().Button5Click();
             f.advance(50);
             f.comm.deliver(); // the acknowledgement sends the refresh
             f.advance(50);    // a tick while the refresh waits
             f.answer();
             f.advance(200);
             f.answer();
         },
         {{6, 0x800C, 0}, read30, kPoll1, kPoll2}, 0, Status::Polling},
        {"Save to EEPROM: its read and its store, then polls",
         [](PollFixture &f) {
             f.drive.setReg(WarningStates, 64);
             f.advance(100);
             f.session.commands().Button17Click();
             f.comm.deliver(); // the read's answer sends the store
             f.advance(100);   // a tick while the store waits
             f.answer();
             EXPECT_EQ(f.drive.eepromStores(), 1);
             f.advance(200);
             f.answer();
         },
         {read32, {6, 0x8000, 1}, kPoll1, kPoll2}, 1, Status::Polling}, // the box that says it stored
        {"a verified download: 24 writes and the read-back, ticks refused, then polls",
         [](PollFixture &f) {
             f.session.download().setVerified(true);
             f.advance(100);
             f.session.download().start();
             for (int i = 0; i < 25; ++i) {
                 f.advance(100);
                 f.comm.deliver();
             }
             EXPECT_FALSE(f.session.download().running());
             f.advance(200);
             f.answer();
         },
         download, 1, Status::Polling},
        {"the drive silent: the poll is sent again each interval, no box",
         [](PollFixture &f) {
             f.comm.silent = true;
             for (int i = 0; i < 3; ++i)
                 f.advance(200);
             EXPECT_EQ(f.poller.unanswered(), 2);
         },
         {kPoll1, kPoll1, kPoll1}, 0, Status::NoAnswer},
        {"a write the drive does not acknowledge goes first until its own timeout",
         [](PollFixture &f) {
             f.comm.silent = true;
             f.advance(100);
             f.session.editor().commitField(EditField::Edit2, QStringLiteral("5"), QLocale::c());
             f.advance(100); // a tick: the write still waits
             f.advance(100); // its timeout: a read of the register asks what the drive holds
             f.advance(100); // a tick: the read still waits
             f.advance(100); // its timeout: the write's one message
             f.advance(100); // the next tick polls
         },
         {writeVp, {3, 0x8006, 1}, kPoll1}, 1, Status::Polling},
        {"the port closed: nothing is sent until it opens again",
         [](PollFixture &f) {
             f.comm.stopComm();
             f.link.resetReceiver();
             f.advance(200);
             EXPECT_EQ(f.poller.status(), Status::PortClosed);
             f.comm.startComm();
             f.link.resetReceiver();
             f.advance(200);
             f.answer();
         },
         {kPoll1, kPoll2}, 0, Status::Polling},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        PollFixture f;
        f.poller.start();
        f.answer();
        ASSERT_EQ(f.samples.size(), 1u);
        const size_t before = f.comm.written.size();
        r.act(f);
        std::vector<Request> sent = f.requests();
        sent.erase(sent.begin(), sent.begin() + long(before));
        if (r.frames == download) {
            // The download writes whatever the image holds: compare the registers.
            ASSERT_EQ(sent.size(), download.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i].function, download[i].function) << i;
                EXPECT_EQ(sent[i].reg, download[i].reg) << i;
            }
        } else {
            EXPECT_EQ(sent, r.frames);
        }
        EXPECT_EQ(f.notes.messages.size(), r.boxes) << f.notes.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(f.poller.status(), r.status);
    }
}

TEST(PollScheduler, ADriveThatAnswersTwiceGivesOneSamplePerPoll)
{
    PollFixture f;
    f.comm.fault = [](const std::vector<uint8_t> &) { return MemoryComm::Fault::Twice; };
    f.poller.start();
    f.answer();
    for (int tick = 0; tick < 9; ++tick) {
        f.advance(200);
        f.answer();
    }
    EXPECT_EQ(f.samples.size(), 10u);
    // Each poll is its two reads, sent once each.
    EXPECT_EQ(f.comm.written.size(), 20u);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(PollScheduler, APollLateForItsTickIsGivenItsLineTimeBeforeItCountsAsLost)
{
    // At 1200 baud the first read takes 242 ms on the line: a 100 ms tick
    // must not send over it.
    PollFixture f;
    f.comm.setBaudRate(1200);
    f.poller.setIntervalMs(100);
    f.poller.start();
    f.advance(100);
    f.advance(100);
    EXPECT_EQ(f.requests(), (std::vector<Request>{kPoll1}));
    EXPECT_EQ(f.poller.unanswered(), 0);
    f.answer();
    EXPECT_EQ(f.samples.size(), 1u);
}

TEST(PollScheduler, RateIsTheSamplesASecondAndFallsWhileAnswersStayAway)
{
    PollFixture f;
    f.poller.setIntervalMs(100);
    f.poller.start();
    f.answer();
    for (int i = 0; i < 20; ++i) {
        f.advance(100);
        f.answer();
    }
    EXPECT_NEAR(f.poller.sampleRate(), 10.0, 0.01);
    f.comm.silent = true;
    f.advance(1000);
    EXPECT_LT(f.poller.sampleRate(), 7.0);
    f.poller.stop();
    EXPECT_EQ(f.poller.sampleRate(), 0.0);
    EXPECT_EQ(f.poller.status(), Status::Stopped);
}

} // namespace
