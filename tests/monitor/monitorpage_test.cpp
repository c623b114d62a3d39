/*
 * Drives the Monitor page through its own buttons, against a simulated drive and mostly on a
 * manual clock: polling, charts, recording, comparing with a file and saving a report. A click
 * queues requests, f.answer() delivers the replies until the line is idle, and the tests then look
 * at the widgets, the frames written, the drive's registers and the files saved. The link is
 * opened and the drive read before a compare or a report, because the files they use are made from
 * the session's image. File names come from scripted choosers, so no file dialog has to be
 * answered.
 */
#include "monitorfixture.h"

#include "comparedialog.h"
#include "monitorpage.h"
#include "parameterfiles.h"
#include "paramfile.h"
#include "pollscheduler.h"
#include "report.h"
#include "reportdialog.h"
#include "timechart.h"
#include "warningstrip.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QLineSeries>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

TEST(MonitorPage, IsATabAfterHelpAndPollsWithoutTouchingWhatTheUserTypes)
{
    MonitorFixture f;
    EXPECT_EQ(f.ui.PageControl1->count(), 3);
    EXPECT_EQ(f.ui.PageControl1->tabText(0), QStringLiteral("Parameter settings"));
    EXPECT_EQ(f.ui.PageControl1->tabText(1), QStringLiteral("Help"));
    EXPECT_EQ(f.ui.PageControl1->tabText(2), QStringLiteral("Monitor"));
    EXPECT_EQ(f.ui.PageControl1->currentIndex(), 0);

    f.openLink();
    f.readDrive();
    f.ui.Edit2->setText(QStringLiteral("42")); // typed, Enter not yet pressed
    // Speeds are in steps of 0.6 RPM, so 2000 reads as 1200 RPM.
    f.drive.setReg(VelFeed, 2000);            // 1200 RPM
    f.drive.setReg(WarningStates, 0x08);      // over current
    // Starting sends the first poll at once: the answer is there without the clock moving on.
    f.page.controls().start->click();
    f.answer();
    EXPECT_EQ(f.ui.Label13->text(), QStringLiteral("1200 RPM"));
    EXPECT_EQ(f.ui.Label40->text(), QStringLiteral("yes"));
    EXPECT_EQ(f.ui.Edit2->text(), QStringLiteral("42"));
    EXPECT_EQ(f.ui.Gauge1->value(), 100); // the read's, not moved by polls
    EXPECT_EQ(f.page.controls().start->text(), QStringLiteral("Stop Polling"));
    EXPECT_TRUE(f.page.controls().status->text().startsWith(QStringLiteral("Polling every 200 ms")));

    // The drive goes quiet: the page says so, and no box opens.
    f.comm.silent = true;
    // Five poll periods, one second in all, pass without a reply.
    for (int i = 0; i < 5; ++i)
        f.clock.advance(200);
    EXPECT_TRUE(f.page.controls().status->text().contains(QStringLiteral("no answer")))
        << f.page.controls().status->text().toStdString();
    EXPECT_TRUE(f.notes.messages.isEmpty());
    EXPECT_TRUE(f.notes.errors.isEmpty());
}

