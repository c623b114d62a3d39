#include "apperror.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

const QString kSection = QStringLiteral("通信参数");

TEST(IniFile, ReadsWithDefaultsAndOddSpacing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("bps"), 3), 3); // no file
    writeAll(path, QByteArray("; comment\r\n[other]\r\nbps=7\r\n  [ 通信参数 ]  \r\n  BPS =  0x1A  \r\n"
                              "comnuber=abc\r\nrtuno= 12 \r\nempty=\r\n"));
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("bps"), 3), 26);
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("comnuber"), 0), 0);
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("empty"), 5), 5);
    EXPECT_EQ(ini.readString(kSection, QStringLiteral("rtuno"), QStringLiteral("1")), QStringLiteral("12"));
    EXPECT_EQ(ini.readString(kSection, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("other"), QStringLiteral("bps"), 0), 7);
}

TEST(IniFile, WritesEntryByEntryKeepingEveryOtherLine)
{
    struct Row {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    const Row rows[] = {
        {"missing file", QByteArray(), QByteArray("[通信参数]\nbps=4\n")},
        {"key replaced, CRLF kept",
         QByteArray("; keep me\r\n[通信参数]\r\ncomnuber=0\r\nbps=3\r\n\r\n[终端地址]\r\nrtuno=1\r\n"),
         QByteArray("; keep me\r\n[通信参数]\r\ncomnuber=0\r\nbps=4\r\n\r\n[终端地址]\r\nrtuno=1\r\n")},
        {"key added at the end of its section",
         QByteArray("[通信参数]\ncomnuber=0\n\n[x]\ny=1\n"),
         QByteArray("[通信参数]\ncomnuber=0\nbps=4\n\n[x]\ny=1\n")},
        {"section added", QByteArray("[x]\ny=1"), QByteArray("[x]\ny=1\n[通信参数]\nbps=4\n")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("isp.ini"));
        if (!r.before.isNull())
            writeAll(path, r.before);
        IniFile ini(path);
        ini.writeInteger(kSection, QStringLiteral("bps"), 4);
        EXPECT_EQ(readAll(path), r.after);
    }
}

TEST(IniFile, WriteFailureNamesTheFullPath)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkdir(sub));
    ::chmod(sub.toLocal8Bit().constData(), 0555);
    const QString path = sub + QStringLiteral("/isp.ini");
    IniFile ini(path);
    try {
        ini.writeInteger(kSection, QStringLiteral("bps"), 4);
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
    ::chmod(sub.toLocal8Bit().constData(), 0755);
}

TEST(IniFile, WriteFailureInAMissingFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/isp.ini"));
    IniFile ini(path);
    try {
        ini.writeString(kSection, QStringLiteral("rtuno"), QStringLiteral("1"));
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
}

} // namespace
