// The words for each kind of failure, as every context says them: a kind
// worded differently in one context shows here as one row.
#include "failurewords.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = DriveLink::Failure::Kind;

// The constants below give the kind, then a number whose sense depends on that kind, then for a
// gateway's report the unit it concerns. The zeros stand where the kind alone decides the words.
const DriveLink::Failure kNoAnswer{Kind::NoAnswer, 0};
// The 4 is what the expected texts spell out as "device failure"; a different number here would
// break every row for a refusal.
const DriveLink::Failure kRefused{Kind::Refused, 4};
const DriveLink::Failure kDamaged{Kind::Damaged, 0};
const DriveLink::Failure kCollision{Kind::Collision, 0};
const DriveLink::Failure kEchoed{Kind::Echoed, 0};
const DriveLink::Failure kPortLost{Kind::PortLost, 0};
// This and the next share one kind and differ only in the number: 0x0B must read as unit 200 not
// answering, 0x0A as no path to unit 200. A wording chosen by kind alone would fail one of the two
// rows in the first test.
const DriveLink::Failure kGateway{Kind::GatewaySilent, 0x0B, 200};
const DriveLink::Failure kNoPath{Kind::GatewaySilent, 0x0A, 200};

// Kept whole, with its closing full stop, because it is compared in two forms. Texts that a caller
// goes on to finish are checked against it less its last character, while echoOffText() and the
// download's box must give it entire.
const QString kEcho = QStringLiteral(
    "The adapter echoes: it hands back every byte it sends, so with Echo set to Off its copy of a write would pass "
    "for the drive's acknowledgement. Nothing was written. Set Echo to Auto or On.");

// One expectation: a failure put through one context's wording function. The function is held as a
// std::function so that lambdas around different calls, each with its own name and number of
// attempts already bound, fit in the same table.
struct Row {
    const char *context;
    DriveLink::Failure failure;
    std::function<QString(const DriveLink::Failure &)> words;
    QString expected;
};

// Runs every row even after a mismatch, since EXPECT_EQ records a failure and goes on. One run
// therefore shows all the kinds whose words have changed, not just the first.
void check(const std::vector<Row> &rows)
{
    for (const Row &r : rows) {
        // The trace lasts for one turn of the loop, so a failure is labelled with its own row
        // only. The context is made a std::string first because two plain character pointers
        // cannot be joined with +.
        SCOPED_TRACE(std::string(r.context) + ", kind " + std::to_string(int(r.failure.kind)));
        EXPECT_EQ(r.words(r.failure), r.expected);
    }
}

TEST(FailureWords, EachKindAsTheEndOfTheDriveAndForANamedRequest)
{
    // driveFailedText gives only what follows the subject, so the lambda puts "The drive " in
    // front and the rows can be read as sentences. A changed text must still fit behind that
    // subject.
    const auto drive = [](const DriveLink::Failure &f) { return QStringLiteral("The drive ") + driveFailedText(f); };
    // The name is passed in lower case and must suit both places it can take: inside the sentence,
    // as in "did not answer the read of register 0x8000", and at its head, where the collision row
    // expects it to begin with a capital.
    const auto request = [](const DriveLink::Failure &f) {
        return requestFailedText(QStringLiteral("the read of register 0x8000"), f);
    };
    check({
        {"the drive", kNoAnswer, drive, QStringLiteral("The drive did not answer")},
        {"the drive", kRefused, drive, QStringLiteral("The drive refused it (device failure)")},
        {"the drive", kDamaged, drive, QStringLiteral("The drive answered with a damaged frame (CRC)")},
        {"the drive", kCollision, drive,
         QStringLiteral("The drive was not reached: the request collided with another sender on the bus")},
        {"the drive", kEchoed, drive,
         QStringLiteral("The drive was not written to: the adapter echoes and Echo is set to Off")},
        {"the drive", kPortLost, drive, QStringLiteral("The drive could not answer: the port closed")},
        {"the drive", kGateway, drive,
         QStringLiteral("The drive did not answer: the gateway says unit 200 did not answer")},
        {"the drive", kNoPath, drive,
         QStringLiteral("The drive did not answer: the gateway says it has no path to unit 200")},
        {"a request", kNoAnswer, request, QStringLiteral("The drive did not answer the read of register 0x8000")},
        {"a request", kRefused, request,
         QStringLiteral("The drive refused the read of register 0x8000 (device failure)")},
        {"a request", kDamaged, request, QStringLiteral("The answer to the read of register 0x8000 was damaged (CRC)")},
        {"a request", kCollision, request,
         QStringLiteral("The read of register 0x8000 collided with another sender on the bus: what the adapter "
                        "handed back differs from what was sent")},
        // Ends without its stop, as every other: the caller finishes it.
        {"a request", kEchoed, request, kEcho.chopped(1)},
        {"a request", kPortLost, request,
         QStringLiteral("The drive could not answer the read of register 0x8000: the port closed")},
        {"a request", kGateway, request,
         QStringLiteral("The drive did not answer the read of register 0x8000: the gateway says unit 200 did not "
                        "answer")},
    });
}

