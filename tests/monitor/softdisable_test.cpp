// Soft disable as a stop command: whatever runs on the line gives way to it.
#include "../ui/uifixture.h"

#include "buspage.h"
#include "drivecommands.h"
#include "finddrivedialog.h"
#include "monitorpage.h"
#include "pollscheduler.h"
#include "sendgate.h"
#include "steptestdialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {

using Frame = std::vector<uint8_t>;

const Frame kDisable = buildWriteSingleFrame(1, DriveCommands::kControlRegister, DriveCommands::kSoftDisableValue);
const Frame kProbe = buildReadFrame(1, 0x8000, 1); // the read before the first write of an opening

// The window with the pages whose work Soft disable ends: the Monitor page
// (polling, and the step test from it) and the Bus page (bus load); the
// search is the window's own. A second drive, at address 3, for the load.
struct StopFixture : WindowFixture {
    DriveModel drive3{3};
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage monitor{context, poller, recordingFiles, clock};
    BusPage bus{context, clock, [this] { return std::make_unique<ManualTimer>(clock, 200); }};
    size_t clickedAt = 0;

    StopFixture()
    {
        comm.addDrive(&drive3);
        drive.setReg(WarningStates, 0);
        drive3.setReg(WarningStates, 0);
        monitor.addTo(form);
        bus.addTo(form);
        form.show();
        ui.Edit1->setText(QStringLiteral("1"));
        openLink();
        readDrive();
    }
    void answer()
    {
        while (comm.waiting() > 0)
            comm.deliver();
    }
    // A millisecond at a time, the drives moving on.
    void run(int ms, const std::function<bool()> &done = [] { return false; })
    {
        for (int i = 0; i < ms && !done(); ++i) {
            comm.deliver();
            clock.advance(1);
            drive.advance(1);
        }
    }
    void softDisable()
    {
        notes.messages.clear();
        clickedAt = comm.written.size();
        ui.Button4->click();
    }
    std::vector<Frame> sentSinceClick() const { return {comm.written.begin() + long(clickedAt), comm.written.end()}; }
};

// A step test under way, the motor stepping.
void startStepTest(StopFixture &f)
{
    f.monitor.stepTestButton()->click();
    StepTestDialog &d = *f.monitor.stepTestDialog();
    d.controls().read->click();
    f.answer();
    ASSERT_TRUE(d.controls().start->isEnabled()) << d.controls().plan->toPlainText().toStdString();
    d.controls().start->click();
    f.run(300);
    ASSERT_EQ(d.test().phase(), StepTest::Phase::Running);
}

// The first frame sent after the click that is not the read an opening
// sends before its first write.
Frame firstSentAfter(const std::vector<Frame> &frames)
{
    for (const Frame &f : frames)
        if (f != kProbe)
            return f;
    return {};
}

} // namespace