TEST(MonitorPage, ChartsHoldAtMostTwoPointsAColumnAndKeepEveryPeak)
{
    MonitorFixture f;
    f.showPage();
    // Ten minutes at 50 ms, one spike of a single sample and one short warning.
    const int64_t now = f.clock.nowUs() + 600'000'000;
    // 12000 samples at 50 ms make the ten minutes.
    const int n = 12000;
    for (int i = 0; i < n; ++i) {
        PollSample s;
        // Counts back from the newest sample, which lies exactly at now; the oldest is 599.95 s
        // earlier. They go into the history oldest first.
        s.us = now - int64_t(n - 1 - i) * 50'000;
        // The values jump about between 1000 and 1499, so neighbouring samples differ and a column
        // has a lowest and a highest value to draw.
        s.words[VelFeed] = uint16_t(1000 + (i * 37) % 500);
        s.words[VelFeedback] = uint16_t(1000 + (i * 53) % 500);
        s.words[SupplyVoltage] = 2400;
        // One sample among 12000: a chart that thinned its data by taking every so many samples,
        // or by averaging, would lose it.
        if (i == 7777)
            s.words[VelFeed] = 60000; // 36000 RPM
        if (i == 4321)
            s.words[WarningStates] = 0x01;
        f.page.history().add(s);
    }
    // The samples carry times ahead of the clock; moving it on makes the newest of them the
    // present.
    f.clock.advanceUs(now - f.clock.nowUs());
    // Filled behind the page's back: a redraw tick while the window was
    // being shown may have drawn the empty history and left the view clean.
    f.page.setSpanUs(f.page.spanUs());
    f.page.refresh();
    TimeChart *speeds = f.page.speedChart();
    ASSERT_NE(speeds, nullptr);
    // The number of columns comes from the laid-out chart, which is why the page was shown first.
    const int columns = speeds->plotColumns();
    ASSERT_GT(columns, 300);
    bool peak = false;
    // The cast is unchecked, so it relies on this chart holding line series only.
    for (QAbstractSeries *series : speeds->chart()->series()) {
        const auto *line = static_cast<QLineSeries *>(series);
        // With 500 columns, for example, this allows 1002 points in place of 12000.
        EXPECT_LE(line->count(), 2 * columns + 2);
        EXPECT_GT(line->count(), columns); // and about that many: every column drawn
        for (const QPointF &p : line->points())
            peak = peak || p.y() == 36000;
    }
    EXPECT_TRUE(peak);
    const std::vector<uint16_t> &bands = f.page.warningStrip()->columns();
    // One word of warning bits for each column of the plot; bit 0 is the warning set in sample
    // 4321.
    ASSERT_EQ(int(bands.size()), columns);
    // One sample of it: its column, and the next if it held past the column's end.
    const auto warned = std::count_if(bands.begin(), bands.end(), [](uint16_t b) { return b & 1; });
    EXPECT_GE(warned, 1);
    EXPECT_LE(warned, 2);
}

// Taken before and after a write, to show that refilling the table leaves the columns where they
// were.
std::vector<int> columnWidths(const QTableWidget &table)
{
    std::vector<int> widths;
    for (int c = 0; c < table.columnCount(); ++c)
        widths.push_back(table.horizontalHeader()->sectionSize(c));
    return widths;
}

// Measured from the left edge of the viewport, so it equals the viewport's width when the columns
// fill the table with neither a gap nor an overhang.
int unitsRightEdge(const QTableWidget &table)
{
    const QHeaderView *header = table.horizontalHeader();
    return header->sectionViewportPosition(CompareDialog::Unit) + header->sectionSize(CompareDialog::Unit);
}