TEST(FailureWords, EachKindForAWriteOfANamedValue)
{
    // As a lost write leads, as the download names the value it stopped
    // at after four sends, and as Soft disable, whose wait is not told.
    const auto value = [](const DriveLink::Failure &f) { return writeFailedText({QStringLiteral("333"), {}, 1}, f); };
    // The count of 4 shows only where repeating matters. Silence and damage end in "after 4
    // attempts" and a collision in "4 times", while a refusal, an echo and a closed port read the
    // same as after a single send. For a gateway the count comes before the colon and the
    // gateway's own words after it.
    const auto register4 = [](const DriveLink::Failure &f) {
        return writeFailedText({QStringLiteral("Vp (register 0x8006)"), {}, 4}, f);
    };
    // Differs from the first lambda in its filled second string and its count of 0. The rows then
    // expect "Soft disable collided" where the value has "the write of 333 collided", and silence
    // without the closing "in time".
    const auto soft = [](const DriveLink::Failure &f) {
        return writeFailedText({QStringLiteral("Soft disable"), QStringLiteral("Soft disable"), 0}, f);
    };
    check({
        {"a value", kNoAnswer, value, QStringLiteral("the drive did not acknowledge 333 in time")},
        {"a value", kRefused, value, QStringLiteral("the drive refused 333 (device failure)")},
        {"a value", kDamaged, value, QStringLiteral("the drive's acknowledgement of 333 was damaged (CRC)")},
        {"a value", kCollision, value, QStringLiteral("the write of 333 collided with another sender on the bus")},
        {"a value", kEchoed, value, kEcho.chopped(1)},
        {"a value", kPortLost, value, QStringLiteral("the drive could not acknowledge 333: the port closed")},
        {"a register, 4 sends", kNoAnswer, register4,
         QStringLiteral("the drive did not acknowledge Vp (register 0x8006) after 4 attempts")},
        // Its name closes with a parenthesis: the code follows a colon.
        {"a register, 4 sends", kRefused, register4,
         QStringLiteral("the drive refused Vp (register 0x8006): device failure")},
        {"a register, 4 sends", kDamaged, register4,
         QStringLiteral("the drive's acknowledgement of Vp (register 0x8006) was damaged (CRC) after 4 attempts")},
        {"a register, 4 sends", kCollision, register4,
         QStringLiteral("the write of Vp (register 0x8006) collided with another sender on the bus 4 times")},
        {"a register, 4 sends", kEchoed, register4, kEcho.chopped(1)},
        {"a register, 4 sends", kPortLost, register4,
         QStringLiteral("the drive could not acknowledge Vp (register 0x8006): the port closed")},
        {"a register, 4 sends", kGateway, register4,
         QStringLiteral("the drive did not acknowledge Vp (register 0x8006) after 4 attempts: the gateway says unit "
                        "200 did not answer")},
        {"soft disable", kNoAnswer, soft, QStringLiteral("the drive did not acknowledge Soft disable")},
        {"soft disable", kRefused, soft, QStringLiteral("the drive refused Soft disable (device failure)")},
        {"soft disable", kDamaged, soft, QStringLiteral("the drive's acknowledgement of Soft disable was damaged (CRC)")},
        {"soft disable", kCollision, soft, QStringLiteral("Soft disable collided with another sender on the bus")},
        {"soft disable", kEchoed, soft, kEcho.chopped(1)},
        {"soft disable", kPortLost, soft, QStringLiteral("the drive could not acknowledge Soft disable: the port closed")},
    });
    // The rows above expect the echo's words without the full stop; here the same words must come
    // with it, so the two forms cannot drift apart.
    EXPECT_EQ(echoOffText(), kEcho);
}

