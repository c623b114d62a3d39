#include "sessionfixture.h"

#include <algorithm>

namespace {

using Request = SessionFixture::Request;
using Fault = MemoryComm::Fault;

// The 24 words a download writes, in order.
const std::vector<int> kDownloadWords = {1,  2,  3,  6,  7,  13, 14, 15, 16, 17, 18, 19,
                                         20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

struct DownloadFixture : SessionFixture {
    DownloadFixture()
    {
        for (int k = 0; k < kImageWords; ++k)
            session.image().setWord(k, uint16_t(1000 + k));
    }
    // Answers each request as it comes, letting write timeouts run out.
    void run()
    {
        for (int i = 0; i < 200; ++i) {
            comm.deliver();
            timer.advance(50);
        }
    }
};

TEST(Download, WritesTwentyFourRegistersEachAfterTheAckOfTheOneBeforeAndCountsAcks)
{
    DownloadFixture f;
    f.session.download().start();
    EXPECT_TRUE(f.link.queue().held());
    std::vector<int> gaugeAfterAck;
    for (size_t i = 0; i < kDownloadWords.size(); ++i) {
        ASSERT_EQ(f.comm.written.size(), i + 1); // the next waits for this one's ack
        EXPECT_EQ(f.requests().back(), (Request{6, 0x8000 + kDownloadWords[i], 1000 + kDownloadWords[i]}));
        EXPECT_EQ(f.gauge.back(), 100 * int(i) / 24); // nothing counted before its ack
        f.comm.deliver();
        gaugeAfterAck.push_back(f.gauge.back());
    }
    EXPECT_EQ(gaugeAfterAck, (std::vector<int>{4, 8, 12, 16, 20, 25, 29, 33, 37, 41, 45, 50, 54, 58, 62, 66, 70,
                                               75, 79, 83, 87, 91, 95, 100}));
    EXPECT_EQ(f.session.download().position(), 24);
    EXPECT_FALSE(f.session.download().running());
    EXPECT_FALSE(f.link.queue().held());
    EXPECT_EQ(f.drive.reg(28), 1028);
    EXPECT_EQ(f.drive.reg(WarningStates), 0); // never downloaded
    f.timer.advance(5000);
    EXPECT_EQ(f.comm.written.size(), 24u);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

// Each change of the gauge is a repaint and, with a screen reader
// listening, an event on the accessibility bus between an answer and the
// next write: one change per acknowledged write, never 100 and back.
TEST(Download, MovesTheGaugeOncePerAcknowledgedWriteAndOnlyUpwards)
{
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "port just opened: a read goes before the first write" : "adapter known");
        DownloadFixture f;
        if (fresh)
            f.link.resetReceiver();
        f.gauge.clear();
        f.session.download().start();
        f.answer();
        ASSERT_EQ(f.session.download().position(), 24);
        EXPECT_EQ(f.comm.written.size(), fresh ? 25u : 24u);
        // 0 as it starts, then one value per write.
        ASSERT_EQ(f.gauge.size(), 1u + 24u);
        EXPECT_EQ(f.gauge.front(), 0);
        for (size_t i = 1; i < f.gauge.size(); ++i)
            EXPECT_GT(f.gauge[i], f.gauge[i - 1]) << "change " << i;
        EXPECT_EQ(f.gauge.back(), 100);
    }
}

TEST(Download, AWriteNeverAcknowledgedStopsItWithTheRegisterNamedAndTheDriveReadBack)
{
    struct Row {
        const char *name;
        int entry;   // the entry that fails
        Fault fault; // what happens to each of its sends
        int sends;   // of it: a refusal is not sent again
        const char *why;
        const char *where;
    };
    const Row rows[] = {
        {"first write lost", 0, Fault::Lost, 4, "did not acknowledge %1 (register %2) after 4 attempts.",
         "stopped before any value was acknowledged, so the drive still holds its old values, %1 perhaps excepted"},
        {"middle write unanswered", 12, Fault::Unanswered, 4, "did not acknowledge %1 (register %2) after 4 attempts.",
         "stopped with 12 of 24 values written, so the drive now holds a mix of old and new values"},
        {"last write lost", 23, Fault::Lost, 4, "did not acknowledge %1 (register %2) after 4 attempts.",
         "stopped with 23 of 24 values written"},
        {"bad CRC on every answer", 5, Fault::BadCrc, 4,
         "acknowledgement of %1 (register %2) was damaged (CRC) after 4 attempts.", "stopped with 5 of 24"},
        {"exception reply", 7, Fault::Exception, 1, "refused %1 (register %2): device failure.", "stopped with 7 of 24"},
        {"first write refused", 0, Fault::Exception, 1, "refused %1 (register %2): device failure.",
         "stopped before any value was written, so the drive still holds its old values"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DownloadFixture f;
        const int reg = 0x8000 + kDownloadWords[size_t(r.entry)];
        const QString name = QLatin1String(kRegisterMap[size_t(kDownloadWords[size_t(r.entry)])].name);
        f.comm.fault = [&](const std::vector<uint8_t> &q) {
            return q[1] == 6 && (q[2] << 8 | q[3]) == reg ? r.fault : Fault::None;
        };
        f.session.download().start();
        f.run();
        // The entries before it, its sends, then the read back.
        const auto sent = f.requests();
        ASSERT_EQ(sent.size(), size_t(r.entry + r.sends + 1));
        for (int i = 0; i < r.sends; ++i)
            EXPECT_EQ(sent[size_t(r.entry + i)], (Request{6, reg, 1000 + reg - 0x8000}));
        EXPECT_EQ(sent.back(), (Request{3, 0x8000, 32}));
        // One box, saying why and where it stopped.
        ASSERT_EQ(f.notes.messages.size(), 1) << f.notes.messages.join('|').toStdString();
        const QString last = f.notes.messages.back();
        EXPECT_TRUE(last.contains(QString::fromUtf8(r.why).arg(name, registerHex(reg)))) << last.toStdString();
        EXPECT_TRUE(last.contains(QString::fromUtf8(r.where).arg(name))) << last.toStdString();
        // The copy is what the drive holds, and the gauge what was acknowledged.
        EXPECT_EQ(f.session.image().words(), f.drive.registers());
        EXPECT_EQ(f.gauge.back(), 100 * r.entry / 24);
        EXPECT_EQ(std::count(f.gauge.begin(), f.gauge.end(), 100), 0); // not even for the read back
        EXPECT_FALSE(f.session.download().running());
        EXPECT_FALSE(f.link.queue().held());
    }
}

TEST(Download, AnAckTakenAtTheExpiryDoesNotExpireTheNextWrite)
{
    // The program was busy: the first write's ack waits in the system when
    // its timer expires. Taking it sends the second write, which must get
    // its own full period, not this expiry.
    DownloadFixture f;
    f.comm.pendingVisible = true;
    f.session.download().start();
    f.timer.advance(DriveLink::kMinWriteTimeoutMs);
    EXPECT_EQ(f.session.download().position(), 1);
    EXPECT_EQ(f.comm.written.size(), 2u);
    EXPECT_TRUE(f.notes.messages.isEmpty());
    // Its own full period, which allows for the round trip just seen.
    EXPECT_EQ(f.timer.remaining(), DriveLink::writeTimeoutMs(f.comm.baudRate(), 8, f.link.latencyMs()));
    EXPECT_GT(f.link.latencyMs(), DriveLink::kUsbLatencyMs);
}

TEST(Download, UserCommandsAreRefusedWhileItRunsAndTheDriveGoneEndsIt)
{
    DownloadFixture f;
    f.session.download().start();
    f.comm.deliver();
    // Soft disable is the one command that is not refused: it ends the download.
    f.session.commands().Button12Click(true);
    f.session.setpoints().enterSpeed(Speed0, QStringLiteral("100"));
    f.session.editor().commitField(EditField::Edit2, QStringLiteral("5"), QLocale::c());
    f.session.editor().polarityChosen(0, 1);
    EXPECT_EQ(f.notes.messages, QStringList(4, QStringLiteral("Download in progress")));
    EXPECT_EQ(f.session.image().word(SignalPolarity), 1030); // the copy the download writes from
    EXPECT_EQ(f.comm.written.size(), 2u); // only the download's own writes
    f.comm.deliver();
    EXPECT_EQ(f.session.download().position(), 2);

    f.comm.stopComm();
    f.link.portLost(QStringLiteral("No such device"));
    EXPECT_FALSE(f.session.download().running());
    ASSERT_EQ(f.notes.messages.size(), 5); // the port's message, and no other
    // Where and why, what to do, and where the download stopped.
    const QString said = f.notes.messages.last();
    for (const QString &part : {QStringLiteral("stopped working (No such device) and was closed."),
                                QStringLiteral("open the port again."), QStringLiteral("with 2 of 24 values written")})
        EXPECT_TRUE(said.contains(part)) << said.toStdString();
    EXPECT_EQ(f.gauge.back(), 0);
    f.timer.advance(10000);
    EXPECT_EQ(f.notes.messages.size(), 5);
    EXPECT_EQ(f.comm.written.size(), 3u);
}

} // namespace