TEST(MonitorPage, CompareWithFileShowsTheDifferencesAndWritesTheTickedOnes)
{
    MonitorFixture f;
    f.openLink();
    f.readDrive();
    // Starts from the image just read, so the file differs from the drive in the three words set
    // here and nowhere else.
    ParameterImage file = f.session.image();
    file.setWord(CurrentLimit, 1500);
    file.setWord(Vp, 333);
    file.setWord(StopVel, 100);
    f.files.openName = f.settings.filePath(QStringLiteral("other.esp"));
    SaveServoPraToBinFile(f.files.openName, file);
    // Frames sent up to here belong to opening and reading; the checks below count from this
    // point.
    const size_t before = f.comm.written.size();
    f.page.controls().compare->click();
    ASSERT_EQ(f.comm.written.size(), before + 1); // the drive is read first
    // The dialog is only looked up after this, since the comparison needs the drive's answer.
    f.answer();
    CompareDialog *dialog = f.page.compareDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QStringList highlighted;
    for (int row = 0; row < dialog->table()->rowCount(); ++row) {
        // The dialog opens with the differing rows ticked and the equal ones not.
        if (dialog->table()->item(row, CompareDialog::Tick)->checkState() == Qt::Checked)
            highlighted.append(dialog->table()->item(row, CompareDialog::Setting)->text());
    }
    EXPECT_EQ(highlighted, (QStringList{"CurrentLimit", "Vp", "StopVel"}));

    dialog->copyButton()->click();
    // The last column of the copied text says whether a row differs, so this counts the differing
    // rows.
    EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\tyes\n")), 3);

    // The widths mean something only once the window is on screen and its layout has settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const std::vector<int> widths = columnWidths(*dialog->table());
    EXPECT_EQ(unitsRightEdge(*dialog->table()), dialog->table()->viewport()->width());

    // Untick Vp and write the other two.
    for (int row = 0; row < dialog->table()->rowCount(); ++row) {
        if (dialog->table()->item(row, CompareDialog::Setting)->text() == QLatin1String("Vp"))
            dialog->table()->item(row, CompareDialog::Tick)->setCheckState(Qt::Unchecked);
    }
    dialog->writeButton()->click();
    // Delivers the answers to both writes and to the read-back that follows them.
    f.answer();
    // Lets pending layout events run, so the widths are measured after the table has been
    // refilled.
    QCoreApplication::processEvents();
    // The columns as they were, the units up to the table's edge.
    EXPECT_EQ(columnWidths(*dialog->table()), widths);
    EXPECT_EQ(unitsRightEdge(*dialog->table()), dialog->table()->viewport()->width());
    const auto &w = f.comm.written;
    // Four frames since the compare button: its read, two writes and the read-back.
    ASSERT_EQ(w.size(), before + 4);
    EXPECT_EQ(w[before + 1], buildWriteSingleFrame(1, 0x8002, 1500));
    EXPECT_EQ(w[before + 2], buildWriteSingleFrame(1, 0x801F, 100));
    EXPECT_EQ(w[before + 3], buildReadFrame(1, 0x8000, 32));
    // Unticked, so the drive still has its 300 and not the file's 333.
    EXPECT_EQ(f.drive.reg(Vp), 300);
    EXPECT_TRUE(dialog->status()->text().contains(QStringLiteral("Verified"))) << dialog->status()->text().toStdString();
    // Only Vp differs now.
    int differing = 0;
    // A bool adds as 0 or 1, so the sum is the number of differing rows.
    for (const CompareRow &r : dialog->rows())
        differing += r.differs;
    EXPECT_EQ(differing, 1);
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(MonitorPage, WriteTickedSendsNothingWhenAValueIsOutsideWhatTheDriveAccepts)
{
    struct Row {
        const char *name;
        // This word decides the current ceiling: 0x0100 gives 20 A, 0x0000 gives 10 A.
        uint16_t driveVariantWord;
        // Word index to new value. A valid change such as Vp 333 may stand beside bad ones; it
        // must not be written either, since one refused value stops the whole write.
        QMap<int, int> fileChanges;
        const char *refused; // the failing values, in the user's (German) locale
        const char *ceiling; // the drive's own words, first
    };
    const Row rows[] = {
        {"above the drive's 20 A, and no input mode", 0x0100, {{CurrentLimit, 2500}, {InputSelect, 7}, {Vp, 333}},
         "CurrentLimit 25,00 A (0 to 20,00 A); InputSelect 7 (0 to 4)", "Max portect current 20A\n"},
        // The file claims a 20 A variant; the drive as read is a 10 A one.
        {"judged by the drive's variant", 0x0000, {{DriveVariant, 0x0100}, {CurrentLimit, 1500}},
         "CurrentLimit 15,00 A (0 to 10,00 A)", "Max portect current 10A\n"},
        {"no ceiling among them", 0x0100, {{InputSelect, 7}}, "InputSelect 7 (0 to 4)", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        MonitorFixture f;
        // Set before the read, so that the session knows the drive's variant when it judges the
        // values.
        f.drive.setReg(DriveVariant, r.driveVariantWord);
        f.openLink();
        f.readDrive();
        // The registers before the click, to compare with afterwards.
        const RegisterBlock held = f.drive.registers();
        ParameterImage file = f.session.image();
        for (auto it = r.fileChanges.begin(); it != r.fileChanges.end(); ++it)
            file.setWord(it.key(), uint16_t(it.value()));
        f.files.openName = f.settings.filePath(QStringLiteral("bad.esp"));
        SaveServoPraToBinFile(f.files.openName, file);
        f.page.controls().compare->click();
        f.answer();
        CompareDialog *dialog = f.page.compareDialog();
        ASSERT_NE(dialog, nullptr);
        // Taken after the compare has read the drive, so from here on not one frame may be added.
        const size_t before = f.comm.written.size();

        // A default-constructed QLocale is the current default. It is put back right after the
        // click, which is when the message is made, so the German format does not reach other
        // tests.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        dialog->writeButton()->click(); // every differing row is ticked
        QLocale::setDefault(saved);
        f.answer();

        EXPECT_EQ(f.comm.written.size(), before);
        for (auto it = r.fileChanges.begin(); it != r.fileChanges.end(); ++it)
            EXPECT_EQ(f.drive.reg(it.key()), held[size_t(it.key())]) << "word " << it.key();
        // Compares the whole list: exactly one message, with the ceiling text first where there is
        // one, then the refused values with their limits.
        EXPECT_EQ(f.notes.messages,
                  QStringList{QLatin1String(r.ceiling)
                              + QStringLiteral("Nothing was written: these values are outside what the drive accepts: ")
                              + QLatin1String(r.refused) + QLatin1Char('.')});
        // The button must work again after a refusal, so the user can change the ticks and try
        // once more.
        EXPECT_TRUE(dialog->writeButton()->isEnabled());
    }
}

TEST(MonitorPage, RecordStartsPollingAndWritesEverySample)
{
    MonitorFixture f;
    f.openLink();
    f.recordingFiles.saveName = f.settings.filePath(QStringLiteral("run.csv"));
    // Nothing is polling yet; recording starts it by itself.
    f.page.controls().record->click();
    EXPECT_TRUE(f.poller.running());
    // The first poll went out with the click, and its answer is the first sample recorded.
    f.answer();
    for (int i = 0; i < 4; ++i) {
        f.clock.advance(200);
        f.answer();
    }
    EXPECT_EQ(f.page.controls().record->text(), QStringLiteral("Stop Recording"));
    // The same button stops the recording, and the file is read only after that.
    f.page.controls().record->click();
    EXPECT_FALSE(f.page.recorder().recording());
    EXPECT_TRUE(f.poller.running()); // polling goes on
    QFile csv(f.recordingFiles.saveName);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The header line, the sample from the start and one for each of the four ticks.
    EXPECT_EQ(csv.readAll().count('\n'), 1 + 5);
}

} // namespace

namespace {

// Gives an empty array if the file cannot be opened, so a missing file fails the checks on its
// content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MonitorPage, ReportReadsTheDriveOnceAndSavesWhatThatReadHeld)
{
    MonitorFixture f;
    ScriptedFiles reportFiles;
    EXPECT_FALSE(f.page.controls().report->isEnabled()); // nowhere to save yet
    // The page uses this very object later on, so the save names set on it below take effect.
    f.page.setReportFiles(reportFiles);
    f.openLink();
    f.readDrive();
    ParameterImage file = f.session.image();
    file.setWord(Vp, 333);
    f.files.openName = f.settings.filePath(QStringLiteral("cabinet.esp"));
    SaveServoPraToBinFile(f.files.openName, file);

    f.page.controls().report->click();
    ReportDialog *dialog = f.page.reportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->chooseButton()->click();
    EXPECT_EQ(dialog->compareFile()->text(), f.files.openName);

    // Set after the window's read: only a new read puts it in the report.
    f.drive.setReg(WarningStates, 0x08);
    reportFiles.saveName = f.settings.filePath(QStringLiteral("report.md"));
    const size_t before = f.comm.written.size();
    // Saving begins with a read of the whole block; the file is written once the answer is in.
    dialog->saveButton()->click();
    ASSERT_EQ(f.comm.written.size(), before + 1);
    EXPECT_EQ(f.comm.written.back(), buildReadFrame(1, 0x8000, 32));
    EXPECT_FALSE(QFile::exists(reportFiles.saveName)); // not before the answer
    f.answer();
    const QString md = QString::fromUtf8(fileBytes(reportFiles.saveName));
    EXPECT_TRUE(md.contains(QLatin1String("| Over current | yes |\n"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QLatin1String("- **Compared with:** cabinet.esp\n")));
    // The columns are name, drive value, unit, file value and whether they differ; Vp has no unit.
    EXPECT_TRUE(md.contains(QLatin1String("| Vp | 300 |  | 333 | yes |\n")));
    EXPECT_TRUE(md.contains(QLatin1String("- **Tool:** bldc-config ")));
    EXPECT_EQ(dialog->status()->text(), QStringLiteral("Saved report.md."));

    // No suffix: a PDF, on the page size chosen.
    dialog->compareFile()->clear();
    // The second entry is US Letter: 612 by 792 points at 72 to the inch are 8.5 by 11 inches.
    dialog->pageSize()->setCurrentIndex(1);
    reportFiles.saveName = f.settings.filePath(QStringLiteral("report"));
    dialog->saveButton()->click();
    f.answer();
    const QByteArray pdf = fileBytes(reportFiles.saveName + QStringLiteral(".pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 612.000000 792.000000]"));

    // A drive that does not answer: no file, and the dialog says why.
    f.comm.silent = true;
    reportFiles.saveName = f.settings.filePath(QStringLiteral("silent.html"));
    dialog->saveButton()->click();
    // Goes one interval past the retry limit, so that the wait after the last retry runs out too.
    for (int i = 0; i <= BlockRead::kRetryLimit; ++i)
        f.clock.advance(BlockRead::kRetryIntervalMs);
    EXPECT_FALSE(QFile::exists(reportFiles.saveName));
    EXPECT_EQ(dialog->status()->text(), QStringLiteral("No report was written: the drive did not answer."));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(f.notes.errors.isEmpty());
}

TEST(MonitorPage, ReportNamesTheLampsAsTheWindowDoes)
{
    MonitorFixture f;
    QStringList names;
    for (const char *name : kLampNames)
        names << QLatin1String(name);
    // The lists are compared as a whole, so the order of the lamps counts as well as their names.
    EXPECT_EQ(f.form.lampNames(), names);
}

namespace {

// A text file names no measured word and not every bit of the polarity
// word: compared, those are the drive's, and only what the file sets differs.
TEST(MonitorPage, CompareWithATextFileShowsOnlyTheSettingsItChanges)
{
    MonitorFixture f;
    f.drive.setReg(SignalPolarity, 0x4001); // bit 14: no setting's
    f.openLink();
    f.readDrive();
    RegisterBlock file = f.drive.registers();
    file[Vp] = 333;
    file[HallPhasePolePair] = uint16_t(file[HallPhasePolePair] + 0x0100);
    // Bit 14 is left out here though the drive has it set. The comparison must take it from the
    // drive, or a row for SignalPolarity would show up as a difference.
    file[SignalPolarity] = 0x0001;
    f.files.openName = f.settings.filePath(QStringLiteral("other.bldc.json"));
    writeParameterFile(f.files.openName, file, stampNow());
    f.page.controls().compare->click();
    f.answer();
    CompareDialog *dialog = f.page.compareDialog();
    ASSERT_NE(dialog, nullptr);
    QStringList differing;
    for (const CompareRow &r : dialog->rows()) {
        if (r.differs)
            differing.append(r.name());
    }
    // Only the Hall phase is listed: the pole pairs share its word but are equal.
    EXPECT_EQ(differing, (QStringList{"Vp", "HallPhase"}));
    EXPECT_TRUE(f.notes.errors.isEmpty());
}

} // namespace

// The page is as wide as the fixed window: a button added to a full row
// squeezes its neighbours until their words are cut.
TEST(MonitorPage, EveryButtonShowsItsWholeText)
{
    MonitorFixture f;
    f.page.setReportFiles(f.recordingFiles);
    // Buttons have their real widths only once the page has been laid out and shown.
    f.showPage();
    const QList<QPushButton *> buttons = f.page.findChildren<QPushButton *>();
    // Keeps the test from passing on an empty or shortened list, where the loop would check little
    // or nothing.
    ASSERT_GE(buttons.size(), 9);
    for (const QPushButton *button : buttons) {
        if (!button->isVisible())
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // Measured with the button's own font, as that is the one its text is drawn in.
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GE(button->contentsRect().width(), textWidth);
    }
}
