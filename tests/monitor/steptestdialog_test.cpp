#include "../ui/uifixture.h"

#include "monitorpage.h"
#include "pollscheduler.h"
#include "steptestdialog.h"
#include "units.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

// The window with its Monitor page, the port open on the drive model, and
// the step test's dialog opened from the page.
struct StepDialogFixture : WindowFixture {
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};
    StepTestDialog *dialog = nullptr;
    size_t sentBefore = 0;

    StepDialogFixture()
    {
        page.addTo(form);
        form.show();
        openLink();
        sentBefore = comm.written.size();
        page.stepTestButton()->click();
        dialog = page.stepTestDialog();
    }
    const StepTestDialog::Controls &c() const { return dialog->controls(); }
    // Frames sent since the dialog was asked for.
    std::vector<std::vector<uint8_t>> requests() const
    {
        return {comm.written.begin() + long(sentBefore), comm.written.end()};
    }
    void answer()
    {
        while (comm.waiting() > 0)
            comm.deliver();
    }
    // A millisecond at a time, the drive moving on, until the test has ended.
    void run(int maxMs, int atMs = -1, const std::function<void()> &at = {})
    {
        for (int ms = 0; ms < maxMs && dialog->test().busy(); ++ms) {
            if (ms == atMs)
                at();
            comm.deliver();
            clock.advance(1);
            drive.advance(1);
        }
    }
    void readAndStart()
    {
        c().read->click();
        answer();
        ASSERT_TRUE(c().start->isEnabled()) << c().plan->toPlainText().toStdString();
        c().start->click();
    }
};

TEST(StepTestDialog, StartsOnlyWithAPlanReadForTheSettingsShown)
{
    StepDialogFixture f;
    ASSERT_TRUE(f.dialog);
    EXPECT_EQ(f.dialog->windowModality(), Qt::ApplicationModal);
    // Opened, it reads the drive for the plan; Start waits for the answer.
    EXPECT_FALSE(f.c().start->isEnabled());
    ASSERT_EQ(f.requests().size(), 1u);
    f.answer();
    EXPECT_TRUE(f.c().plan->toPlainText().contains(QLatin1String("0x800E InternalSpeed: 500 RPM, 1500 RPM, 500 RPM")));
    EXPECT_TRUE(f.c().start->isEnabled());
    // A changed speed makes the plan shown stale.
    f.c().targetRpm->setValue(2000);
    EXPECT_FALSE(f.c().start->isEnabled());
    EXPECT_FALSE(f.c().plan->toPlainText().contains(QLatin1String("0x800E")));
    // A speed the drive's limit refuses is named, and Start stays off.
    f.c().targetRpm->setValue(4001);
    f.c().read->click();
    f.answer();
    EXPECT_TRUE(f.c().plan->toPlainText().startsWith(QLatin1String("NOT STARTED")));
    EXPECT_FALSE(f.c().start->isEnabled());
    EXPECT_EQ(f.drive.writeRequests(), 0);
}

