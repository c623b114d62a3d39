/*
 * Checks the loading and saving of 64-byte parameter files, the question asked before an
 * incomplete copy is saved, and the writing of speed setpoints. The file tests work on a
 * ParameterImage and expect a refused load to leave the image alone and a failed save to leave the
 * existing target alone. The question test replays events on an image and compares the wording.
 * The setpoint test runs one SessionFixture from start to end, so its steps depend on the words,
 * marks and sent requests left by the steps before them.
 */
#include "apperror.h"
#include "paramfile.h"
#include "savedcopy.h"
#include "sessionfixture.h"
#include "smalldisk.h"
#include "specialfiles.h"
#include "filebytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace {

using Request = SessionFixture::Request;

TEST(ParameterFile, SaveAndLoadKeepTheSame64BytesLowByteFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.esp"));
    ParameterImage image;
    SaveServoPraToBinFile(path, image);
    EXPECT_EQ(readAll(path), QByteArray(64, '\0'));
    // Gives every word its own value, so swapped or shifted words show up. k % 15 is at most 14,
    // and the largest result, 0xEEEE + 29 = 0xEF0B for k = 29, still fits 16 bits.
    for (int k = 0; k < kImageWords; ++k)
        image.setWord(k, uint16_t(0x1111 * (k % 15) + k));
    image.setWord(Ci, 0x1234);
    SaveServoPraToBinFile(path, image);
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 64);
    EXPECT_EQ(uint8_t(bytes[2]), 0x34);
    EXPECT_EQ(uint8_t(bytes[3]), 0x12);
    ParameterImage back;
    LoadBinFileToServoPra(path, back);
    EXPECT_EQ(back.words(), image.words());
}

TEST(ParameterFile, RefusesWhatIsNoParameterFileAndChangesNothing)
{
    QTemporaryDir dir;
    struct Row {
        const char *name;
        int size; // -1: no file
        QString message;
    };
    const Row rows[] = {
        {"short.esp", 63, QStringLiteral("Not a parameter file: short.esp must be exactly 64 bytes.")},
        {"long.esp", 65, QStringLiteral("Not a parameter file: long.esp must be exactly 64 bytes.")},
        {"missing.esp", -1, QStringLiteral("Cannot read %1: No such file or directory.")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.filePath(QString::fromUtf8(r.name));
        if (r.size >= 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Filled with 0x7F rather than zeros: had the loader copied even the first two words
            // before noticing the size, Ci would read 0x7F7F and not 0.
            f.write(QByteArray(r.size, '\x7f'));
        }
        ParameterImage image;
        image.setWord(Vp, 42);
        try {
            LoadBinFileToServoPra(path, image);
            FAIL() << "accepted";
        } catch (const AppError &e) {
            // A system error names the full path, which is known only at run time and is put in
            // for %1; a size error names the file alone.
            EXPECT_EQ(e.message(), r.message.contains(QLatin1String("%1")) ? r.message.arg(path) : r.message);
        }
        EXPECT_EQ(image.word(Vp), 42);
        EXPECT_EQ(image.word(Ci), 0);
    }
}

// Each answered at once: a blocking open of the FIFO or a read of
// /dev/zero would trip the watchdog.
TEST(ParameterFile, LoadAndSaveRefuseWhatIsNoRegularFileAtOnce)
{
    const QString notRegular = QStringLiteral("Not a parameter file: %1 is not a regular file.");
    const QString wrongSize = QStringLiteral("Not a parameter file: %1 must be exactly 64 bytes.");
    for (const auto &row : kSpecialFiles) {
        SCOPED_TRACE(row.name);
        const Watchdog watchdog(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.esp"));
        ASSERT_TRUE(makeSpecialFile(row.kind, path));
        // Taken before the load and the save are tried, so the comparison at the end of the row
        // shows that the refused save neither replaced nor altered the special file.
        const FileState before = FileState::of(path);
        ParameterImage image;
        image.setWord(Vp, 42);
        try {
            LoadBinFileToServoPra(path, image);
            FAIL() << "loaded";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), (row.regular ? wrongSize : notRegular).arg(QStringLiteral("set.esp")));
        }
        EXPECT_EQ(image.word(Vp), 42);
        if (row.regular)
            continue; // an ordinary file, however large, may be saved over
        try {
            SaveServoPraToBinFile(path, image);
            FAIL() << "saved";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot save %1: Not a regular file.").arg(path));
        }
        EXPECT_EQ(FileState::of(path), before);
    }

    // The device itself, by its own name.
    const Watchdog watchdog("/dev/null");
    const QString devNull = QStringLiteral("/dev/null");
    ParameterImage image;
    try {
        LoadBinFileToServoPra(devNull, image);
        FAIL() << "loaded";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), notRegular.arg(QStringLiteral("null")));
    }
    // Bytes written to /dev/null are accepted and gone, so a save that went through would report
    // success with nothing kept.
    EXPECT_THROW(SaveServoPraToBinFile(devNull, image), AppError);
}

