/*
 * Pins three pieces of error reporting: the text of an error box, the title taken from an
 * executable's path, and the way runGuarded turns a thrown error into a notification. The first
 * two are plain string functions checked on sample inputs. In the last test one RecordingNotifier
 * serves several runGuarded calls and its lists grow, so the later checks look at the last entry.
 */
#include "apperror.h"
#include "handlerguard.h"
#include "recordingnotifier.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBox, FullStopUnlessTheTextEndsInFullStopOrLower)
{
    EXPECT_EQ(errorBoxText(QStringLiteral("Error opening serial port")), QStringLiteral("Error opening serial port."));
    EXPECT_EQ(errorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
    EXPECT_EQ(errorBoxText(QStringLiteral("File handle is not a comm handle ")),
              QStringLiteral("File handle is not a comm handle "));
    // The character codes decide: '-' (0x2D) lies just below '.' (0x2E) and gets nothing added, as
    // does the space above, while '/' (0x2F) lies just above it and gets the full stop.
    EXPECT_EQ(errorBoxText(QStringLiteral("ends in -")), QStringLiteral("ends in -"));
    EXPECT_EQ(errorBoxText(QStringLiteral("ends in /")), QStringLiteral("ends in /."));
}

TEST(ErrorBox, TitleFromTheExecutableName)
{
    EXPECT_EQ(applicationTitle(QStringLiteral("/usr/bin/bldc-config")), QStringLiteral("bldc-config"));
    // The folder goes, then everything from the first dot on; what is left keeps its first
    // character and has the rest put in lower case, so ISP becomes Isp while bldc-config keeps its
    // small b.
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/ISP.Tool.exe")), QStringLiteral("Isp"));
    EXPECT_EQ(applicationTitle(QStringLiteral("ServoTOOL")), QStringLiteral("Servotool"));
}

TEST(ErrorBox, GuardShowsTheErrorAndStopsTheHandler)
{
    RecordingNotifier notes;
    bool after = false;
    runGuarded(notes, [&] {
        throw AppError(QStringLiteral("'x' is not a valid integer value"));
        after = true;
    });
    EXPECT_FALSE(after);
    // Comparing the whole list also proves that the error was reported exactly once.
    EXPECT_EQ(notes.errors, QStringList{QStringLiteral("'x' is not a valid integer value.")});
    runGuarded(notes, [] { throw ECommsError(QStringLiteral("Error opening serial port"), 13, QStringLiteral("why")); });
    EXPECT_EQ(notes.errors.last(), QStringLiteral("Error opening serial port."));
    EXPECT_EQ(notes.details.last(), QStringLiteral("why"));
    // Any error may carry the system's reason, as a failed save of isp.ini does.
    runGuarded(notes, [] { throw AppError(QStringLiteral("Unable to write to isp.ini"), QStringLiteral("No space left on device")); });
    EXPECT_EQ(notes.errors.last(), QStringLiteral("Unable to write to isp.ini."));
    EXPECT_EQ(notes.details.last(), QStringLiteral("No space left on device"));
}

} // namespace
