#include "apperror.h"
#include "filewriter.h"
#include "inifile.h"
#include "smalldisk.h"
#include "filebytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writing the whole file never leaves less than the old one: on a disk
// with no room, whichever way the writer takes, the old bytes stay and the
// system's reason is told.
TEST(FileWriterOnAFullDisk, TheOldFileStaysByteForByte)
{
    struct Row {
        const char *name;
        const char *options;   // of the tmpfs
        QByteArray before;     // the file before the write
        bool inPlace;          // the folder refuses a temporary file
    };
    const Row rows[] = {
        {"no byte left", "size=64k", QByteArray("; mine\n[a]\nb=1\n"), false},
        // The temporary file cannot even be made: that must not lead to
        // cutting the target in place.
        {"no inode left", "size=64k,nr_inodes=3", QByteArray("; mine\n[a]\nb=1\n"), false},
        // Exactly one page: the longer contents need room the disk lacks.
        {"in place, growing", "size=64k", QByteArray(4096, 'a'), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SmallDisk disk(row.options);
        if (!disk.mounted())
            GTEST_SKIP() << disk.why();
        const QString path = disk.filePath(QStringLiteral("target"));
        writeAll(path, row.before);
        ASSERT_TRUE(disk.fill());
        if (QByteArray(row.options).contains("nr_inodes")) {
            QFile probe(disk.filePath(QStringLiteral("probe")));
            ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "an inode was left";
        }
        const QByteArray after(5000, 'b');
        QString error;
        const bool written = row.inPlace ? FileWriter::standard().writeInPlace(path, after, &error)
                                         : FileWriter::standard().write(path, after, &error);
        EXPECT_FALSE(written);
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        EXPECT_EQ(readAll(path), row.before);
        EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("target")}); // no temporary file left behind
    }
}

TEST(FileWriterOnAFullDisk, AnIspIniKeepsItsBytesAndTheBoxGivesTheReason)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const QString path = disk.filePath(QStringLiteral("isp.ini"));
    const QByteArray before("; keep\r\n[通信参数]\r\ncomnuber=1\r\nbps=3\r\n");
    writeAll(path, before);
    ASSERT_TRUE(disk.fill());
    IniFile ini(path);
    ini.setInteger(QStringLiteral("通信参数"), QStringLiteral("bps"), 4);
    try {
        ini.save();
        FAIL() << "saved on a full disk";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(path));
        EXPECT_EQ(e.detail(), QStringLiteral("No space left on device"));
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("isp.ini")});

    // With room again the same save goes through.
    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    ini.save();
    EXPECT_EQ(readAll(path), QByteArray("; keep\r\n[通信参数]\r\ncomnuber=1\r\nbps=4\r\n"));
}

TEST(FileWriter, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    QTemporaryDir dir;
    const mode_t savedMask = ::umask(027);
    const QString existing = dir.filePath(QStringLiteral("private.esp"));
    writeAll(existing, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0604), 0);
    const QString fresh = dir.filePath(QStringLiteral("new.esp"));
    QString error;
    EXPECT_TRUE(FileWriter::standard().write(existing, "new", &error)) << error.toStdString();
    EXPECT_TRUE(FileWriter::standard().write(fresh, "new", &error)) << error.toStdString();
    ::umask(savedMask);
    EXPECT_EQ(readAll(existing), QByteArray("new"));
    EXPECT_EQ(modeOf(existing), mode_t(0604));
    EXPECT_EQ(modeOf(fresh), mode_t(0640));

    // Through a link: the file it points to is replaced, the link stays.
    const QString link = dir.filePath(QStringLiteral("link.esp"));
    ASSERT_TRUE(QFile::link(existing, link));
    EXPECT_TRUE(FileWriter::standard().write(link, "via link", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(existing), QByteArray("via link"));
}

} // namespace