TEST(ParameterFile, FailedSaveReportsAndLeavesTheExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.esp"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // A folder where no temporary file can be made: its name is a file.
    ParameterImage image;
    EXPECT_THROW(SaveServoPraToBinFile(path + QStringLiteral("/inside.esp"), image), AppError);
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.esp")});

    // A full disk: the old file stays as it was and the reason is the system's.
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const QString full = disk.filePath(QStringLiteral("set.esp"));
    ParameterImage old;
    old.setWord(Ci, 0x1111);
    SaveServoPraToBinFile(full, old);
    ASSERT_TRUE(disk.fill());
    image.setWord(Ci, 0x2222);
    try {
        SaveServoPraToBinFile(full, image);
        FAIL() << "saved on a full disk";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot save %1: No space left on device.").arg(full));
    }
    // Still the image with 0x1111, byte for byte, which had to be saved while there was room. The
    // entries check asks that no partly written temporary file is left on the full disk.
    EXPECT_EQ(readAll(full), old.toFileBytes());
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("set.esp")});
}

// A folder the user may not write: no temporary file can be made beside
// the target, whatever the permissions of the target itself.
class NoTemporaryFile : public FileWriter {
public:
    // Touches neither the path nor the data and answers NotStarted, on which SaveServoPraToBinFile
    // goes on to write the target in place.
    AtomicResult writeAtomically(const QString &, const QByteArray &, QString *error) const override
    {
        ++attempts;
        *error = QStringLiteral("Permission denied");
        return AtomicResult::NotStarted;
    }
    mutable int attempts = 0;
};

TEST(ParameterFile, SavesInPlaceWhenNoTemporaryFileCanBeMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.esp"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(80, '\x55')); // longer than a parameter file: must be cut
    }
    ParameterImage image;
    image.setWord(Ci, 0x1234);
    NoTemporaryFile writer;
    SaveServoPraToBinFile(path, image, writer);
    // One attempt shows that the temporary file was tried first and that the in-place write was
    // the fallback, not the first choice.
    EXPECT_EQ(writer.attempts, 1);
    EXPECT_EQ(readAll(path), image.toFileBytes());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("set.esp")});

    // Neither way works in a folder that does not exist.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/set.esp"));
    try {
        SaveServoPraToBinFile(nowhere, image);
        FAIL() << "saved";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot save %1: No such file or directory.").arg(nowhere));
    }

    // The same with real permissions, where they hold.
    if (::geteuid() != 0) {
        // Root is not bound by permission bits, so this part runs for other users only. A new
        // value is set first, or the contents left by the earlier save would satisfy the
        // comparison.
        image.setWord(Ci, 0x4321);
        // Takes write permission from the folder, not from the file: no new file can be made in
        // it, but the existing one can still be opened and rewritten.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_NO_THROW(SaveServoPraToBinFile(path, image));
        // Must be given back, or QTemporaryDir could not delete the folder's contents.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readAll(path), image.toFileBytes());
    }
}

