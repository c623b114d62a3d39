// The window's Save To File and Load From File with a .bldc.json text file.
#include "filebytes.h"
#include "parameterfiles.h"
#include "uifixture.h"

namespace {

// Answers the download's writes and its read-back.
void runDownload(WindowFixture &f)
{
    // A fixed number of rounds, with no test for the end. A download that needed more would stop
    // here unfinished, and the caller's check of the last message would fail.
    for (int i = 0; i < 40; ++i)
        f.comm.deliver();
}

TEST(TextParameterFiles, TheWindowSavesTheKindItsNameEndsIn)
{
    WindowFixture f;
    f.openLink();
    f.readDrive();
    struct Row {
        const char *name;
        bool text;
    } rows[] = {{"set.esp", false}, {"set.bldc.json", true}};
    // One window and one drive save both files, so the ending of the name is all that differs
    // between the rows.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        f.files.saveName = f.settings.filePath(QLatin1String(r.name));
        f.ui.Button15->click();
        EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('\n').toStdString();
        const QByteArray bytes = readAll(f.files.saveName);
        // An .esp file is exactly 64 bytes, two for each of 32 register words. Both sides are
        // truth values, so this also demands that the text file is not 64 bytes long.
        EXPECT_EQ(bytes.size() == 64, !r.text);
        // The test sets no Vp, so 300 is the value the drive model starts with.
        EXPECT_EQ(bytes.contains("\"Vp\": \"300\""), r.text);
        // Either reads back as the drive's settings.
        EXPECT_EQ(readParameterFile(f.files.saveName, f.drive.registers()).words, f.drive.registers());
    }
}

TEST(TextParameterFiles, LoadingTextDownloadsAndVerifiesAsItsEspDoes)
{
    // Both files made from one drive, then loaded into a drive that differs.
    QTemporaryDir dir;
    // Kept outside the block below, because the window and drive that make the files are gone
    // before either file is loaded.
    RegisterBlock wanted{};
    {
        WindowFixture f;
        // Must differ from the model's starting Vp of 300, or seeing 410 after a load would prove
        // nothing.
        f.drive.setReg(Vp, 410);
        f.drive.setReg(RiseTime, 25);
        // Two settings share this word: the high byte 3 is Hall phase Deg_240 and the low byte 4
        // is four pole pairs. A text file names them apart and has to join them again.
        f.drive.setReg(HallPhasePolePair, 0x0304);
        f.drive.setReg(SignalPolarity, 0x0105);
        f.openLink();
        f.readDrive();
        wanted = f.drive.registers();
        for (const char *name : {"set.esp", "set.bldc.json"}) {
            f.files.saveName = dir.filePath(QLatin1String(name));
            f.ui.Button15->click();
        }
    }
    struct Outcome {
        RegisterBlock drive;
        QStringList messages;
        QString vp;
    };
    // Each call builds a new window and a new drive model with its starting values, so the second
    // load can't pass on what the first one left behind.
    const auto load = [&](const char *name) {
        WindowFixture f;
        // Has to be set before the button starts the download, since the expected last message is
        // the one for a verified download.
        f.session.download().setVerified(true);
        f.openLink();
        f.readDrive();
        f.files.openName = dir.filePath(QLatin1String(name));
        f.ui.Button11->click();
        const QString shown = f.ui.Edit2->text(); // before the drive took anything
        runDownload(f);
        EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('\n').toStdString();
        return Outcome{f.drive.registers(), f.notes.messages, shown};
    };
    const Outcome esp = load("set.esp");
    const Outcome text = load("set.bldc.json");
    EXPECT_EQ(text.vp, QStringLiteral("410"));
    EXPECT_EQ(text.messages, esp.messages);
    ASSERT_FALSE(text.messages.isEmpty());
    EXPECT_TRUE(text.messages.last().startsWith(QLatin1String("Download complete, verified")))
        << text.messages.last().toStdString();
    // Only words that count as compared settings must equal the source drive. The check after the
    // loop covers the whole block, but between the two loads: whatever the .esp file leaves in the
    // other words, the text file must leave too.
    for (int k : DownloadTable) {
        if (isComparedSetting(k)) {
            EXPECT_EQ(text.drive[size_t(k)], wanted[size_t(k)]) << k;
        }
    }
    EXPECT_EQ(text.drive, esp.drive);
}

TEST(TextParameterFiles, ATextFileThatIsRefusedSendsAndShowsNothing)
{
    struct Row {
        const char *name;
        const char *from;
        const char *to;
        int variant; // the drive's, read first
        const char *told;
    } rows[] = {
        {"above the ceiling of the drive as read", "\"CurrentLimit\": \"10.00 A\"", "\"CurrentLimit\": \"15.00 A\"", 0,
         "set.bldc.json: line 10: CurrentLimit 15.00 A is outside 0 to 10.00 A (Max portect current 10A)"},
        {"no item of the list", "\"HallPhase\": \"Deg_120\"", "\"HallPhase\": \"Deg_90\"", 1,
         "set.bldc.json: line 16: HallPhase \"Deg_90\" is not an item of its list"},
        {"not JSON", "\"Vp\": \"300\",", "\"Vp\": \"300\"", 1, "set.bldc.json: line 13: expected ',' or '}'"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        WindowFixture f;
        // Set before the read, because the limit comes from the drive as read and not from the
        // file. In the first row 15.00 A would suit the file's 20 A variant, but the drive was
        // read as variant 0 and allows 10.00 A.
        f.drive.setVariant(uint8_t(r.variant));
        f.openLink();
        f.readDrive();
        RegisterBlock file = f.drive.registers();
        file[DriveVariant] = 0x0100; // a 20 A file
        f.files.openName = f.settings.filePath(QStringLiteral("set.bldc.json"));
        QString text = QString::fromUtf8(parameterSetText(file, stampNow()));
        // Without this guard a changed text format would make replace() do nothing, and the test
        // would load a valid file.
        ASSERT_TRUE(text.contains(QLatin1String(r.from)));
        writeAll(f.files.openName, text.replace(QLatin1String(r.from), QLatin1String(r.to)).toUtf8());
        const QString shown = f.ui.Edit5->text();
        // Opening the port and reading have already written frames. After this, a frame in the
        // list can only come from the load.
        f.comm.written.clear();
        f.ui.Button11->click();
        EXPECT_TRUE(f.comm.written.empty());
        ASSERT_EQ(f.notes.errors.size(), 1);
        EXPECT_TRUE(f.notes.errors[0].startsWith(QLatin1String(r.told))) << f.notes.errors[0].toStdString();
        EXPECT_EQ(f.ui.Edit5->text(), shown);
    }
}

} // namespace
