#include "filewriter.h"
#include "inifile.h"
#include "regularfile.h"
#include "specialfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every answer must come at once: a blocking open of the FIFO, or a read
// of /dev/zero, would trip the watchdog.
TEST(SpecialFiles, ReadAndWriteRefuseThemAtOnceAndLeaveThemAsTheyWere)
{
    for (const auto &row : kSpecialFiles) {
        SCOPED_TRACE(row.name);
        const Watchdog watchdog(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        ASSERT_TRUE(makeSpecialFile(row.kind, path));
        const FileState before = FileState::of(path);

        const RegularFileRead read = readRegularFile(path, IniFile::kMaxBytes);
        EXPECT_EQ(read.status, row.regular ? RegularFileRead::TooLarge : RegularFileRead::NotRegular);
        EXPECT_TRUE(read.bytes.isEmpty());
        EXPECT_EQ(isSpecialFile(path), !row.regular);

        if (!row.regular) {
            QString error;
            EXPECT_FALSE(FileWriter::standard().write(path, QByteArray("x"), &error));
            EXPECT_EQ(error, kNotRegularFile);
            // The way in place on its own, as when the name changes after
            // the check: still no wait and no write into a device.
            error.clear();
            EXPECT_FALSE(FileWriter::standard().writeInPlace(path, QByteArray("x"), &error));
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_EQ(FileState::of(path), before);
    }
}

TEST(SpecialFiles, ReadTakesARegularFileUpToItsLimitOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    struct Row {
        const char *name;
        qint64 size; // -1: no file
        RegularFileRead::Status status;
    };
    const Row rows[] = {
        {"missing", -1, RegularFileRead::Missing},
        {"empty", 0, RegularFileRead::Read},
        {"at the limit", 64, RegularFileRead::Read},
        {"one byte beyond", 65, RegularFileRead::TooLarge},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(path);
        QByteArray bytes;
        for (qint64 i = 0; i < r.size; ++i)
            bytes.append(char('a' + i % 26));
        if (r.size >= 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const RegularFileRead read = readRegularFile(path, 64);
        EXPECT_EQ(read.status, r.status);
        EXPECT_EQ(read.bytes, r.status == RegularFileRead::Read ? bytes : QByteArray());
    }
}

} // namespace