// Before a copy that is not all the drive's is saved, the question says what
// the file would hold for the settings not held: where each value came from.
TEST(SavedCopy, SaysWhereTheSettingsNotHeldCameFrom)
{
    const DriveRead first{QStringLiteral("/dev/ttyUSB0"), 3, QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30))};
    const DriveRead second{QStringLiteral("tcp://cabinet:4001"), 1, QDateTime(QDate(2025, 3, 4), QTime(11, 0, 5))};
    // The downloaded settings from word 7 (Vi) on.
    QStringList fromVi;
    // Built from the register map, so the expected text follows the map; words that are not
    // downloaded are left out, as the question leaves them out.
    for (int k = Vi; k < kImageWords; ++k) {
        if (kRegisterMap[size_t(k)].downloaded)
            fromVi << QLatin1String(kRegisterMap[size_t(k)].name);
    }
    const QString nothingSince = QStringLiteral("Nothing has been read since the port was last opened, so the file "
                                                "would not hold the values of the drive the window is connected to "
                                                "now. It would hold ");
    struct Row {
        const char *name;
        std::function<void(ParameterImage &)> events;
        QString said;
    };
    const Row rows[] = {
        {"nothing read or loaded", [](ParameterImage &) {},
         QStringLiteral("Nothing has been read from a drive or loaded from a file yet, so every setting in the file "
                        "would be 0.")},
        {"nothing read since a reopening",
         [&](ParameterImage &i) {
             // A reopening is played by forgetDrive: reads before it stop counting as the
             // connected drive's, while the values and where they came from are remembered.
             i.forgetDrive();
             i.markRead(0, kImageWords, first);
             i.forgetDrive();
         },
         nothingSince + QStringLiteral("the values read from the drive at address 3 on /dev/ttyUSB0 at "
                                       "2025-03-04 10:20:30.")},
        {"all read since", [&](ParameterImage &i) { i.markRead(0, kImageWords, first); }, QString()},
        {"a file loaded before the reopening",
         [](ParameterImage &i) {
             i.markFromFile();
             i.forgetDrive();
         },
         nothingSince + QStringLiteral("the values of the parameter file loaded last.")},
        {"part read since, a write unconfirmed, the rest from the drive before",
         [&](ParameterImage &i) {
             // Word by word: the second read replaces the first as the origin of every word, and
             // Vp is then marked as unconfirmed. After the last reopening markRead(0, Vp, second)
             // covers words 0 to 5 only, since its second argument is a count and Vp is 6. That
             // leaves Vp with its unconfirmed value and the words from Vi (7) on with the earlier
             // read of address 1.
             i.markRead(0, kImageWords, first);
             i.forgetDrive();
             i.markRead(0, kImageWords, second);
             i.markUnknown(Vp, 1);
             i.forgetDrive();
             i.markRead(0, Vp, second);
         },
         QStringLiteral("These settings have not been read since the port was last opened, so the file would not "
                        "hold the drive's values for them: Vp, %1. It would hold for Vp values sent to the drive that "
                        "it never confirmed; for %1 the values read from the drive at address 1 on "
                        "tcp://cabinet:4001 at 2025-03-04 11:00:05.")
             .arg(fromVi.join(QStringLiteral(", ")))},
        {"part read, never anything before",
         [&](ParameterImage &i) { i.markRead(0, Vi, first); },
         QStringLiteral("These settings have not been read since the port was last opened, so the file would not "
                        "hold the drive's values for them: %1. It would hold 0, as nothing was read or loaded for "
                        "them.")
             .arg(fromVi.join(QStringLiteral(", ")))},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ParameterImage image;
        r.events(image);
        EXPECT_EQ(unheldCopyText(image).toStdString(), r.said.toStdString());
    }
}

