#include "../pty/windowonline.h"

#include "drivelink.h"
#include "drivesession.h"
#include "main.h"
#include "manualtimer.h"
#include "modbusframes.h"
#include "paramfile.h"
#include "pollscheduler.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "recordingnotifier.h"
#include "samplerecorder.h"
#include "scriptedfiles.h"
#include "serialcomm.h"
#include "ui_main.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The serial port, keeping every frame written.
struct FrameComm : SerialComm {
    std::vector<Frame> frames;
    bool writeCommData(const uint8_t *data, int length) override
    {
        frames.emplace_back(data, data + length);
        return SerialComm::writeCommData(data, length);
    }
};

// The window on a pty served by bldc-drive-sim, polled by the scheduler
// whose ticks the test gives by hand; the replies come over the real line.
struct PolledWindow : DriveFirst, WindowOnLine<FrameComm> {
    explicit PolledWindow(const QStringList &simOptions) : DriveFirst(simOptions) {}

    ManualTimer ticks{PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    int samples = 0;

    void open(const QString &baud)
    {
        ui.ComboBox2->setEditText(baud);
        ui.ComSelBox->setEditText(sim.device());
        ui.Button13->click();
        ASSERT_EQ(ui.Button13->text(), QStringLiteral("Close COM Port"));
        poller.onSample = [this](const PollSample &) { ++samples; };
    }
    // One tick, and its poll answered.
    bool poll()
    {
        const int before = samples;
        ticks.advance(poller.intervalMs());
        return QTest::qWaitFor([&] { return samples > before; }, 5000);
    }
    bool quiet() { return QTest::qWaitFor([&] { return !link.awaitingAnswer(); }, 5000); }
};

const Frame kPoll1 = buildReadFrame(1, 0x8005, 8);
const Frame kPoll2 = buildReadFrame(1, 0x801C, 2);

TEST(MonitorOnPty, PollsAroundTheUsersCommandsWithoutABox)
{
    PolledWindow w({QStringLiteral("--baud"), QStringLiteral("115200")});
    ASSERT_FALSE(w.sim.device().isEmpty());
    w.open(QStringLiteral("115200"));
    w.poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.samples == 1; }, 5000));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(w.poll());

    std::vector<Frame> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back(kPoll1);
        expected.push_back(kPoll2);
    }
    // A read, and a tick while it is on the line: no poll then.
    w.ui.Button12->click();
    w.ticks.advance(w.poller.intervalMs());
    expected.push_back(buildReadFrame(1, 0x8000, 32));
    ASSERT_TRUE(w.quiet());
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("300"));
    ASSERT_TRUE(w.poll());
    expected.push_back(kPoll1);
    expected.push_back(kPoll2);

    // Soft disable: its write and the refresh after it, a tick between.
    w.ui.Button4->click();
    w.ticks.advance(w.poller.intervalMs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ui.Label54->text() == QStringLiteral("yes"); }, 5000));
    expected.push_back(buildWriteSingleFrame(1, 0x800C, 64));
    expected.push_back(buildReadFrame(1, 0x8000, 30));
    ASSERT_TRUE(w.quiet());
    ASSERT_TRUE(w.poll());
    expected.push_back(kPoll1);
    expected.push_back(kPoll2);

    EXPECT_EQ(w.comm.frames, expected);
    EXPECT_EQ(w.session.image().word(WarningStates) & 0x40, 0x40); // polled as the drive has it
    EXPECT_EQ(w.poller.unanswered(), 0);
    EXPECT_TRUE(w.notes.messages.isEmpty()) << w.notes.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w.notes.errors.isEmpty());
}

TEST(MonitorOnPty, AVerifiedDownloadNamesTheRegisterTheDriveKept)
{
    // The simulated drive acknowledges writes to the current limit but keeps 10 A.
    PolledWindow w({QStringLiteral("--ignore-register"), QStringLiteral("0x8002")});
    ASSERT_FALSE(w.sim.device().isEmpty());
    w.session.download().setVerified(true);
    w.open(QStringLiteral("115200"));
    w.ui.Button12->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ui.Gauge1->value() == 100; }, 5000));
    ParameterImage file = w.session.image();
    file.setWord(CurrentLimit, 1500);
    file.setWord(Vp, 321);
    w.files.openName = w.folder.filePath(QStringLiteral("set.esp"));
    SaveServoPraToBinFile(w.files.openName, file);

    w.ui.Button11->click(); // load, download, read back
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.notes.messages.isEmpty(); }, 10000));
    EXPECT_FALSE(w.session.download().running());
    ASSERT_EQ(w.notes.messages.size(), 1);
    const QString said = w.notes.messages[0];
    EXPECT_TRUE(said.contains(QStringLiteral("CurrentLimit (register 0x8002): file 15.00 A, drive 10.00 A")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Vp")));
    EXPECT_FALSE(said.contains(QStringLiteral("verified:")));
    EXPECT_EQ(w.ui.Edit5->text(), QStringLiteral("10.00")); // the window shows what the drive holds
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("321"));
}

} // namespace
