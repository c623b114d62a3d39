/*
 * Checks what a SampleRecorder leaves on disk by reading the file back. Most tests set registers
 * on the drive model, let the poller ask for them and pass each answered PollSample from onSample
 * to add(); the full-disk test builds its samples by hand. The recorder is started before the
 * samples come, with the clock reading that elapsed times count from. Rows may wait in the
 * recorder for a while, so a test stops it, flushes it or allows for the delay before comparing
 * the file.
 */
#include "pollfixture.h"

#include "apperror.h"
#include "samplerecorder.h"
#include "smalldisk.h"
#include "specialfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// Sets the default locale for one scope and restores the one before.
struct LocaleScope {
    // Default-constructed, so it copies the default locale in force. Members are initialised
    // before the constructor body runs, which is why this holds the old locale and not the new
    // one.
    QLocale saved;
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
};

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". Only that piece is dropped, so a last line without its newline still counts as a
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(Recording, WritesTheDrivesValuesInTheirUnitsWithAPointInEveryLocale)
{
    // German writes 24.12 as 24,12, and that comma would split one cell into two.
    const LocaleScope comma(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    PollFixture f;
    // Known register values and what they are in their units.
    f.drive.setReg(VelFeed, 1000);        // 600 RPM (0.01 rev/s)
    f.drive.setReg(VelFeedback, 995);     // 597 RPM
    f.drive.setReg(CurFeedback, 0xFF38);  // -200 hundredths: -2.00 A
    f.drive.setReg(SupplyVoltage, 2412);  // 24.12 V
    f.drive.setReg(SvInputVoltage, 32768); // half of 5 V
    f.drive.setReg(IoStates, 0b101101);   // EN 1, BK 0, FR 1, X1X2X3 101
    f.drive.setReg(HallStates, 6);
    // 0x48 is 64 + 8, bits 6 and 3. Counted from Short as bit 0, these are the SoftDisable and
    // OverCurrent columns, hence 0,0,0,1,0,0,1 in the first row.
    f.drive.setReg(WarningStates, 0x48);  // over current, soft disable
    SampleRecorder recorder;
    // A fixed offset makes the expected +02:00 independent of the machine's time zone. This wall
    // time belongs to the clock reading passed beside it: the second sample, 200 ms later, is
    // stamped 09.450.
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9, 250), QTimeZone(2 * 3600));
    recorder.start(path, f.clock.nowUs(), start);
    f.poller.onSample = [&](const PollSample &s) { ASSERT_TRUE(recorder.add(s)); };
    f.poller.start();
    f.answer();
    f.drive.setReg(VelFeedback, 1005); // 603 RPM
    f.drive.setReg(WarningStates, 0);
    f.advance(200);
    f.answer();
    // The second row comes only 200 ms after the first and may still be waiting in the recorder,
    // so the recording ends before the file is read.
    recorder.stop();

    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("time,elapsed_ms,VelFeed (RPM),VelFeedback (RPM),CurFeedback (A),"
                                       "SupplyVoltage (V),SvInputVoltage (V),EnPin,BkPin,FrPin,X1X2X3,HallStates,"
                                       "Short,HallValueError,HallPulseError,OverCurrent,LowVoltage,OverVoltage,"
                                       "SoftDisable"));
    EXPECT_EQ(lines[1], QStringLiteral("2024-03-05T14:07:09.250+02:00,0,600,597,-2.00,24.12,2.5000,1,0,1,101,110,"
                                       "0,0,0,1,0,0,1"));
    EXPECT_EQ(lines[2], QStringLiteral("2024-03-05T14:07:09.450+02:00,200,600,603,-2.00,24.12,2.5000,1,0,1,101,110,"
                                       "0,0,0,0,0,0,0"));
}

TEST(Recording, RowsReachTheFileWithinASecond)
{
    // Read from the file while the recording goes on, as after a crash.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    PollFixture f;
    SampleRecorder recorder;
    const int64_t startUs = f.clock.nowUs();
    recorder.start(path, startUs);
    f.poller.onSample = [&](const PollSample &s) {
        f.samples.push_back(s);
        recorder.add(s);
    };
    f.poller.setIntervalMs(150);
    f.poller.start();
    f.answer();
    int64_t writtenMs = 0;
    for (int i = 0; i < 40; ++i) {
        f.advance(150);
        f.answer();
        // One sample came before the loop and each pass adds one, so pass i ends with i + 2.
        ASSERT_EQ(f.samples.size(), size_t(i + 2));
        writtenMs = (f.samples.back().us - startUs) / 1000;
        const QStringList onDisk = linesOf(path);
        ASSERT_GE(onDisk.size(), 1);
        // Cell 1 is elapsed_ms. With only the header on disk the delay is counted from the start
        // of the recording.
        const int64_t lastOnDisk = onDisk.size() > 1 ? onDisk.last().section(QLatin1Char(','), 1, 1).toLongLong() : 0;
        // At 150 ms a poll, six rows may be missing from the file (900 ms); a seventh would make
        // 1050 ms and fail.
        EXPECT_LE(writtenMs - lastOnDisk, 1000) << "at " << writtenMs << " ms";
    }
    // Slow polls: the page's timer hands over what waits once a second.
    f.comm.silent = true;
    // With no answers there are no samples and add() is not called, so only flushIfDue() can bring
    // the waiting rows to the file.
    f.advance(1500);
    EXPECT_TRUE(recorder.flushIfDue(f.clock.nowUs()));
    EXPECT_EQ(linesOf(path).size(), 1 + int(f.samples.size()));
}

