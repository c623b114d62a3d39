/*
 * Clicks the commands of a session wired to a simulated drive, then checks the requests sent, the
 * messages told, the progress gauge and the session's copy of the registers. A click puts a
 * request on the line and starts a timeout. After it, f.comm.deliver() brings the drive's answer
 * or f.timer.advance() lets the time run out, so the order of these calls decides which outcome a
 * test sees. Faults set on f.comm lose, refuse, damage or repeat answers. The later tests check
 * that a write which ends badly is told once, with what is known of the drive.
 */
#include "sessionfixture.h"

namespace {

using Request = SessionFixture::Request;

TEST(ReadDataToPc, ClosedLinkShowsTheMessageAndSendsNothing)
{
    SessionFixture f;
    // The argument tells the command whether the link is open. With false it stops at the message,
    // before it sends, moves the gauge or starts the timer.
    f.session.commands().Button12Click(false);
    EXPECT_EQ(f.notes.messages,
              QStringList{QStringLiteral("Please connect the drive, and connected with the serial port open!")});
    EXPECT_TRUE(f.comm.written.empty());
    EXPECT_TRUE(f.gauge.empty());
    EXPECT_FALSE(f.timer.isEnabled());
}

TEST(ReadDataToPc, SilentDriveGivesOneReadOf32ThenFiftyOf30ThenOvertime)
{
    SessionFixture f;
    f.comm.silent = true;
    f.session.commands().Button12Click(true);
    EXPECT_EQ(f.timer.interval(), 200);
    // Pass i begins with i + 1 requests sent, and its last millisecond sends one more, so 50
    // passes end with 51 requests at 10000 ms.
    for (int i = 0; i < 50; ++i) {
        f.timer.advance(199);
        ASSERT_EQ(f.comm.written.size(), size_t(i + 1)); // nothing before the 200 ms are up
        f.timer.advance(1);
    }
    // The last retry gets its full 200 ms too. Its expiry, at 10200 ms, tells the message instead
    // of sending again.
    f.timer.advance(200);
    const auto sent = f.requests();
    ASSERT_EQ(sent.size(), 51u);
    EXPECT_EQ(sent[0], (Request{3, 0x8000, 32}));
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], (Request{3, 0x8000, 30}));
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("overtime")});
    EXPECT_EQ(f.gauge.back(), 0);
    EXPECT_FALSE(f.timer.isEnabled());
    EXPECT_EQ(f.session.commands().readRetryCount(), 0);
    // Ten more seconds would hold 50 further periods of 200 ms; a read that has given up must not
    // use them.
    f.timer.advance(10000);
    EXPECT_EQ(f.comm.written.size(), 51u);
}

