/*
 * Checks, on real files in temporary folders, how the simulator's symlink to its device is made
 * and removed and how a file is replaced as a whole. The functions under test report failure
 * through their result and an error text that must name the path, and existing data must survive a
 * failure. The last test runs the simulator program itself to see that it obeys the same rule.
 */
#include "devicelink.h"
#include "replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// Serves as the text of a link; a symlink can be made whether or not its target exists.
const std::string kDevice = "/dev/pts/77";

// The functions under test take plain byte strings, so the name is converted to the encoding the
// file system uses.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A failed ASSERT leaves this helper but not the calling test, which carries on with the failure
// recorded.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Gives empty bytes if the file cannot be opened, so a missing file looks like an empty one. Links
// are followed.
QByteArray readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class Before { Nothing, LinkElsewhere, DanglingLink, File, Folder, NoParent };

TEST(DeviceLink, ReplacesOnlyASymlinkAndLeavesFilesAndFoldersAlone)
{
    struct Row {
        const char *name;
        Before before;
        bool made;
    };
    const Row rows[] = {
        {"nothing there", Before::Nothing, true},
        {"a link of an earlier run", Before::LinkElsewhere, true},
        {"a dangling link", Before::DanglingLink, true},
        {"a regular file", Before::File, false},
        {"a folder", Before::Folder, false},
        {"no such folder", Before::NoParent, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        // Not const, because the row without a parent folder points it elsewhere.
        QString path = dir.filePath(QStringLiteral("drive"));
        const QString other = dir.filePath(QStringLiteral("other"));
        writeText(other, "other");
        switch (r.before) {
        case Before::Nothing:
            break;
        case Before::LinkElsewhere:
            ASSERT_TRUE(QFile::link(other, path));
            break;
        case Before::DanglingLink:
            // The name is taken although its target is missing, so a check that follows the link
            // would wrongly report nothing there.
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), path));
            break;
        case Before::File:
            writeText(path, "someone's data");
            break;
        case Before::Folder:
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        case Before::NoParent:
            path = dir.filePath(QStringLiteral("missing/drive"));
            break;
        }

        std::string error;
        EXPECT_EQ(makeDeviceLink(local(path), kDevice, &error), r.made);
        if (r.made) {
            EXPECT_EQ(QFileInfo(path).symLinkTarget(), QString::fromStdString(kDevice));
            // Writing through the old link, instead of replacing it, would show up here.
            EXPECT_EQ(readText(other), "other"); // a replaced link's target is untouched
        } else {
            EXPECT_NE(error.find(local(path)), std::string::npos) << error;
            EXPECT_FALSE(QFileInfo(path).isSymLink());
        }
        if (r.before == Before::File)
            EXPECT_EQ(readText(path), "someone's data");
        if (r.before == Before::Folder)
            EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

TEST(DeviceLink, RemovedOnlyWhileItStillPointsToTheDevice)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drive"));
    std::string error;
    ASSERT_TRUE(makeDeviceLink(local(path), kDevice, &error)) << error;
    removeDeviceLink(local(path), kDevice);
    // isSymLink() looks at the link itself; exists() would follow it to the device and could say
    // false while the link is still there.
    EXPECT_FALSE(QFileInfo(path).isSymLink());

    // Another simulator took the name over, or someone put a file there.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/78"), path));
    // The name matches but the target is 78 and not 77, so the link belongs to someone else and
    // must stay.
    removeDeviceLink(local(path), kDevice);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    ASSERT_TRUE(QFile::remove(path));
    writeText(path, "data");
    // A regular file has no link target to match and must be left alone too.
    removeDeviceLink(local(path), kDevice);
    EXPECT_EQ(readText(path), "data");
}

TEST(ReplaceFile, WritesTheWholeFileThroughANameOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dump"));
    // A link planted at the name a fixed temporary file would have.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeText(victim, "keep");
    // If the temporary file were opened under this predictable name, the new text would go through
    // the link into the victim.
    ASSERT_TRUE(QFile::link(victim, path + QStringLiteral(".tmp")));
    writeText(path, "old");

    const std::string text(100000, 'x'); // more than one write may take
    std::string error;
    ASSERT_TRUE(replaceFile(local(path), text, &error)) << error;
    EXPECT_EQ(readText(path).toStdString(), text);
    EXPECT_EQ(readText(victim), "keep");
    // The exact list shows that the planted link is still there and that no temporary file remains
    // beside the result.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("dump"), QStringLiteral("dump.tmp"), QStringLiteral("victim")}));

    // A missing parent folder must give an error naming the requested path.
    const QString nowhere = dir.filePath(QStringLiteral("missing/dump"));
    EXPECT_FALSE(replaceFile(local(nowhere), text, &error));
    EXPECT_NE(error.find(local(nowhere)), std::string::npos) << error;
}

// The simulator itself refuses to start on a file it was asked to link.
TEST(DeviceLink, TheSimulatorRefusesALinkOntoAFileAndLeavesItIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    writeText(path, "someone's notes");
    QProcess sim;
    sim.start(QStringLiteral(BLDC_SIM_PATH), {QStringLiteral("--link"), path});
    // A simulator that accepted the link would go on running, so the wait would time out and fail
    // the test.
    ASSERT_TRUE(sim.waitForFinished(10000));
    // Together with the nonzero code this tells a deliberate refusal from a crash.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()); // no device offered
    EXPECT_TRUE(sim.readAllStandardError().contains(QFile::encodeName(path)));
    EXPECT_EQ(readText(path), "someone's notes");
}

} // namespace
