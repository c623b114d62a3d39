#include "application.h"

#include "linesettingsdialog.h"
#include "ui_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program's settings in a folder of the user's own: made as the
// window saves into it on closing, not when the program merely starts.
TEST(ApplicationSettings, AFolderOfTheUsersOwnIsMadeAtTheFirstSave)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral(".config/bldc-config"));
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    {
        Application program(*app, SettingsLocation{folder, true});
        program.window().show();
        EXPECT_FALSE(QFileInfo::exists(folder)); // read only at start
        EXPECT_TRUE(program.window().close());
        EXPECT_EQ(program.notifier().openBox(), nullptr); // no "Unable to write"
    }
    QFile ini(folder + QStringLiteral("/isp.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("rtuno=1"));

    // Beside the executable nothing is made: a folder that is not there is
    // an error, as before.
    const QString missing = home.filePath(QStringLiteral("gone/folder"));
    Application program(*app, SettingsLocation{missing, false});
    program.window().show();
    program.window().close();
    EXPECT_FALSE(QFileInfo::exists(missing));
    ASSERT_NE(program.notifier().openBox(), nullptr);
    EXPECT_TRUE(program.notifier().openBox()->text().startsWith(QStringLiteral("Unable to write to ")));
    program.notifier().openBox()->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pages as the program wires them: the link's frames reach the
// Traffic page, and the Monitor page opens the window's line settings.
TEST(ApplicationWiring, TrafficAndLineSettingsAreReachedFromTheWindow)
{
    QTemporaryDir folder;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    Application program(*app, SettingsLocation{folder.path(), false});
    QTabWidget *pages = program.window().ui()->PageControl1;
    ASSERT_EQ(pages->count(), 5);
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Monitor"));
    EXPECT_EQ(pages->tabText(3), QStringLiteral("Bus"));
    EXPECT_EQ(pages->tabText(4), QStringLiteral("Traffic"));

    ASSERT_TRUE(program.link().traffic().watched());
    program.link().traffic().tell(
        TrafficRecord{42, TrafficRecord::Direction::Received, {0x01, 0x06}, TrafficRecord::Mark::Late});
    program.traffic().takeBatch();
    EXPECT_EQ(program.traffic().controls().view->toPlainText(), QStringLiteral("     0.000 ms  RX  01 06  [late]"));

    program.monitor().controls().lineSettings->click();
    ASSERT_NE(program.window().lineSettingsDialog(), nullptr);
    EXPECT_TRUE(program.window().lineSettingsDialog()->isVisible());
    program.window().lineSettingsDialog()->reject();
}

} // namespace