TEST(ReadDataToPc, AnswerToTheThirdRetryIsAccepted)
{
    SessionFixture f;
    f.comm.silent = true;
    f.session.commands().Button12Click(true);
    f.timer.advance(600); // three retries sent
    ASSERT_EQ(f.comm.written.size(), 4u);
    // This reply holds 32 words although the latest request asked for 30: an answer to the first
    // request is still accepted after the retries have shortened the length.
    f.comm.inject(readReply(1, 32, 0x0500));
    f.comm.deliver(1);
    EXPECT_EQ(f.session.image().word(0), 0x0500);
    EXPECT_EQ(f.gauge.back(), 100);
    EXPECT_FALSE(f.timer.isEnabled());
    f.timer.advance(5000);
    EXPECT_EQ(f.comm.written.size(), 4u);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(ReadDataToPc, AnswerToARetryOf30IsStoredAndEndsTheRead)
{
    SessionFixture f;
    f.comm.silent = true;
    f.session.commands().Button12Click(true);
    f.timer.advance(200);
    f.comm.inject(readReply(1, 30, 0x0300));
    f.comm.deliver();
    f.timer.advance(5000);
    EXPECT_EQ(f.comm.written.size(), 2u);
    EXPECT_EQ(f.gauge.back(), 100);
    EXPECT_EQ(f.displays, 1);
    // readReply counts its words up from its last argument, so the last of the 30 is 0x0300 + 29 =
    // 0x031D.
    EXPECT_EQ(f.session.image().word(29), 0x0300 + 29);
    // Thirty registers are words 0 to 29, and SignalPolarity is word 30, so a reply to a retry
    // ends just before it.
    EXPECT_EQ(f.session.image().word(SignalPolarity), 0); // not asked for, left alone
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

// "Read Data to PC" against a drive whose replies are paced by the line.
struct PacedRead {
    int baud;
    int turnaroundMs; // from the end of the request to the first reply byte
    size_t requests;  // sent in all
    int displays;     // replies accepted and shown
};

// Runs one read to its end over a line that takes real time per byte, and checks that it ends
// complete and without a message, whatever number of requests it took.
void runPacedRead(const PacedRead &r)
{
    SessionFixture f;
    // pace() takes the turnaround in microseconds, the unit runFor() uses as well; the value is
    // widened to 64 bits before it is multiplied.
    f.comm.pace(f.clock, r.baud, int64_t(r.turnaroundMs) * 1000);
    f.session.commands().Button12Click(true);
    f.comm.runFor(3'000'000);
    // An idle line shows that the 3 s covered the whole exchange, so the counts below are final.
    EXPECT_FALSE(f.comm.lineBusy());
    EXPECT_EQ(f.comm.written.size(), r.requests);
    EXPECT_EQ(f.displays, r.displays);
    // All 32 words must match, even in a run with a retry. There the reply taken is the late one
    // to the first request, which has 32 words, and not the retry's own with 30.
    EXPECT_EQ(f.session.image().words(), f.drive.registers());
    EXPECT_EQ(f.gauge.back(), 100);
    EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join(' ').toStdString();
    EXPECT_FALSE(f.timer.isEnabled());
}

TEST(ReadDataToPc, EveryListedRateReadsWithoutARetry)
{
    // At 1200 baud the 69-byte reply alone takes 575 ms: the 200 ms expiry
    // falls while the drive is talking and must wait.
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        SCOPED_TRACE(baud);
        // A reply is 3 header bytes, 64 data bytes and 2 of CRC. At 10 bits a byte it takes 575 ms
        // at 1200 baud, 287.5 ms at 2400 and about 144 ms at 4800, so the expiry falls inside the
        // reply at the two slowest rates.
        runPacedRead({baud, 2, 1, 1});
    }
}

TEST(ReadDataToPc, BackToBackReadsAtSlowRatesSendNoRetry)
{
    // The first read's expiry waited for its reply; the second read, clicked
    // as soon as the first is shown, must not inherit that wait.
    for (int baud : {1200, 2400}) {
        // These are the listed rates at which the reply outlasts the 200 ms period, so they are
        // the ones where an expiry has to wait.
        SCOPED_TRACE(baud);
        SessionFixture f;
        f.comm.pace(f.clock, baud, 2000);
        for (int click = 1; click <= 3; ++click) {
            // Taken before the click, so that the loop below waits for this read's reply and not
            // for an earlier one.
            const int shown = f.displays;
            f.session.commands().Button12Click(true);
            // Steps of 1 ms let the next click follow the display at once, while anything left
            // over from the last wait would still be in force. The bound of 3000 steps keeps a
            // lost reply from hanging the test.
            for (int ms = 0; ms < 3000 && f.displays == shown; ++ms)
                f.comm.runFor(1000);
            EXPECT_EQ(f.displays, shown + 1);
            EXPECT_EQ(f.comm.written.size(), size_t(click));
        }
        // A retry left pending by the last read would go out in these 3 s and raise the count
        // above one request per click.
        f.comm.runFor(3'000'000);
        EXPECT_EQ(f.comm.written.size(), 3u);
        EXPECT_TRUE(f.notes.messages.isEmpty());
    }
}

TEST(ReadDataToPc, LateRepliesAt9600AreTaken)
{
    // 150 ms: the reply is arriving at the expiry, which waits for it.
    // 250 ms: one retry goes out before the reply starts; the late reply
    // answers it, and the retry's own answer after it is noise.
    const PacedRead rows[] = {{9600, 150, 1, 1}, {9600, 250, 2, 1}};
    // At 9600 baud the reply takes about 72 ms. Begun 150 ms after the request, it ends near 222
    // ms, so the 200 ms expiry falls inside it. Begun at 250 ms, it is still absent when the time
    // is up, and a retry goes out.
    for (const PacedRead &r : rows) {
        SCOPED_TRACE(r.turnaroundMs);
        runPacedRead(r);
    }
}

TEST(ReadDataToPc, StrayBytesAfterAnAcceptedReadAreNoise)
{
    SessionFixture f;
    f.session.commands().Button12Click(true);
    f.comm.deliver();
    EXPECT_EQ(f.session.image().words(), f.drive.registers());
    // Each round leaves two bytes that form no reply and then waits 1000 ms, five retry periods,
    // so a read started again by the noise would show as a second request.
    for (int i = 0; i < 20; ++i) {
        f.comm.inject({0x55, 0x01});
        f.comm.deliver();
        f.timer.advance(1000);
    }
    EXPECT_EQ(f.comm.written.size(), 1u);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(ReadDataToPc, EachClickAndEachAcceptedReadGetFullRetries)
{
    SessionFixture f;
    f.comm.silent = true;
    f.session.commands().Button12Click(true);
    f.timer.advance(200 * 10);
    // Ten periods have sent ten retries, which leaves the first read well short of its limit when
    // the second click comes.
    EXPECT_EQ(f.session.commands().readRetryCount(), 10);
    f.session.commands().Button12Click(true);
    EXPECT_EQ(f.session.commands().readRetryCount(), 0);
    // The new read goes once the one on the line has ended, 200 ms on.
    f.timer.advance(200 * 52);
    // The first read sent 1 + 10 requests and the second gets its full 1 + 50. The 52 periods are
    // one for the request still on the line and 51 for the new read.
    EXPECT_EQ(f.comm.written.size(), 11u + 51u);
    // The message belongs to the second read; the first, replaced by a click, ends without one.
    EXPECT_EQ(f.notes.messages.size(), 1);
}

TEST(SaveToEeprom, StoresOnlyWhenTheFreshWarningWordIsNotZero)
{
    struct Row {
        uint16_t warnings;
        bool stored;
    };
    for (const Row &r : {Row{0, false}, Row{0x0040, true}, Row{0x0001, true}}) {
        SCOPED_TRACE(r.warnings);
        SessionFixture f;
        // The word is set in the drive and not in the session's copy, so the store can depend on
        // it only through the read that the click sends first.
        f.drive.setReg(WarningStates, r.warnings);
        f.session.commands().Button17Click();
        // The first delivery answers the read, and that answer decides whether the store is sent;
        // the second acknowledges the store. With a warning word of 0 nothing is waiting for the
        // second.
        f.comm.deliver();
        f.comm.deliver();
        const auto sent = f.requests();
        EXPECT_EQ(sent.front(), (Request{3, 0x8000, 32}));
        EXPECT_EQ(sent.size(), r.stored ? 2u : 1u);
        EXPECT_EQ(f.drive.eepromStores(), r.stored ? 1 : 0);
        if (r.stored) {
            EXPECT_EQ(sent.back(), (Request{6, 0x8000, 1}));
            EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("The drive has stored its parameters in EEPROM.")});
        } else {
            EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral(
                                            "Please click \"software disable\" Stop Motor to save the EEPROM")});
        }
    }
}