TEST(Setpoints, EnterOkAndTheLastSpeedSource)
{
    SessionFixture f;
    // 600 RPM times 5/3 is 1000, and word 25 is register 0x8019. The entry is staged, and the copy
    // is checked for it after the drive's answer has been delivered.
    f.session.setpoints().enterSpeed(25, QStringLiteral("600"));
    EXPECT_EQ(f.requests().back(), (Request{6, 0x8019, 1000}));
    EXPECT_EQ(f.session.staging().staged().value, 1000);
    f.comm.deliver();
    EXPECT_EQ(f.session.image().word(25), 1000);

    // Unlike the lists and fields, confirm stores into the copy without waiting for the drive:
    // 3000 RPM is 5000 in word 13 before any answer is delivered.
    f.session.setpoints().confirm(MaxInputSpeed, {QStringLiteral("3000")});
    EXPECT_EQ(f.session.image().word(MaxInputSpeed), 5000); // at once
    EXPECT_EQ(f.requests().back(), (Request{6, 0x800D, 5000}));
    f.comm.deliver(); // each write goes once the one before it has its answer

    // Several values go as one function 16 request. Its length is 9 bytes for address, function,
    // start, count, byte count and CRC, plus 2 for each word: 8 speeds make 25 bytes, 4 make 17.
    f.session.setpoints().confirm(Speed0, QStringList(8, QStringLiteral("1000")));
    EXPECT_EQ(f.comm.written.back().size(), 25u);
    EXPECT_EQ(f.requests().back(), (Request{16, 0x8014, 8}));
    f.comm.deliver();
    f.session.setpoints().confirm(Speed0, QStringList(4, QStringLiteral("600")));
    EXPECT_EQ(f.comm.written.back().size(), 17u);
    f.comm.deliver();
    // Four speeds from word 20 on end at word 23, so word 24 keeps the 1667 (1000 RPM) of the
    // eight stored before.
    EXPECT_EQ(f.session.image().word(23), 1000);
    EXPECT_EQ(f.session.image().word(24), 1667);

    // A bad field on OK: the fields before it are stored, nothing is sent.
    const size_t sent = f.comm.written.size();
    // 60 RPM is 100. Words 20 to 22 are stored before the empty fourth text throws, so word 23
    // keeps its 1000.
    EXPECT_THROW(f.session.setpoints().confirm(Speed0, {QStringLiteral("60"), QStringLiteral("60"),
                                                        QStringLiteral("60"), QString()}),
                 AppError);
    EXPECT_THROW(f.session.setpoints().enterSpeed(20, QStringLiteral("39322")), AppError);
    EXPECT_EQ(f.comm.written.size(), sent);
    EXPECT_EQ(f.session.image().word(22), 100);
    EXPECT_EQ(f.session.image().word(23), 1000);

    // The source shares its word with the polarities: not before a read.
    f.session.image().setWord(SignalPolarity, 0x0005);
    // The word holds 0x0005, but setWord alone does not mark it as read, so there is nothing to
    // merge into and the choice is refused with a message.
    EXPECT_FALSE(f.session.setpoints().lastSpeedSource(true));
    EXPECT_EQ(f.comm.written.size(), sent);
    EXPECT_TRUE(f.notes.messages.last().contains(QLatin1String("Read Data to PC")));
    f.session.image().markFromDrive(SignalPolarity, 1);
    // The source is bit 8: setting it turns 0x0005 into 0x0105, and clearing it further down gives
    // 0x0005 back, with the polarity bits unchanged both times.
    EXPECT_TRUE(f.session.setpoints().lastSpeedSource(true));
    EXPECT_EQ(f.requests().back(), (Request{6, 0x801E, 0x0105}));
    EXPECT_EQ(f.session.image().word(SignalPolarity), 0x0005); // staged only
    f.comm.deliver();
    EXPECT_EQ(f.session.image().word(SignalPolarity), 0x0105);
    f.session.setpoints().lastSpeedSource(false);
    EXPECT_EQ(f.requests().back(), (Request{6, 0x801E, 0x0005}));
}

} // namespace
