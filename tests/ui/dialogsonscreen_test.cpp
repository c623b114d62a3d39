/*
 * Measures whether the main window, the dialogs opened from it and a long message box stay within
 * the usable part of a small screen. ScreenFixture builds the window with its Monitor page on a
 * simulated drive, shows it, opens the link and reads the drive, so the tests start from a filled
 * window. Dialogs and boxes go through expectOnScreen, which checks position as well as size,
 * while the main window is compared by size alone. Sizes are in logical pixels, so 1920x1200 at a
 * scale of two counts as 960x600.
 */
#include "uifixture.h"

#include "boxnotifier.h"
#include "comparedialog.h"
#include "finddrivedialog.h"
#include "linesettingsdialog.h"
#include "monitorpage.h"
#include "paramfile.h"
#include "pollscheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The window with its Monitor page, shown, on the drive model.
struct ScreenFixture : WindowFixture {
    // Members are built in this order: the poller takes the timer, and the page takes the poller
    // and the recording files, so each must stand before its user.
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};

    ScreenFixture()
    {
        // The page goes in before the window is shown, so the window already carries it when it is
        // measured. The link must be open before the drive can be read.
        page.addTo(form);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        openLink();
        readDrive();
    }
    // Leaves out panels and docks, and uses the same logical pixels as widget geometry.
    QRect available() const { return form.screen()->availableGeometry(); }
};

// Its frame and every button it shows lie within the available area.
void expectOnScreen(QWidget *window, const QRect &available)
{
    // The frame's margins are only reliable once the window system has shown the window. A failed
    // ASSERT leaves this function only, not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << rectText(window->frameGeometry()).toStdString() << " in " << rectText(available).toStdString();
    int buttons = 0;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // Skips buttons that are hidden themselves or sit in a hidden parent.
        if (!button->isVisibleTo(window))
            continue;
        ++buttons;
        // A button's own position is relative to its parent, so its top left corner is mapped to
        // screen coordinates first.
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(available.contains(global)) << button->text().toStdString() << ": "
                                                << rectText(global).toStdString();
    }
    // With no button found, the loop would check nothing and still pass.
    EXPECT_GT(buttons, 0);
}

TEST(OnAScreenAtTwiceTheScale, TheMainWindowFitsAsDesigned)
{
    ScreenFixture f;
    // 1920x1200 at twice the scale: the test means nothing on another screen.
    ASSERT_EQ(f.form.screen()->geometry().size(), QSize(960, 600));
    EXPECT_EQ(f.form.size(), QSize(765, 504));
    // size() above leaves the frame out; the title bar and borders must fit as well.
    EXPECT_LE(f.form.frameGeometry().width(), f.available().width());
    EXPECT_LE(f.form.frameGeometry().height(), f.available().height());
}

TEST(OnAScreenAtTwiceTheScale, EveryDialogOpensWithinTheAvailableAreaWithItsButtons)
{
    struct Row {
        const char *name;
        std::function<void(ScreenFixture &)> open;
        std::function<QDialog *(ScreenFixture &)> dialog;
        bool modalLoop; // open() returns only once the dialog is closed
    };
    const Row rows[] = {
        {"Compare With File",
         [](ScreenFixture &f) {
             f.files.openName = f.settings.filePath(QStringLiteral("other.esp"));
             // The file has to exist before the click; it is filled from the copy just read.
             SaveServoPraToBinFile(f.files.openName, f.session.image());
             f.page.controls().compare->click();
             // Answers each request the click leads to, including those sent only after an earlier
             // reply.
             while (f.comm.waiting() > 0)
                 f.comm.deliver();
         },
         [](ScreenFixture &f) -> QDialog * { return f.page.compareDialog(); }, false},
        {"Find Drive", [](ScreenFixture &f) { f.form.showFindDrive(); },
         [](ScreenFixture &f) -> QDialog * { return f.form.findDriveDialog(); }, false},
        {"Line Settings", [](ScreenFixture &f) { f.form.showLineSettings(); },
         [](ScreenFixture &f) -> QDialog * { return f.form.lineSettingsDialog(); }, false},
        {"Ain", [](ScreenFixture &f) { f.form2.openFor(&f.form); }, [](ScreenFixture &f) -> QDialog * { return &f.form2; },
         true},
        {"PwmIn", [](ScreenFixture &f) { f.form3.openFor(&f.form); }, [](ScreenFixture &f) -> QDialog * { return &f.form3; },
         true},
        {"PrgIn", [](ScreenFixture &f) { f.form4.openFor(&f.form); }, [](ScreenFixture &f) -> QDialog * { return &f.form4; },
         true},
        {"swVel", [](ScreenFixture &f) { f.form5.openFor(&f.form); }, [](ScreenFixture &f) -> QDialog * { return &f.form5; },
         true},
        {"swVel1", [](ScreenFixture &f) { f.form6.openFor(&f.form); }, [](ScreenFixture &f) -> QDialog * { return &f.form6; },
         true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScreenFixture f;
        ASSERT_EQ(f.form.screen()->geometry().size(), QSize(960, 600));
        // A failed ASSERT inside check leaves only the lambda, so checked stays false and the
        // expectation after open() reports it too.
        bool checked = false;
        const auto check = [&] {
            QDialog *dialog = r.dialog(f);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            expectOnScreen(dialog, f.available());
            checked = true;
            // For the modal rows this also ends the dialog's loop, which lets open() return.
            dialog->reject();
        };
        // Must be set up before open(), which does not return until check has closed the dialog.
        if (r.modalLoop)
            QTimer::singleShot(0, &f.form, check); // runs inside the dialog's own loop
        r.open(f);
        if (!r.modalLoop)
            check();
        EXPECT_TRUE(checked);
    }
}

// A box is as tall as its text: a long one still fits.
TEST(OnAScreenAtTwiceTheScale, AMessageBoxWithALongTextFits)
{
    ScreenFixture f;
    BoxNotifier boxes(QStringLiteral("bldc-config"));
    boxes.setParentWidget(&f.form);
    QStringList clauses;
    // The registers named run from 0x8014 for k = 0 to 0x802b for k = 23, since 23 + 0x14 is 0x2b.
    for (int k = 0; k < 24; ++k)
        clauses.append(QStringLiteral("Speed%1 (register 0x80%2): the drive refused 3000 RPM (device failure)")
                           .arg(k)
                           .arg(k + 0x14, 2, 16, QLatin1Char('0')));
    boxes.message(clauses.join(QStringLiteral("; ")) + QLatin1Char('.'));
    // message() has returned with the box still open, so no timer is needed to measure it.
    QMessageBox *box = boxes.openBox();
    ASSERT_NE(box, nullptr);
    expectOnScreen(box, f.available());
    box->accept();
}

} // namespace