// The store is told as done only on the drive's acknowledgement of it, and
// once; a store that ends any other way is never told as stored.
TEST(SaveToEeprom, IsToldStoredOnlyOnItsOwnAcknowledgement)
{
    using Fault = MemoryComm::Fault;
    const QString stored = QStringLiteral("The drive has stored its parameters in EEPROM.");
    struct Row {
        const char *name;
        Fault store;
        bool strayAck; // an acknowledgement of the store after its timeout
        QString told;
    };
    const Row rows[] = {
        {"acknowledged", Fault::None, false, stored},
        {"acknowledged twice", Fault::Twice, false, stored},
        {"refused", Fault::Exception, false,
         QStringLiteral("The drive refused the store to EEPROM (device failure), so nothing was stored.")},
        {"acknowledgement damaged", Fault::BadCrc, false,
         QStringLiteral("feedback format error! The drive's acknowledgement of the store to EEPROM was damaged (CRC), "
                        "so whether it stored is not known: click \"Save to EEPROM\" again.")},
        {"never heard, an acknowledgement after the timeout", Fault::Lost, true,
         QStringLiteral("The drive did not acknowledge the store to EEPROM in time, so whether it stored is not "
                        "known: click \"Save to EEPROM\" again.")},
        {"stored, acknowledgement lost", Fault::Unanswered, false,
         QStringLiteral("The drive did not acknowledge the store to EEPROM in time, so whether it stored is not "
                        "known: click \"Save to EEPROM\" again.")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        f.drive.setReg(WarningStates, 64);
        // Byte 1 of a request is its function code. Striking function 6 alone lets the read before
        // the store succeed, so the fault falls on the store itself.
        f.comm.fault = [&](const std::vector<uint8_t> &q) { return q[1] == 6 ? r.store : Fault::None; };
        f.session.commands().Button17Click();
        f.comm.deliver(); // the read's answer sends the store
        f.comm.deliver();
        // Long enough for the store's timeout to end it in the rows where no valid acknowledgement
        // came.
        f.timer.advance(5000);
        if (r.strayAck) {
            // Apart from arriving late, this is a correct acknowledgement: address 1, function 6,
            // register 0x8000, value 1. The store has been told as unknown by then, and these
            // bytes must not add a message that it succeeded.
            f.comm.inject(withCrc({1, 6, 0x80, 0x00, 0x00, 0x01}));
            f.comm.deliver();
        }
        f.timer.advance(5000);
        // The whole list is compared, so a second message fails the row as surely as a wrong one.
        EXPECT_EQ(f.notes.messages, QStringList{r.told}) << f.notes.messages.join('|').toStdString();
        // The store is still the last request: no read back follows it, as one does after a lost
        // parameter write.
        EXPECT_EQ(f.requests().back(), (Request{6, 0x8000, 1}));
    }
}

TEST(ControlCommands, WriteTheControlRegisterThenReadThirtyRegisters)
{
    struct Row {
        const char *name;
        // A pointer to the click handler lets one loop press three different buttons.
        void (DriveCommands::*click)();
        int value;
    };
    const Row rows[] = {{"Soft Enable", &DriveCommands::Button5Click, 0},
                        {"Soft disable", &DriveCommands::Button4Click, 64},
                        {"Clear", &DriveCommands::Button3Click, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        (f.session.commands().*r.click)();
        // The write goes out alone; the read that shows its effect is sent after the
        // acknowledgement, or it could fetch the old value.
        ASSERT_EQ(f.requests(), (std::vector<Request>{{6, 0x800C, r.value}}));
        f.comm.deliver();
        EXPECT_EQ(f.requests(), (std::vector<Request>{{6, 0x800C, r.value}, {3, 0x8000, 30}}));
        // The value written to 0x800C comes back as WarningStates, so both are word 12. Soft
        // disable's 64 is 0x0040, one of the non-zero values with which "Save to EEPROM" goes
        // ahead.
        EXPECT_EQ(f.drive.reg(WarningStates), r.value);
        f.comm.deliver(); // the answer to the 30-register read shows at once
        EXPECT_EQ(f.session.image().word(WarningStates), r.value);
        EXPECT_EQ(f.displays, 1);
        EXPECT_EQ(f.gauge.back(), 100);
    }
}

// The hidden test command writes a value no list entry names: only once
// the user confirmed it in a box whose default is to cancel.
TEST(TestCommand, WritesOnlyWhenConfirmed)
{
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        SessionFixture f;
        // Sets beforehand what the confirmation box returns, since the click asks and acts in a
        // single call.
        f.notes.answer = confirmed;
        f.session.commands().Button1Click();
        ASSERT_EQ(f.notes.questions.size(), 1);
        EXPECT_TRUE(f.notes.questions[0].contains(
            QLatin1String("writes 130 to register 0x8010, a test value that no \"Input Select\" entry names")));
        EXPECT_TRUE(f.notes.questions[0].endsWith(QLatin1String("[Write]")));
        // A refused confirmation must leave the line untouched, so the expected list is empty and
        // not merely without this write.
        const std::vector<Request> expected =
            confirmed ? std::vector<Request>{{6, 0x8010, 130}} : std::vector<Request>{};
        EXPECT_EQ(f.requests(), expected);
    }
}

} // namespace