TEST(StepTestDialog, EscapeOrClosingEitherWindowStopsTheTestAndRestoresTheDrive)
{
    struct Row {
        const char *name;
        std::function<void(StepDialogFixture &)> end;
        bool dialogOpen, mainOpen;
    };
    const Row rows[] = {
        {"Escape", [](StepDialogFixture &f) { QTest::keyClick(f.dialog, Qt::Key_Escape); }, true, true},
        {"Stop", [](StepDialogFixture &f) { f.c().stop->click(); }, true, true},
        {"closing the dialog", [](StepDialogFixture &f) { f.dialog->close(); }, false, true},
        {"closing the main window", [](StepDialogFixture &f) { f.form.close(); }, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StepDialogFixture f;
        f.dialog->show();
        f.readAndStart();
        f.run(800);
        row.end(f);
        // Until the drive has its values back, both windows stay.
        EXPECT_TRUE(f.dialog->isVisible());
        EXPECT_TRUE(f.form.isVisible());
        f.run(5000);
        EXPECT_EQ(f.dialog->test().end(), StepTest::End::Stopped);
        EXPECT_EQ(f.drive.reg(InternalSpeed), RpmToSpeed(1000));
        EXPECT_EQ(f.drive.reg(WarningStates), 64);
        EXPECT_TRUE(f.c().outcome->text().contains(QLatin1String("Stopped by the user")));
        EXPECT_EQ(f.dialog->isVisible(), row.dialogOpen);
        EXPECT_EQ(f.form.isVisible(), row.mainOpen);
    }
}

TEST(StepTestDialog, KeepTheseGainsWritesTheSecondSetAfterACompletedComparison)
{
    StepDialogFixture f;
    f.c().holdS->setValue(0.5);
    f.c().compare->setChecked(true);
    f.c().vp->setValue(640);
    f.c().vi->setValue(72);
    EXPECT_FALSE(f.c().keep->isEnabled());
    f.readAndStart();
    f.run(10'000);
    ASSERT_EQ(f.dialog->test().end(), StepTest::End::Completed) << f.c().outcome->text().toStdString();
    EXPECT_EQ(f.drive.reg(Vp), 300); // the test itself leaves the drive's own
    ASSERT_TRUE(f.c().keep->isEnabled());
    f.c().keep->click();
    f.answer();
    EXPECT_EQ(f.drive.reg(Vp), 640);
    EXPECT_EQ(f.drive.reg(Vi), 72);
    EXPECT_EQ(f.drive.eepromStores(), 0);
    EXPECT_TRUE(f.c().outcome->text().contains(QLatin1String("not stored to EEPROM")));
    // The window's copy, and so its fields and the next file saved, hold them.
    EXPECT_EQ(f.session.image().word(Vp), 640);
    EXPECT_EQ(f.session.image().word(Vi), 72);
}

// The drive model ramps by 4000 RPM a second up and down (RiseTime and
// DecTime 1 s): the step of 1000 RPM over 250 ms.
TEST(StepTestDialog, KeptRampsAreNamedAndTheFiguresSayWhereTheyCountFrom)
{
    StepDialogFixture f;
    EXPECT_EQ(f.c().removeRamps->text(), QLatin1String("Remove ramps for this test"));
    EXPECT_FALSE(f.c().removeRamps->isChecked());
    f.c().holdS->setValue(0.5);
    f.readAndStart();
    const QString plan = f.c().plan->toPlainText();
    EXPECT_TRUE(plan.contains(QLatin1String("RiseTime 1 s and DecTime 1 s"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QLatin1String("measured from the end of each ramp"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("0x8012")));
    f.run(10'000);
    ASSERT_EQ(f.dialog->test().end(), StepTest::End::Completed) << f.c().outcome->text().toStdString();
    EXPECT_EQ(f.c().measuredFrom->text(),
              QLatin1String("Up: measured from the end of the 250 ms ramp. Down: measured from the end of the 250 ms ramp."));
    // Every figure of the run is a figure or a reason, never a bare dash.
    for (int row = 0; row < 10; ++row) {
        const QTableWidgetItem *item = f.c().figures->item(row, 0);
        ASSERT_TRUE(item) << row;
        EXPECT_FALSE(item->text().isEmpty() || item->text() == QLatin1String("-")) << row;
    }
    EXPECT_EQ(f.c().figures->item(0, 0)->text(), QLatin1String("reached during the ramp"));
}

TEST(StepTestDialog, RemovedRampsAreWrittenBackBeforeTheStartSpeedWhenTheDialogCloses)
{
    StepDialogFixture f;
    f.dialog->show();
    f.answer();
    ASSERT_TRUE(f.c().start->isEnabled());
    // Ticked, the plan shown is stale until the drive is read again.
    f.c().removeRamps->setChecked(true);
    EXPECT_FALSE(f.c().start->isEnabled());
    f.readAndStart();
    EXPECT_TRUE(f.c().plan->toPlainText().contains(
        QLatin1String("0x8012 RiseTime: 0 s from when the motor turns at the start speed; restored to 1 s")))
        << f.c().plan->toPlainText().toStdString();
    f.run(1500);
    EXPECT_EQ(f.drive.reg(RiseTime), 0);
    EXPECT_EQ(f.drive.reg(DecTime), 0);
    f.dialog->close();
    f.run(5000);
    EXPECT_FALSE(f.dialog->isVisible());
    EXPECT_EQ(f.drive.reg(RiseTime), 10);
    EXPECT_EQ(f.drive.reg(DecTime), 10);
    EXPECT_EQ(f.drive.reg(InternalSpeed), RpmToSpeed(1000));
    // The ramps back first, then the start speed.
    const auto frames = f.requests();
    const auto isWrite = [](const std::vector<uint8_t> &fr, int reg, int value) {
        return fr[1] == 6 && (fr[2] << 8 | fr[3]) == reg && (fr[4] << 8 | fr[5]) == value;
    };
    const auto last = [&](int reg, int value) {
        for (size_t i = frames.size(); i-- > 0;)
            if (isWrite(frames[i], reg, value))
                return long(i);
        return -1L;
    };
    ASSERT_GE(last(0x8012, 10), 0);
    ASSERT_GE(last(0x8013, 10), 0);
    EXPECT_LT(last(0x8012, 10), last(0x8013, 10));
    EXPECT_LT(last(0x8013, 10), last(0x800E, RpmToSpeed(500)));
}

} // namespace
