/*
 * Checks how IniFile reads an ini file, changes entries in memory and writes them back on save().
 * A typical test puts raw bytes into a temporary folder, constructs an IniFile, which reads the
 * file at that moment, then sets entries and compares the file after save() byte for byte. Writing
 * goes through a FileWriter that can be given as the second constructor argument; the subclasses
 * here override its atomic step to force one outcome or to record the bytes. A file refused on
 * reading yields the defaults, and save() leaves it alone.
 */
#include "apperror.h"
#include "inifile.h"
#include "specialfiles.h"
#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kSection = QStringLiteral("通信参数");

TEST(IniFile, ReadsWithDefaultsAndOddSpacing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    // A missing file is an ordinary start and no refusal: reads give the caller's default and
    // refusal() stays empty.
    EXPECT_EQ(IniFile(path).readInteger(kSection, QStringLiteral("bps"), 3), 3); // no file
    EXPECT_TRUE(IniFile(path).refusal().isEmpty());
    // The two bps lines show that a lookup stays inside its section: [other] comes first with 7,
    // yet kSection must give 0x1A, which is 16 + 10 = 26. Blanks around the section name, the key
    // and the value are dropped, and the key BPS answers to bps.
    writeAll(path, QByteArray("; comment\r\n[other]\r\nbps=7\r\n  [ 通信参数 ]  \r\n  BPS =  0x1A  \r\n"
                              "comnuber=abc\r\nrtuno= 12 \r\nempty=\r\n"));
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("bps"), 3), 26);
    // Neither abc nor an empty value is an integer, so both reads fall back to the default passed
    // in, 0 here and 5 in the next check.
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("comnuber"), 0), 0);
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("empty"), 5), 5);
    EXPECT_EQ(ini.readString(kSection, QStringLiteral("rtuno"), QStringLiteral("1")), QStringLiteral("12"));
    EXPECT_EQ(ini.readString(kSection, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("other"), QStringLiteral("bps"), 0), 7);
}

