#include "application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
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

} // namespace