TEST(SoftDisable, EndsWhatRunsPutsTheWindowsPortBackAndGoesNext)
{
    struct Row {
        const char *name;
        std::function<void(StopFixture &)> start; // leaves it running, a request on the line
        std::function<bool(StopFixture &)> running;
        const char *told; // what the message says it ended; empty: nothing told
        bool fromStepDialog = false; // its own button: the modal dialog keeps the window's out of reach
    };
    const Row rows[] = {
        {"a download",
         [](StopFixture &f) {
             f.session.image().setWord(Vp, 400);
             f.session.download().start();
             for (int i = 0; i < 3; ++i)
                 f.comm.deliver(); // a value or two acknowledged, the next one in flight
             ASSERT_TRUE(f.session.download().running());
         },
         [](StopFixture &f) { return f.session.download().running(); },
         "Soft disable ended the download. The download stopped at"},
        {"a bus load",
         [](StopFixture &f) {
             ParameterImage file = f.session.image();
             f.bus.load().start(file, {3, 1}, 1);
             ASSERT_EQ(f.link.terminalAddress(), 3);
             for (int i = 0; i < 3 && f.comm.waiting() > 0; ++i)
                 f.comm.deliver(); // the probe and a value or two to drive 3
         },
         [](StopFixture &f) { return f.bus.load().running(); }, "Soft disable ended the bus load at drive 3."},
        {"a search",
         [](StopFixture &f) {
             f.form.showFindDrive();
             FindDriveDialog &dialog = *f.form.findDriveDialog();
             const FindDriveDialog::Controls &c = dialog.controls();
             for (int i = 0; i < c.bauds->count(); ++i)
                 c.bauds->item(i)->setCheckState(c.bauds->item(i)->text() == QLatin1String("19200") ? Qt::Checked
                                                                                                 : Qt::Unchecked);
             c.firstAddress->setValue(10);
             c.lastAddress->setValue(20);
             c.search->click();
             ASSERT_EQ(f.comm.baudRate(), 19200); // moved
         },
         [](StopFixture &f) { return f.form.findDriveDialog()->search().end() == DriveSearch::End::Running; },
         "Soft disable ended the search for the drive"},
        {"a step test",
         startStepTest,
         [](StopFixture &f) { return f.monitor.stepTestDialog()->test().busy(); },
         "Soft disable stopped the step test"},
        {"a step test, from its dialog",
         startStepTest,
         [](StopFixture &f) { return f.monitor.stepTestDialog()->test().busy(); },
         "Soft disable stopped the step test", true},
        {"polling",
         [](StopFixture &f) {
             f.poller.start();
             f.ticks.advance(PollScheduler::kDefaultIntervalMs);
             ASSERT_TRUE(f.link.pollInFlight());
         },
         [](StopFixture &f) { return f.link.pollInFlight(); }, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        StopFixture f;
        r.start(f);
        ASSERT_TRUE(r.running(f));
        f.drive.setReg(WarningStates, 0);
        if (r.fromStepDialog) {
            f.notes.messages.clear();
            f.clickedAt = f.comm.written.size();
            f.monitor.stepTestDialog()->controls().disable->click();
        } else {
            f.softDisable();
        }
        // Told at once, in words, what it ended.
        if (*r.told) {
            // (a bus load's own summary of its drives comes beside it)
            EXPECT_TRUE(std::any_of(f.notes.messages.begin(), f.notes.messages.end(),
                                    [&](const QString &m) { return m.startsWith(QLatin1String(r.told)); }))
                << f.notes.messages.join('|').toStdString();
        } else {
            EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
        }
        f.run(3000, [&] { return !r.running(f) && f.drive.reg(WarningStates) & kSoftDisableBit; });
        EXPECT_FALSE(r.running(f));
        // The window's port and drive again.
        EXPECT_TRUE(f.comm.isOpen());
        EXPECT_EQ(f.comm.baudRate(), 9600);
        EXPECT_EQ(f.link.terminalAddress(), 1);
        EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("1"));
        // The disable went next: only what the step test's own stop writes
        // back comes before it.
        const std::vector<Frame> sent = f.sentSinceClick();
        const auto disable = std::find(sent.begin(), sent.end(), kDisable);
        ASSERT_NE(disable, sent.end());
        if (!QByteArray(r.name).startsWith("a step test")) {
            EXPECT_EQ(firstSentAfter(sent), kDisable);
        } else {
            EXPECT_EQ(f.monitor.stepTestDialog()->test().end(), StepTest::End::Stopped);
            for (auto it = sent.begin(); it != disable; ++it)
                EXPECT_EQ((*it)[1], kWriteSingleRegister) << "only the test's restoring writes before it";
        }
        EXPECT_TRUE(f.drive.reg(WarningStates) & kSoftDisableBit);
        EXPECT_EQ(f.drive3.reg(WarningStates) & kSoftDisableBit, 0) << "the disable goes to the window's drive";
        for (const QString &m : f.notes.messages)
            EXPECT_FALSE(m.contains(QLatin1String("in progress"))) << m.toStdString();
    }
}

TEST(SoftDisable, AnUnacknowledgedDisableSaysSoInWords)
{
    StopFixture f;
    f.comm.silent = true;
    f.softDisable();
    f.run(2000);
    EXPECT_EQ(f.notes.messages,
              QStringList{QStringLiteral("The drive did not acknowledge Soft disable: it may still be enabled.")});
    // With the port closed it is refused, as every command is.
    f.ui.Button13->click();
    f.softDisable();
    EXPECT_EQ(f.notes.messages, QStringList{kPortClosedText});
}