TEST(IniFile, WritesItsEntriesKeepingEveryOtherLine)
{
    struct Row {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    // Each row sets bps to 4. A new key goes after the last entry of its section, so the empty
    // line before [x] stays where it was. A last line without a line end gets one when a new
    // section has to follow it, but stays without when only its value changes. A replaced line
    // keeps its own end even where its neighbours differ, as bps=3 with LF between CRLF lines.
    const Row rows[] = {
        {"missing file", QByteArray(), QByteArray("[通信参数]\nbps=4\n")},
        {"key replaced, CRLF kept",
         QByteArray("; keep me\r\n[通信参数]\r\ncomnuber=0\r\nbps=3\r\n\r\n[终端地址]\r\nrtuno=1\r\n"),
         QByteArray("; keep me\r\n[通信参数]\r\ncomnuber=0\r\nbps=4\r\n\r\n[终端地址]\r\nrtuno=1\r\n")},
        {"key added at the end of its section",
         QByteArray("[通信参数]\ncomnuber=0\n\n[x]\ny=1\n"),
         QByteArray("[通信参数]\ncomnuber=0\nbps=4\n\n[x]\ny=1\n")},
        {"section added", QByteArray("[x]\ny=1"), QByteArray("[x]\ny=1\n[通信参数]\nbps=4\n")},
        {"last line without its end keeps none", QByteArray("[通信参数]\nbps=3"), QByteArray("[通信参数]\nbps=4")},
        {"byte order mark kept", QByteArray("\xEF\xBB\xBF[通信参数]\r\nbps=3\r\n"),
         QByteArray("\xEF\xBB\xBF[通信参数]\r\nbps=4\r\n")},
        {"every line keeps its own end", QByteArray("[通信参数]\r\nbps=3\n; x\r\n[y]\nz=1\n"),
         QByteArray("[通信参数]\r\nbps=4\n; x\r\n[y]\nz=1\n")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("isp.ini"));
        // Only the first row holds a null array, so there no file is written and save() has to
        // create it.
        if (!r.before.isNull())
            writeAll(path, r.before);
        IniFile ini(path);
        ini.setInteger(kSection, QStringLiteral("bps"), 4);
        ini.save();
        EXPECT_EQ(readAll(path), r.after);
    }
}

// An isp.ini as Chinese Windows writes it: GBK, CRLF. Beside the sections
// of the link settings it holds a comment, an entry of another program
// with a GBK value, a line ending in LF only, and bytes that are no text.
const QByteArray kGbkFile = QByteArray("[\xCD\xA8\xD0\xC5\xB2\xCE\xCA\xFD]\r\n" // [通信参数]
                                       "comnuber=2\r\n"
                                       "bps=4\r\n"
                                       "; \xD7\xA2\xCA\xCD comment line\r\n"     // 注释
                                       "user=\xD6\xD0\xCE\xC4\r\n"                // 中文
                                       "[\xD6\xD5\xB6\xCB\xB5\xD8\xD6\xB7]\r\n" // [终端地址]
                                       "rtuno=5\n"
                                       "; \xFF\xFE\r\n");

// The lookups use Unicode names while the file holds GBK bytes, so a hit proves that the section
// names were decoded. The last line of the file is no valid text, and it must neither spoil the
// reading of the rest nor change on saving.
TEST(IniFile, ReadsAGbkFileAndWritesItsChangesInGbk)
{
    const QString link = QStringLiteral("通信参数");
    const QString terminal = QStringLiteral("终端地址");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    writeAll(path, kGbkFile);
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger(link, QStringLiteral("comnuber"), 0), 2);
    EXPECT_EQ(ini.readInteger(link, QStringLiteral("bps"), 0), 4);
    EXPECT_EQ(ini.readString(link, QStringLiteral("user"), QString()), QStringLiteral("中文"));
    EXPECT_EQ(ini.readString(terminal, QStringLiteral("rtuno"), QString()), QStringLiteral("5"));

    struct Row {
        const char *name;
        QString section, key, value;
        QByteArray from, to; // the only bytes of the file that change
    };
    // Each row names the bytes that may differ after the save. Setting RTUNO finds the line
    // rtuno=5, rewrites it with the caller's spelling and keeps its LF. A key added after that
    // same line gets CRLF instead, the end used by the other lines of the file. New section names,
    // keys and values are encoded in GBK like the rest.
    const Row rows[] = {
        {"value replaced", link, QStringLiteral("user"), QStringLiteral("串口"),
         "user=\xD6\xD0\xCE\xC4\r\n", "user=\xB4\xAE\xBF\xDA\r\n"},
        {"line end of the line kept", terminal, QStringLiteral("RTUNO"), QStringLiteral("12"), "rtuno=5\n",
         "RTUNO=12\n"},
        {"key added to its section", terminal, QStringLiteral("名"), QStringLiteral("中文"), "rtuno=5\n",
         "rtuno=5\n\xC3\xFB=\xD6\xD0\xCE\xC4\r\n"},
        {"section added", QStringLiteral("串口"), QStringLiteral("x"), QStringLiteral("1"), "; \xFF\xFE\r\n",
         "; \xFF\xFE\r\n[\xB4\xAE\xBF\xDA]\r\nx=1\r\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        writeAll(path, kGbkFile);
        IniFile changed(path);
        changed.setString(r.section, r.key, r.value);
        changed.save();
        QByteArray expected = kGbkFile;
        // replace() changes every occurrence, so the expected bytes are right only if the fragment
        // is found exactly once.
        ASSERT_EQ(expected.count(r.from), 1);
        expected.replace(r.from, r.to);
        EXPECT_EQ(readAll(path).toHex(' '), expected.toHex(' '));
        // A fresh object reads the saved bytes from the disk, which shows that the file is still
        // recognised as GBK after the change.
        const IniFile back(path);
        EXPECT_EQ(back.readString(r.section, r.key, QString()), r.value);
        EXPECT_EQ(back.readInteger(link, QStringLiteral("comnuber"), 0), 2);
    }
}

// A folder the user may not write: no temporary file can be made beside
// the target, whatever the permissions of the target itself.
class NoTemporaryFile : public FileWriter {
public:
    // NotStarted is the result that lets the writer go on to write the target in place. The method
    // is const, hence the mutable counter.
    AtomicResult writeAtomically(const QString &, const QByteArray &, QString *error) const override
    {
        ++attempts;
        *error = QStringLiteral("Permission denied");
        return AtomicResult::NotStarted;
    }
    mutable int attempts = 0;
};

// The temporary file was made, but writing or renaming it failed.
class AtomicFailsLate : public FileWriter {
public:
    // Failed, unlike NotStarted, ends the write: save() throws and the target keeps its bytes.
    AtomicResult writeAtomically(const QString &, const QByteArray &, QString *error) const override
    {
        *error = QStringLiteral("No space left on device");
        return AtomicResult::Failed;
    }
};

TEST(IniFile, WritesInPlaceWhenNoTemporaryFileCanBeMade)
{
    const QByteArray before("; keep\r\n[通信参数]\r\ncomnuber=1\r\nbps=3\r\n[x]\r\ny=1\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    writeAll(path, before);
    NoTemporaryFile writer;
    IniFile ini(path, writer);
    ini.setInteger(kSection, QStringLiteral("bps"), 4);
    ini.save();
    // The atomic way was tried once, and the changed file below shows that the write in place
    // followed it.
    EXPECT_EQ(writer.attempts, 1);
    EXPECT_EQ(readAll(path), QByteArray("; keep\r\n[通信参数]\r\ncomnuber=1\r\nbps=4\r\n[x]\r\ny=1\r\n"));

    // A file that cannot be written in place either: its folder is missing.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/isp.ini"));
    try {
        // The atomic step answers NotStarted here too, and the target cannot be created either
        // because no/such does not exist, so save() has no way left and throws.
        IniFile missing(nowhere, writer);
        missing.setInteger(kSection, QStringLiteral("bps"), 4);
        missing.save();
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(nowhere));
    }

    // Once a temporary file exists the target is not touched in place.
    const AtomicFailsLate late;
    IniFile failing(path, late);
    failing.setInteger(kSection, QStringLiteral("bps"), 5);
    EXPECT_THROW(failing.save(), AppError);
    // The 4 saved above is still there; a fallback to writing in place would have left 5.
    EXPECT_EQ(IniFile(path).readInteger(kSection, QStringLiteral("bps"), 0), 4);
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
    // The folder has mode 0555 and holds no isp.ini, so neither a temporary file nor the target
    // itself can be created, and both ways of writing fail.
    IniFile ini(path);
    ini.setInteger(kSection, QStringLiteral("bps"), 4);
    try {
        ini.save();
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
    ini.setString(kSection, QStringLiteral("rtuno"), QStringLiteral("1"));
    try {
        ini.save();
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
}

// Records each write, then writes as the standard writer does.
class CountingWriter : public FileWriter {
public:
    AtomicResult writeAtomically(const QString &path, const QByteArray &bytes, QString *error) const override
    {
        // The bytes are recorded before the real write, so an attempt that failed would be counted
        // as well.
        writes.append(bytes);
        return FileWriter::writeAtomically(path, bytes, error);
    }
    mutable QList<QByteArray> writes;
};

TEST(IniFile, OneReadServesEveryEntryAndOneWriteSavesThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    writeAll(path, QByteArray("; mine\n[通信参数]\ncomnuber=2\nbps=4\n[终端地址]\nrtuno=5\n"));
    CountingWriter writer;
    IniFile ini(path, writer);
    // Another program changes the file after the read: the entries still
    // come from the one read, not from a read per entry.
    writeAll(path, QByteArray("[通信参数]\ncomnuber=9\nbps=9\n[终端地址]\nrtuno=9\n"));
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("comnuber"), 0), 2);
    EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("bps"), 0), 4);
    EXPECT_EQ(ini.readString(QStringLiteral("终端地址"), QStringLiteral("rtuno"), QString()), QStringLiteral("5"));

    ini.setInteger(kSection, QStringLiteral("comnuber"), 1);
    ini.setInteger(kSection, QStringLiteral("bps"), 3);
    ini.setString(QStringLiteral("终端地址"), QStringLiteral("rtuno"), QStringLiteral("7"));
    EXPECT_TRUE(writer.writes.isEmpty()); // nothing written before save()
    ini.save();
    const QByteArray expected("; mine\n[通信参数]\ncomnuber=1\nbps=3\n[终端地址]\nrtuno=7\n");
    // Comparing the whole list checks the number of writes too: three changed entries must come
    // out as a single write.
    EXPECT_EQ(writer.writes, QList<QByteArray>{expected});
    // save() builds on the bytes of the first read, so the 9s written in between are replaced and
    // the "; mine" line is back.
    EXPECT_EQ(readAll(path), expected);
}

