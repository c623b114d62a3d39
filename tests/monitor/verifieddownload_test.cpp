/*
 * Runs whole downloads with read-back against the drive model and checks the frames sent, the
 * messages told and the state left behind. The session's image holds the values to send; starting
 * the download writes 24 registers one by one, then reads the block of 32 words back and compares.
 * Each deliver() moves one request along, so the number of calls decides how far a download has
 * come when a test steps in. Drive refusals and line faults are set up before the requests they
 * are meant to hit.
 */
#include "pollfixture.h"

#include "parametertable.h"

#include <functional>

namespace {

using Request = SessionFixture::Request;
using Fault = MemoryComm::Fault;

// A verified download of a parameter set that differs from the drive in
// every setting, on the drive model.
struct VerifyFixture : SessionFixture {
    // Changes the image only; the drive model keeps its own values until the download writes them.
    // Without that difference a refused write would go unnoticed in the read-back.
    VerifyFixture()
    {
        session.download().setVerified(true);
        session.image().setWord(Ci, 250);
        session.image().setWord(CurrentLimit, 1800);   // 18.00 A
        session.image().setWord(OverCurTime, 60);
        session.image().setWord(Vp, 310);
        session.image().setWord(Vi, 40);
        session.image().setWord(MaxInputSpeed, 4000);
        session.image().setWord(InternalSpeed, 1000);
        // One word with two settings: the low byte is PolePairs, 4 here against the drive's 2, and
        // the high byte is HallPhase. A refusal of this register must therefore name both.
        session.image().setWord(HallPhasePolePair, 0x0204);
        session.image().setWord(InputSelect, 3);
        session.image().setWord(VelocityLimit, 6000);
        session.image().setWord(RiseTime, 15);          // 1.5 s
        session.image().setWord(DecTime, 25);
        // A different value for each speed, so that one written to another's register would show.
        for (int k = Speed0; k <= Speed7; ++k)
            session.image().setWord(k, uint16_t(100 * k));
        session.image().setWord(SignalPolarity, 0x0104);
        session.image().setWord(StopVel, 90);
    }
    // Answers each request as it comes, letting timeouts run out.
    void run()
    {
        // 300 passes of 50 ms make 15 s of timer time. An undisturbed download needs 25
        // deliveries; the remaining passes let timeouts run out, and would show any request sent
        // after the end.
        for (int i = 0; i < 300; ++i) {
            comm.deliver();
            timer.advance(50);
        }
    }
};

// Each row makes the drive ignore some writes. The download still runs to its end, and only the
// read-back can tell that a value was not taken.
TEST(VerifiedDownload, ReadsBackAndSaysWhetherTheDriveTookEverySetting)
{
    struct Row {
        const char *name;
        std::function<void(VerifyFixture &)> setUp;
        QStringList says;    // in the one message
        QStringList notSaid; // nowhere in it
    };
    const QString verified = QStringLiteral("Download complete, verified");
    const Row rows[] = {
        {"every setting taken", [](VerifyFixture &) {}, {verified}, {QStringLiteral("did not")}},
        {"the current limit refused (kept at 10 A)",
         [](VerifyFixture &f) { f.drive.ignoreWrites(CurrentLimit); },
         {QStringLiteral("did not take this setting"),
          QStringLiteral("CurrentLimit (register 0x8002): file 18.00 A, drive 10.00 A")},
         {verified, QStringLiteral("Vp (")}},
        {"two registers refused, one holding two settings",
         [](VerifyFixture &f) {
             f.drive.ignoreWrites(RiseTime);
             f.drive.ignoreWrites(HallPhasePolePair);
         },
         {QStringLiteral("did not take these settings"), QStringLiteral("RiseTime (register 0x8012): file 1.5 s, drive 1 s"),
          QStringLiteral("HallPhase (register 0x800F)"), QStringLiteral("PolePairs (register 0x800F): file 4, drive 2")},
         {verified}},
        {"the measured words written but not compared",
         [](VerifyFixture &f) {
             // The drive keeps its own values for these two, so they differ from the image at the
             // read-back. The result must still be "verified", because measured words change by
             // themselves.
             f.drive.ignoreWrites(SvInputVoltage);
             f.drive.ignoreWrites(CurFeedback);
             f.session.image().setWord(SvInputVoltage, 1234);
             f.session.image().setWord(CurFeedback, 4321);
         },
         {verified}, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        VerifyFixture f;
        r.setUp(f);
        f.session.download().start();
        f.run();
        // 24 writes, then one read of the whole block, and nothing more.
        const auto sent = f.requests();
        ASSERT_EQ(sent.size(), 25u);
        // The writes must follow the order of DownloadTable, whose entries are offsets from
        // 0x8000.
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ(sent[i].reg, 0x8000 + DownloadTable[i]);
        // Function 3 reads registers: all 32 words from 0x8000 in one request, including those the
        // download didn't write.
        EXPECT_EQ(sent.back(), (Request{3, 0x8000, 32}));
        ASSERT_EQ(f.notes.messages.size(), 1) << f.notes.messages.join(QLatin1Char('|')).toStdString();
        const QString said = f.notes.messages[0];
        for (const QString &text : r.says)
            EXPECT_TRUE(said.contains(text)) << said.toStdString();
        for (const QString &text : r.notSaid)
            EXPECT_FALSE(said.contains(text)) << said.toStdString();
        // This holds after a refusal as well: the image then has the drive's value in place of the
        // one that was sent.
        EXPECT_EQ(f.session.image().words(), f.drive.registers()); // the window shows what the drive holds
        EXPECT_FALSE(f.session.download().running());
        EXPECT_FALSE(f.link.queue().held());
        EXPECT_EQ(f.gauge.back(), 100);
    }
}

// Each row breaks the download off at a known point, so the count in the message can be worked out
// from the number of writes acknowledged before it.
TEST(VerifiedDownload, ADownloadThatStopsSaysWhereAndNeverThatItSucceeded)
{
    struct Row {
        const char *name;
        std::function<void(VerifyFixture &)> act; // once the download has started
        QStringList says;
    };
    const QString mix = QStringLiteral("mix of old and new values");
    const auto failAt = [](VerifyFixture &f, int reg, Fault fault) {
        // Byte 1 is the function code, 6 for a single write, and bytes 2 and 3 are the register,
        // high byte first. The lambda outlives this call, so it captures by value. It looks only
        // at the frame, so a repeat of the same write meets the same fault.
        f.comm.fault = [reg, fault](const std::vector<uint8_t> &q) {
            return q[1] == 6 && (q[2] << 8 | q[3]) == reg ? fault : Fault::None;
        };
    };
    const Row rows[] = {
        {"no acknowledgement",
         [&](VerifyFixture &f) {
             failAt(f, 0x8006, Fault::Lost);
             f.run();
         },
         {QStringLiteral("Vp (register 0x8006)"), QStringLiteral("stopped with 3 of 24 values written"), mix}},
        {"exception replies",
         [&](VerifyFixture &f) {
             failAt(f, 0x8010, Fault::Exception);
             f.run();
         },
         {QStringLiteral("InputSelect (register 0x8010)"), QStringLiteral("stopped with 8 of 24 values written"),
          mix}},
        {"the port lost half-way",
         [](VerifyFixture &f) {
             // Five writes are acknowledged and the sixth, MaxInputSpeed, is on its way when the
             // port goes. That is the register the message must name.
             for (int i = 0; i < 5; ++i)
                 f.comm.deliver();
             f.comm.stopComm();
             f.link.portLost(QStringLiteral("No such device"));
             f.comm.dropWaiting(); // nothing comes from a closed port
             // Lets the time for an answer pass, so that a late timeout would add its message
             // before the checks.
             f.timer.advance(5000);
         },
         {QStringLiteral("stopped working"), QStringLiteral("MaxInputSpeed (register 0x800D)"),
          QStringLiteral("with 5 of 24 values written"), mix}},
        {"the port lost during the read-back",
         [](VerifyFixture &f) {
             // Acknowledges all 24 writes, which leaves the read-back as the request under way.
             for (int i = 0; i < 24; ++i)
                 f.comm.deliver();
             ASSERT_TRUE(f.session.download().verifying());
             f.comm.stopComm();
             f.link.portLost(QStringLiteral("No such device"));
             f.comm.dropWaiting(); // nothing comes from a closed port
             f.timer.advance(5000);
         },
         {QStringLiteral("stopped working"), QStringLiteral("not verified")}},
        {"no answer to the read-back",
         [&](VerifyFixture &f) {
             // Only reads are lost, so every write succeeds and the download fails at its last
             // step.
             f.comm.fault = [](const std::vector<uint8_t> &q) { return q[1] == 3 ? Fault::Lost : Fault::None; };
             f.run();
         },
         {QStringLiteral("did not answer the read-back"), QStringLiteral("not verified")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        VerifyFixture f;
        f.session.download().start();
        r.act(f);
        ASSERT_FALSE(f.notes.messages.isEmpty());
        // The stop's own message says it; none says the download succeeded.
        const QString said = f.notes.messages.last();
        for (const QString &text : r.says)
            EXPECT_TRUE(said.contains(text)) << said.toStdString();
        // The colon matters: "not verified" is a proper part of some of these messages, and the
        // bare word would match it.
        for (const QString &message : f.notes.messages)
            EXPECT_FALSE(message.contains(QStringLiteral("verified:"))) << message.toStdString();
        EXPECT_FALSE(f.session.download().running());
        // The queue must be let go after a stop just as after a success.
        EXPECT_FALSE(f.link.queue().held());
    }
}

TEST(VerifiedDownload, CommandsWaitForTheReadBack)
{
    VerifyFixture f;
    f.session.download().start();
    for (int i = 0; i < 24; ++i)
        f.comm.deliver();
    ASSERT_TRUE(f.session.download().verifying());
    // A command and an edited field are both tried while the read-back is unanswered. Each is
    // refused with its own message and not kept for later, so the count of frames stays at 24
    // writes and one read.
    f.session.commands().Button12Click(true);
    f.session.editor().commitField(EditField::Edit2, QStringLiteral("5"), QLocale::c());
    EXPECT_EQ(f.notes.messages, QStringList(2, QStringLiteral("Download in progress")));
    EXPECT_EQ(f.comm.written.size(), 25u);
    // The answer to the read-back; this one delivery completes the download.
    f.comm.deliver();
    EXPECT_FALSE(f.session.download().running());
    EXPECT_TRUE(f.notes.messages.last().startsWith(QStringLiteral("Download complete, verified")));
}

} // namespace