namespace {

// A write that ends without its acknowledgement: the copy follows a read of
// the register (never a stray acknowledgement), and one message says what
// the drive holds now.
TEST(LostWrite, IsReadBackAndToldOnceWithWhatTheDriveHolds)
{
    using Fault = MemoryComm::Fault;
    struct Row {
        const char *name;
        Fault write;
        Fault readBack;
        bool strayAck; // an acknowledgement of 333 arrives after the timeout
        const char *told;
        uint16_t copy; // Vp in the copy afterwards
        // False means that the copy keeps its old word but no longer vouches for it.
        bool known;    // the copy's Vp is the drive's
        // The write and its read back make 2. A refusal makes 1, because it already tells that the
        // register is unchanged.
        size_t sent;
    };
    const Row rows[] = {
        {"never heard", Fault::Lost, Fault::None, false,
         "Vp (register 0x8006): the drive did not acknowledge 333 in time; it still holds 300.", 300, true, 2},
        {"taken, acknowledgement lost", Fault::Unanswered, Fault::None, false,
         "Vp (register 0x8006): the drive did not acknowledge 333 in time; it now holds 333.", 333, true, 2},
        {"never heard, an acknowledgement after the timeout", Fault::Lost, Fault::None, true,
         "Vp (register 0x8006): the drive did not acknowledge 333 in time; it still holds 300.", 300, true, 2},
        {"taken, acknowledgement damaged", Fault::BadCrc, Fault::None, false,
         "feedback format error! Vp (register 0x8006): the drive's acknowledgement of 333 was damaged (CRC); it "
         "now holds 333.",
         333, true, 2},
        {"refused: not carried out, nothing to read", Fault::Exception, Fault::None, false,
         "Vp (register 0x8006): the drive refused 333 (device failure); it still holds 300.", 300, true, 1},
        {"read-back unanswered too", Fault::Unanswered, Fault::Lost, false,
         "Vp (register 0x8006): the drive did not acknowledge 333 in time, and what it holds is not known: asked, "
         "the drive did not answer. Check the link, then click \"Read Data to PC\".",
         300, false, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        f.drive.setReg(Vp, 300);
        // This first read gives the copy a Vp of 300 known to come from the drive, the state each
        // row then disturbs. Its requests are cleared below so that r.sent counts from the write
        // on.
        f.session.commands().Button12Click(true);
        f.comm.deliver();
        f.comm.written.clear();
        // Set after the first read, which must succeed. From here on function 6 meets the write's
        // fault and any other request, here the read back, meets its own.
        f.comm.fault = [&](const std::vector<uint8_t> &q) { return q[1] == 6 ? r.write : r.readBack; };
        f.session.editor().commitField(EditField::Edit2, QStringLiteral("333"), QLocale::c());
        f.comm.deliver();
        // A refusal ends the write as soon as it is delivered. In the other rows, a damaged
        // acknowledgement included, the write lasts its full 200 ms, and nothing may be told
        // before that.
        if (r.write != Fault::Exception) {
            f.timer.advance(199);
            EXPECT_TRUE(f.notes.messages.isEmpty());
            f.timer.advance(1);
        }
        // The bytes acknowledge 333 (0x014D) for register 0x8006 while the read back is under way.
        // The row expects 300 in the copy, so the value must come from the read and not from them.
        if (r.strayAck)
            f.comm.inject(withCrc({1, 6, 0x80, 0x06, 0x01, 0x4D}));
        f.comm.deliver();
        // Lets a read back that gets no answer run out, and leaves time for an unwanted second
        // message to appear.
        f.timer.advance(5000);
        ASSERT_EQ(f.notes.messages.size(), 1) << f.notes.messages.join('|').toStdString();
        EXPECT_EQ(f.notes.messages[0], QLatin1String(r.told));
        EXPECT_EQ(f.session.image().word(Vp), r.copy);
        // In the last row the drive took 333 while the copy still says 300, so the word must not
        // count as the drive's.
        EXPECT_EQ(f.session.image().fromDrive(Vp), r.known);
        EXPECT_EQ(f.comm.written.size(), r.sent);
        // One display came from the first read, so at least one more must follow the failed write
        // and replace the 333 typed in the field.
        EXPECT_GE(f.displays, 2); // the fields show the copy again
        // The gauge ends at 0 even where the read back succeeded, because the command itself
        // failed.
        EXPECT_EQ(f.gauge.back(), 0);
        EXPECT_FALSE(f.timer.isEnabled());
    }
}

TEST(LostWrite, EveryKindOfWriteIsNamedAndToldOnce)
{
    struct Row {
        const char *name;
        // Each kind of write is started in its own way, and the store needs a read answered first,
        // so a row carries the steps as a function.
        std::function<void(SessionFixture &)> write;
        const char *told;
    };
    const Row rows[] = {
        {"set-point speeds",
         [](SessionFixture &f) { f.session.setpoints().confirm(Speed0, QStringList(8, QStringLiteral("60"))); },
         "Speed0 to Speed7 (registers 0x8014 to 0x801B): the drive did not acknowledge 60 RPM, 60 RPM, 60 RPM, "
         "60 RPM, 60 RPM, 60 RPM, 60 RPM, 60 RPM in time; it now holds 60 RPM, 60 RPM, 60 RPM, 60 RPM, 60 RPM, "
         "60 RPM, 60 RPM, 60 RPM."},
        {"soft disable", [](SessionFixture &f) { f.session.commands().Button4Click(); },
         "The drive did not acknowledge Soft disable: it may still be enabled."},
        {"store to EEPROM",
         [](SessionFixture &f) {
             f.drive.setReg(WarningStates, 1); // disabled: the store may go
             f.session.commands().Button17Click();
             f.comm.deliver(); // the read before it
         },
         "The drive did not acknowledge the store to EEPROM in time, so whether it stored is not known: click "
         "\"Save to EEPROM\" again."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        // Function 3 is spared, so reads before and after the write work. Any other function is
        // carried out but not acknowledged, whichever one the write uses.
        f.comm.fault = [](const std::vector<uint8_t> &q) {
            return q[1] == 3 ? MemoryComm::Fault::None : MemoryComm::Fault::Unanswered;
        };
        r.write(f);
        f.comm.deliver();
        // Ends the write's wait. The delivery after it brings the answer to a read back where one
        // was sent, as for the speeds, whose message quotes what the drive now holds.
        f.timer.advance(200);
        f.comm.deliver();
        f.timer.advance(5000);
        EXPECT_EQ(f.notes.messages, QStringList{QLatin1String(r.told)}) << f.notes.messages.join('|').toStdString();
    }
}

// Soft disable given up on: whatever ended it, the drive may still be enabled.
TEST(SoftDisable, EveryWayItIsLostSaysTheDriveMayStillBeEnabled)
{
    using Kind = DriveLink::Failure::Kind;
    const struct {
        // The number beside the kind is the code a refusal carries, and 4 is worded as "device
        // failure". The other kinds have no code and pass 0.
        DriveLink::Failure failure;
        QString told;
    } rows[] = {
        {{Kind::NoAnswer, 0}, QStringLiteral("The drive did not acknowledge Soft disable: it may still be enabled.")},
        {{Kind::Refused, 4}, QStringLiteral("The drive refused Soft disable (device failure): it may still be enabled.")},
        {{Kind::Damaged, 0}, QStringLiteral("The drive's acknowledgement of Soft disable was damaged (CRC): it may still "
                                            "be enabled.")},
        {{Kind::Collision, 0}, QStringLiteral("Soft disable collided with another sender on the bus: the drive may "
                                              "still be enabled.")},
        {{Kind::Echoed, 0}, DriveLink::echoOffText() + QStringLiteral(" The drive may still be enabled.")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(int(r.failure.kind));
        EXPECT_EQ(DriveCommands::softDisableLostText(r.failure), r.told);
    }
}

TEST(SaveToEeprom, ASilentDriveIsToldOnce)
{
    SessionFixture f;
    f.comm.silent = true;
    f.session.commands().Button17Click();
    // The wait is computed from the baud rate and the 32 registers asked for, so the test follows
    // the link's own timeout.
    f.timer.advance(DriveLink::readTimeoutMs(f.comm.baudRate(), 32));
    f.timer.advance(10000);
    EXPECT_EQ(f.notes.messages,
              QStringList{QStringLiteral("The drive did not answer the read that comes before the store to EEPROM, "
                                         "so nothing was stored.")});
    // One request in all: this read is not retried as "Read Data to PC" is, and without its answer
    // the store is never sent.
    EXPECT_EQ(f.comm.written.size(), 1u);
}

} // namespace