// A file of the limit's size with the entry on its last line, so that a
// read cut short would miss it.
QByteArray fileOfSize(qint64 size)
{
    const QByteArray entry("[通信参数]\nbps=7\n");
    QByteArray bytes("; ");
    // The 3 stands for the leading "; " and the line feed after the filler. The entry is 21 bytes
    // in UTF-8, so a size of 100 gives 76 x's: 2 + 76 + 1 + 21 = 100. The size must be at least
    // the entry's length plus 3, or the count turns negative.
    bytes.append(QByteArray(size - entry.size() - 3, 'x'));
    bytes.append('\n');
    bytes.append(entry);
    return bytes;
}

TEST(IniFile, RefusesWhatIsNoSmallRegularFileAndKeepsItAsItIs)
{
    const QString kept = QStringLiteral(" and was not read; the defaults are used and the file is kept as it is.");
    QTemporaryDir dir;
    struct Row {
        const char *name;
        std::function<bool(const QString &)> make;
        QString reason; // empty: read
    };
    // The limit is inclusive: a file of kMaxBytes is read, and one more byte gets it refused.
    std::vector<Row> rows = {
        {"exactly 1 MiB", [](const QString &p) { writeAll(p, fileOfSize(IniFile::kMaxBytes)); return true; }, {}},
        {"one byte more",
         [](const QString &p) { writeAll(p, fileOfSize(IniFile::kMaxBytes + 1)); return true; },
         QStringLiteral(" is larger than 1 MiB")},
    };
    for (const auto &special : kSpecialFiles) {
        // The lambda runs in the later loop; what it captures refers to the element of
        // kSpecialFiles itself, not to something local to this loop. Special files that are
        // regular ones are expected to be refused for their size, the others for their type.
        rows.push_back({special.name, [&special](const QString &p) { return makeSpecialFile(special.kind, p); },
                        special.regular ? QStringLiteral(" is larger than 1 MiB")
                                        : QStringLiteral(" is not a regular file")});
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.name);
        const Watchdog watchdog(r.name);
        // The rows share one folder, so each gets its own file name and never meets what an
        // earlier row made.
        const QString path = dir.filePath(QStringLiteral("isp%1.ini").arg(i));
        ASSERT_TRUE(r.make(path));
        // Taken before the IniFile exists, so the comparison at the end covers the reading as well
        // as the save.
        const FileState before = FileState::of(path);
        IniFile ini(path);
        EXPECT_EQ(ini.refusal(), r.reason.isEmpty() ? QString() : path + r.reason + kept);
        // 7 comes from the last line of the accepted file, which proves it was read to its end; 3
        // is the default, given when the file was refused.
        EXPECT_EQ(ini.readInteger(kSection, QStringLiteral("bps"), 3), r.reason.isEmpty() ? 7 : 3);
        ini.setInteger(kSection, QStringLiteral("bps"), 4);
        // After a refusal save() returns without throwing and writes nothing, so the 4 reaches the
        // disk only in the row whose file was read.
        ini.save();
        if (r.reason.isEmpty())
            EXPECT_EQ(IniFile(path).readInteger(kSection, QStringLiteral("bps"), 3), 4);
        else
            EXPECT_EQ(FileState::of(path), before);
    }
}

TEST(IniFile, AnUnreadableFileIsNotWrittenOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    writeAll(path, QByteArray("[通信参数]\nbps=7\n; someone else's\n"));
    ::chmod(path.toLocal8Bit().constData(), 0200);
    // Mode 0200 lets the owner write but not read, so the system would not stop a write to this
    // file. Only the refusal remembered from the failed read keeps save() from replacing contents
    // it has never seen.
    IniFile ini(path);
    EXPECT_EQ(ini.refusal(), QStringLiteral("%1 could not be read (Permission denied); the defaults are used and "
                                            "the file is kept as it is.")
                                 .arg(path));
    ini.setInteger(kSection, QStringLiteral("bps"), 4);
    ini.save();
    ::chmod(path.toLocal8Bit().constData(), 0600);
    EXPECT_EQ(readAll(path), QByteArray("[通信参数]\nbps=7\n; someone else's\n"));
}

} // namespace