// The answer decides how a stopped download is described: with the first value damaged on its way
// back, the box adds "Vp perhaps excepted", and with it refused, the old values are stated without
// exception. A new kind needs a row here, and should count as possibly taken unless the write is
// known not to have happened.
TEST(FailureWords, OnlyARefusalAndAnEchoLeaveTheWriteSurelyNotCarriedOut)
{
    // Silence cannot tell a lost request from a lost acknowledgement, and in the second case the
    // value is already in the drive.
    EXPECT_TRUE(mayHaveTaken(kNoAnswer));
    EXPECT_FALSE(mayHaveTaken(kRefused));
    // A failed CRC spoils the reply, not the write: the damaged frame may have been the
    // acknowledgement.
    EXPECT_TRUE(mayHaveTaken(kDamaged));
    EXPECT_TRUE(mayHaveTaken(kCollision));
    EXPECT_FALSE(mayHaveTaken(kEchoed));
    EXPECT_TRUE(mayHaveTaken(kPortLost));
    EXPECT_TRUE(mayHaveTaken(kGateway)); // the gateway may have passed it on before the drive fell silent
}

TEST(FailureWords, SilenceOnANetworkSaysWhatWasMeasured)
{
    // 1234 ms is told as 1.2 s, with one decimal, while 210 ms and the 400 ms below stay in
    // milliseconds. These cases do not fix the exact point where the unit changes.
    EXPECT_EQ(networkSilenceText(1234, 210), QStringLiteral("no answer in 1.2 s; the last answers took 210 ms"));
    // The -1 means that no answer has been timed yet, so the second half must say so and not print
    // a number.
    EXPECT_EQ(networkSilenceText(400, -1),
              QStringLiteral("no answer in 400 ms; nothing has answered on this connection yet"));
}