TEST(Recording, ANameThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    for (const SpecialFileRow &row : kSpecialFiles) {
        if (row.regular)
            continue;
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("target"));
        ASSERT_TRUE(makeSpecialFile(row.kind, path));
        // Opening some special files can block, as a FIFO without a reader does, so the watchdog
        // is in place before start() is called.
        const Watchdog watchdog(row.name);
        SampleRecorder recorder;
        EXPECT_THROW(recorder.start(path, 0), AppError);
        EXPECT_FALSE(recorder.recording());
    }
}

// Gives the raw bytes, so that line ends and a cut last line can be checked. A file that can't be
// opened looks the same as an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Recording, AnExistingFileIsReplacedOnlyWhenTheFirstSampleIsAnswered)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    const QByteArray before("an earlier run\n1,2,3\n");
    {
        // The block ends this QFile's life, which closes it and puts its bytes on disk before the
        // recorder meets the file.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    PollFixture f;
    SampleRecorder recorder;
    f.poller.onSample = [&](const PollSample &s) { ASSERT_TRUE(recorder.add(s)); };
    f.comm.silent = true;
    recorder.start(path, f.clock.nowUs());
    f.poller.start();
    // Six seconds without a sample, well past the one-second limit on waiting rows. flushIfDue()
    // must report success with nothing to write and leave the old file alone.
    for (int i = 0; i < 30; ++i) {
        f.advance(200);
        EXPECT_TRUE(recorder.flushIfDue(f.clock.nowUs()));
    }
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_TRUE(recorder.stop());
    EXPECT_EQ(bytesOf(path), before);
    // Hidden files are listed too, so a temporary file left beside the target would show up.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run.csv")});

    // The drive answers: the first sample takes the old file's place at once.
    recorder.start(path, f.clock.nowUs());
    f.comm.silent = false;
    f.advance(200);
    f.answer();
    const QStringList lines = linesOf(path);
    // The header and one row are there without a stop or flush: the first sample doesn't wait out
    // the second that later rows may.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], SampleRecorder::headerRow());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run.csv")});
}

TEST(Recording, OnAFullDiskTheFileEndsOnAWholeLineAndTheReasonIsTold)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    PollSample sample;
    sample.words[0] = 1000;
    // Returns a copy of the one sample with only its time changed, given in milliseconds and kept
    // in microseconds.
    const auto at = [&](int64_t ms) {
        sample.us = ms * 1000;
        return sample;
    };

    // Full before the first sample: the old file is kept as it was.
    const QString kept = disk.filePath(QStringLiteral("kept.csv"));
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old rows\n");
    }
    SampleRecorder first;
    first.start(kept, 0);
    // Filled only after start() has succeeded, so it is the first add() that meets the full disk.
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(first.add(at(0)));
    EXPECT_FALSE(first.recording());
    EXPECT_EQ(first.error(), QStringLiteral("Recording to %1 stopped: No space left on device. "
                                            "The file was not changed.").arg(kept));
    EXPECT_EQ(bytesOf(kept), QByteArray("old rows\n"));
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("kept.csv")});

    // A recording that fills the disk as it goes.
    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    const QString path = disk.filePath(QStringLiteral("run.csv"));
    SampleRecorder recorder;
    recorder.start(path, 0);
    int64_t ms = 0;
    // The limit of 10,000,000 ms, 100,000 samples, only keeps the loop finite. If it is reached
    // the recorder is still recording and the next assertion says so.
    while (recorder.add(at(ms)) && ms < 10'000'000)
        ms += 100;
    ASSERT_FALSE(recorder.recording()) << "the disk never filled";
    const QByteArray bytes = bytesOf(path);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.endsWith('\n'));
    // The final newline goes first; otherwise split() would add an empty last line, which would
    // fail the cell count.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    // The header has 18 commas, so 19 cells. A row cut off by the full disk would have fewer.
    const qsizetype cells = SampleRecorder::headerRow().count(QLatin1Char(',')) + 1;
    for (const QByteArray &line : lines)
        ASSERT_EQ(line.count(',') + 1, cells) << line.constData();
    // The header is not a row. The message must count the rows really in the file, not the samples
    // handed to add().
    const QString rows = QString::number(lines.size() - 1);
    EXPECT_EQ(recorder.error(), QStringLiteral("Recording to %1 stopped: No space left on device. "
                                               "The file keeps the %2 rows written before.").arg(path, rows));
}

} // namespace