// Where a download stopped, as the window's box, the command line (and a
// stop by Soft disable) and the Bus page's cell say it.
TEST(FailureWords, ADownloadsEndInEachContext)
{
    // Builds a stop at Vp out of 24 values after four attempts. The count of values written covers
    // those before Vp, so 0 means that Vp was the first. The failure is left for the loop at the
    // end to fill in.
    const auto stoppedAt = [](int written, bool sent = true) {
        DownloadStop s;
        s.name = QStringLiteral("Vp");
        s.reg = QStringLiteral("0x8006");
        s.written = written;
        s.total = 24;
        // Needed beside the failure: with nothing written and no answer, a value that was sent is
        // "perhaps excepted" from the old ones, but one never sent leaves the drive's values
        // surely unchanged.
        s.sent = sent;
        s.attempts = 4;
        return s;
    };
    // The failure has its own column, apart from the stop, so that one stoppedAt() call can serve
    // any kind; the two are joined just before the text is asked for.
    struct Case {
        const char *name;
        DownloadStop stop;
        DriveLink::Failure failure;
        DownloadWords words;
        QString expected;
    };
    // Expected once at least one value was written, whatever the failure: after 2 of 24 the drive
    // holds two new values and the rest old, even if the third was refused.
    const QString mix = QStringLiteral("so the drive now holds a mix of old and new values");
    // The three forms differ in what they carry. The box gives the cause, the state of the drive
    // and what the window shows; the line gives the place and the state but no cause; the cell
    // gives the cause and adds "after 3 of 24 values" only when the count is above 0.
    const std::vector<Case> cases = {
        {"box, midway unanswered", stoppedAt(12), kNoAnswer, DownloadWords::Box,
         QStringLiteral("The drive did not acknowledge Vp (register 0x8006) after 4 attempts. The download stopped with "
                        "12 of 24 values written, %1; the window shows what it holds.")
             .arg(mix)},
        {"box, the first unanswered: it may hold that one", stoppedAt(0), kDamaged, DownloadWords::Box,
         QStringLiteral("The drive's acknowledgement of Vp (register 0x8006) was damaged (CRC) after 4 attempts. The "
                        "download stopped before any value was acknowledged, so the drive still holds its old values, "
                        "Vp perhaps excepted; the window shows what it holds.")},
        {"box, the first refused", stoppedAt(0), kRefused, DownloadWords::Box,
         QStringLiteral("The drive refused Vp (register 0x8006): device failure. The download stopped before any value "
                        "was written, so the drive still holds its old values; the window shows them.")},
        {"box, the first never sent: an echo", stoppedAt(0), kEchoed, DownloadWords::Box,
         kEcho + QStringLiteral(" The download stopped before any value was written, so the drive still holds its old "
                                "values; the window shows them.")},
        {"line, midway", stoppedAt(2), kRefused, DownloadWords::Line,
         QStringLiteral("The download stopped at Vp (register 0x8006) with 2 of 24 values written, %1.").arg(mix)},
        {"line, the first unanswered", stoppedAt(0), kNoAnswer, DownloadWords::Line,
         QStringLiteral("The download stopped at Vp (register 0x8006), the first value, before the drive acknowledged "
                        "it, so the drive holds its old values, that one perhaps excepted.")},
        {"line, the first refused", stoppedAt(0), kRefused, DownloadWords::Line,
         QStringLiteral("The download stopped at Vp (register 0x8006), the first value, before the drive acknowledged "
                        "it, so the drive holds its old values.")},
        {"line, stopped before the first was sent", stoppedAt(0, false), kNoAnswer, DownloadWords::Line,
         QStringLiteral("The download stopped before its first value was sent: nothing was written, so the drive "
                        "still holds its old values.")},
        {"line, the port closed before the first was sent", stoppedAt(0, false), kPortLost, DownloadWords::Line,
         QStringLiteral("The download stopped before its first value was sent: nothing was written, so the drive "
                        "still holds its old values.")},
        {"box, the port closed before the first was sent", stoppedAt(0, false), kPortLost, DownloadWords::Box,
         QStringLiteral("The drive could not acknowledge Vp (register 0x8006): the port closed. The download stopped "
                        "before any value was written, so the drive still holds its old values; the window shows "
                        "them.")},
        {"cell, the first unanswered", stoppedAt(0), kNoAnswer, DownloadWords::Cell, QStringLiteral("no answer")},
        {"cell, midway unanswered", stoppedAt(3), kNoAnswer, DownloadWords::Cell,
         QStringLiteral("no answer after 3 of 24 values")},
        {"cell, refused", stoppedAt(3), kRefused, DownloadWords::Cell,
         QStringLiteral("refused: device failure after 3 of 24 values")},
        {"cell, damaged", stoppedAt(3), kDamaged, DownloadWords::Cell,
         QStringLiteral("damaged answer (CRC) after 3 of 24 values")},
        {"cell, collided", stoppedAt(3), kCollision, DownloadWords::Cell,
         QStringLiteral("collided with another sender after 3 of 24 values")},
        {"cell, echoed", stoppedAt(0), kEchoed, DownloadWords::Cell,
         QStringLiteral("not written: the adapter echoes and Echo is Off")},
        {"cell, port lost", stoppedAt(3), kPortLost, DownloadWords::Cell,
         QStringLiteral("the port closed after 3 of 24 values")},
    };
    // Taken by copy because the table is const and the next step writes into the stop.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the call below, which gets the failure only through the stop; without
        // it each row would be worded for whatever failure a new DownloadStop holds.
        c.stop.failure = c.failure;
        EXPECT_EQ(downloadEndText(c.stop, c.words), c.expected);
    }
}

TEST(FailureWords, AClauseAfterASentenceNamesTheDriveOnce)
{
    // The sentence before already has the drive as its subject, so "it" is clear.
    EXPECT_EQ(theDriveAfter(QStringLiteral("The drive did not acknowledge Soft disable")), QStringLiteral("it"));
    // Here the drive has not been mentioned, and "it" would point to Soft disable or to the other
    // sender, so the noun is needed.
    EXPECT_EQ(theDriveAfter(QStringLiteral("Soft disable collided with another sender on the bus")),
              QStringLiteral("the drive"));
}

} // namespace
