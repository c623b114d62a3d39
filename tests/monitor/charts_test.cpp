/*
 * Tests the charts of the monitor page and of their separate window, from the register words in
 * the drive model to the points, labels and pixels on screen. A click on the start button begins
 * the polling; after that each sample needs the clock moved on, the poll answered and the page
 * refreshed, which the fixture does in one step. Page and window draw from the same samples, so
 * many checks compare the two. The later tests save the charts as images, with a file dialog
 * answered by the fixture, and work the view by keyboard.
 */
#include "monitorfixture.h"

#include "chartpair.h"
#include "chartwindow.h"
#include "timechart.h"
#include "windowplace.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QXmlStreamReader>

namespace {

// The page shown and polling a drive whose speeds stand still: the set-point
// at 1200 RPM (word 2000), the feedback at 1194 RPM (1990).
struct ChartFixture : MonitorFixture {
    // The registers are set before polling starts, so that the first sample already holds them,
    // and the link is opened before the start button is clicked. The last call answers the first
    // poll.
    ChartFixture()
    {
        drive.setReg(VelFeed, 2000);
        drive.setReg(VelFeedback, 1990);
        showPage();
        openLink();
        page.controls().start->click();
        answer();
    }
    // One poll interval on: its sample taken and drawn.
    void nextSample()
    {
        // One whole interval, so that exactly one poll falls due; answer() then lets it finish
        // before anything is drawn.
        clock.advance(PollScheduler::kDefaultIntervalMs);
        answer();
        page.setSpanUs(page.spanUs()); // drawn now, not at the next column
        page.refresh();
    }
    ChartWindow *openWindow()
    {
        page.controls().chartWindow->click();
        ChartWindow *window = page.chartWindow();
        // The ASSERT macros need a function returning void, so a missing window is handed back as
        // null and the calling test has to check for it.
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
};

// The newest point of a chart's line, its time in seconds before now.
QPointF newest(TimeChart *chart, int line)
{
    // The cast is unchecked: the index must be that of a line series. On the speed chart, 1 is the
    // set-point.
    const auto *series = static_cast<QLineSeries *>(chart->chart()->series().at(line));
    // An empty series gives a point far outside any expected value, so the comparison fails
    // instead of reading past the end.
    return series->count() ? series->at(series->count() - 1) : QPointF(1e9, 1e9);
}

TEST(ChartWindow, ShowsThePagesSamplesLiveWithoutPollingTwice)
{
    ChartFixture f;
    ChartWindow *window = f.openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_NE(window->windowFlags() & Qt::Window, 0);

    // Counts the frames sent so far. If the window polled for itself, the next sample would add
    // four frames, not two.
    const size_t before = f.comm.written.size();
    // One word is 0.6 RPM, so 3000 x 0.6 = 1800.
    f.drive.setReg(VelFeed, 3000); // 1800 RPM
    f.nextSample();
    EXPECT_EQ(f.comm.written.size(), before + 2); // one poll: its two reads
    for (ChartPair *pair : {f.page.charts(), window->charts()}) {
        const QPointF setPoint = newest(pair->speedChart(), 1);
        EXPECT_EQ(setPoint.y(), 1800);
        // Times are drawn relative to now, so a sample just taken lies at about 0.
        EXPECT_NEAR(setPoint.x(), 0, 0.01);
        const QStringList marks = pair->powerChart()->timeLabels();
        ASSERT_FALSE(marks.isEmpty());
        // The sign is the typographic minus (U+2212), not a hyphen, and must match the label
        // exactly.
        EXPECT_EQ(marks.first(), QStringLiteral("−10 min"));
        EXPECT_EQ(marks.last(), QStringLiteral("now"));
    }
    // The wider window marks time more finely.
    EXPECT_GT(window->charts()->speedChart()->timeLabels().size(), f.page.speedChart()->timeLabels().size());

    // Closing it stops nothing; opening it again shows the same window, live.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(f.poller.running());
    f.drive.setReg(VelFeed, 1000); // 600 RPM
    f.nextSample();
    EXPECT_EQ(newest(f.page.speedChart(), 1).y(), 600);
    // The same pointer as before: closing only hides the window, and the button shows it again.
    EXPECT_EQ(f.openWindow(), window);
    f.page.refresh();
    EXPECT_EQ(newest(window->charts()->speedChart(), 1).y(), 600);

    // The page on another tab: the window goes on drawing alone.
    f.ui.PageControl1->setCurrentIndex(0);
    // The page's own chart is not looked at here, only the window's, which has to take the new
    // sample while the page is hidden.
    f.drive.setReg(VelFeed, 1500); // 900 RPM
    f.nextSample();
    EXPECT_EQ(newest(window->charts()->speedChart(), 1).y(), 900);

    // The main window closes it.
    f.form.close();
    EXPECT_FALSE(window->isVisible());
}

TEST(ChartWindow, KeepsItsSizeAndPlaceInTheWindowsOwnFile)
{
    // No polling is needed here, so the plain fixture will do.
    MonitorFixture f;
    f.showPage();
    f.page.controls().chartWindow->click();
    ChartWindow *window = f.page.chartWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(ChartWindow::kDefaultWidth, ChartWindow::kDefaultHeight)); // never saved
    window->setGeometry(40, 50, 700, 420);
    // Closing is what writes the size and place; the file is looked for right afterwards.
    window->close();

    const QDir folder(f.settings.path());
    EXPECT_TRUE(folder.exists(kWindowIniFileName));
    EXPECT_FALSE(folder.exists(kIniFileName)); // the link's file is not the window's

    // A second window on the same folder, never shown: size and place are restored when it is
    // constructed.
    ChartWindow again(f.settings.path(), nullptr);
    EXPECT_EQ(again.size(), QSize(700, 420));
    EXPECT_EQ(again.pos(), QPoint(40, 50));

    // A file spoilt by hand: the default size, no failure.
    QFile file(folder.filePath(kWindowIniFileName));
    // WriteOnly empties the file first, so nothing of the good entry remains.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[ChartWindow]\ngeometry=not a place\n");
    // Closed before the next window is made, so that the bytes are on disk when it reads them.
    file.close();
    ChartWindow spoilt(f.settings.path(), nullptr);
    EXPECT_EQ(spoilt.size(), QSize(ChartWindow::kDefaultWidth, ChartWindow::kDefaultHeight));
}

bool isSvg(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    // Skips the XML declaration and whatever else precedes the root element. atEnd is also true
    // after an error, so neither loop can hang on broken input.
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (xml.name() != QLatin1String("svg"))
        return false;
    // The rest is read only to find errors: a file cut off halfway has a perfectly good root
    // element and fails only further on.
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

bool hasColor(const QImage &image, QColor color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only an exact match counts. Smoothing blends the edges of a line with the
            // background, but a single fully covered pixel is enough.
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

TEST(ChartImage, SavesWhatIsShownAsTheTypeChosenOrTyped)
{
    struct Row {
        const char *name;
        const char *typed;
        // An index into the types offered by the dialog: 0 is PNG, 1 is SVG.
        int chosenType; // of the types offered
        const char *written;
        bool svg;
    };
    // A typed suffix counts only if it names a known image type, in either case. So "speeds.SVG"
    // is written as SVG although PNG was chosen, and keeps its capitals, while the ".2" of "run.2"
    // belongs to the name and ".svg" is added.
    const Row rows[] = {
        {"PNG chosen, no suffix typed", "speeds", 0, "speeds.png", false},
        {"SVG chosen, no suffix typed", "speeds", 1, "speeds.svg", true},
        {"a suffix typed wins over the type", "speeds.SVG", 0, "speeds.SVG", true},
        {"a dot in the name is no suffix", "run.2", 1, "run.2.svg", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ChartFixture f;
        f.nextSample();
        f.files.saveName = f.settings.filePath(QLatin1String(r.typed));
        f.files.saveType.clear();
        // The first click is there to learn which types the page offers, since the fixture's
        // dialog records them when asked. Only then can one be picked for the second click, which
        // is the save being checked.
        f.page.controls().saveImage->click();
        // Checked before the list is indexed with chosenType.
        ASSERT_EQ(f.files.offeredTypes.size(), 2);
        f.files.saveType = f.files.offeredTypes[r.chosenType];
        f.page.controls().saveImage->click();
        EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join(' ').toStdString();
        QFile file(f.settings.filePath(QLatin1String(r.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (r.svg) {
            EXPECT_TRUE(isSvg(bytes));
            // Found as plain bytes only if the legend is stored as text and not drawn as outlines.
            EXPECT_TRUE(bytes.contains("VelFeedback")); // the legend, as text
        } else {
            const QImage image = QImage::fromData(bytes, "PNG");
            ASSERT_FALSE(image.isNull());
            // The picture has the size of the chart area on the page, not a fixed one.
            EXPECT_EQ(image.size(), f.page.charts()->size());
            EXPECT_TRUE(hasColor(image, QColor(0, 90, 200)));  // the set-point line
            EXPECT_TRUE(hasColor(image, QColor(210, 60, 0)));  // the feedback line
        }
    }
}

TEST(ChartImage, TheWindowSavesItsOwnLargerPicture)
{
    ChartFixture f;
    ChartWindow *window = f.openWindow();
    ASSERT_NE(window, nullptr);
    // Resized before the sample is drawn, so the charts are laid out at the new size when they are
    // saved.
    window->resize(1100, 700);
    f.nextSample();
    // Neither a suffix nor a type is given, and PNG is what comes out.
    f.files.saveName = f.settings.filePath(QStringLiteral("large"));
    window->saveButton()->click();
    const QImage image(f.settings.filePath(QStringLiteral("large.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window->charts()->size());
    EXPECT_GT(image.width(), f.page.charts()->width());
}

TEST(ChartImage, AFailedSaveSaysWhyAndLeavesNoFile)
{
    struct Row {
        const char *name;
        const char *typed;
        const char *reason;
    };
    const Row rows[] = {
        {"a folder that is not there", "gone/speeds.png", "No such file or directory"},
        {"a folder in the file's place", "taken.png", "not a regular file"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ChartFixture f;
        // The folder bears the very name the second row wants to save to. The folder "gone" of the
        // first row is never made.
        ASSERT_TRUE(QDir(f.settings.path()).mkdir(QStringLiteral("taken.png")));
        // Taken after the folder was made, so that the comparison at the end shows only what the
        // failed save left behind, a temporary file included.
        const QStringList before = QDir(f.settings.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        f.files.saveName = f.settings.filePath(QLatin1String(r.typed));
        f.page.controls().saveImage->click();
        // Exactly one message, and it is checked before it is indexed.
        ASSERT_EQ(f.notes.messages.size(), 1);
        EXPECT_TRUE(f.notes.messages[0].startsWith(QStringLiteral("Cannot save the chart image to ") + f.files.saveName))
            << f.notes.messages[0].toStdString();
        // Part of the reason is the system's own error text, so capitals are ignored.
        EXPECT_TRUE(f.notes.messages[0].contains(QLatin1String(r.reason), Qt::CaseInsensitive))
            << f.notes.messages[0].toStdString();
        EXPECT_EQ(QDir(f.settings.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
}

TEST(ChartKeys, TabReachesEachChartWhichShowsItsFocusAndTheKeysMoveTheView)
{
    MonitorFixture f;
    f.showPage();
    f.form.activateWindow();
    // Key presses and focus need an active window; without one the checks below would mean
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    // Ten minutes of samples, a second apart, to pan about in.
    for (int i = 0; i <= 600; ++i) {
        PollSample s;
        // The samples lie ahead of the clock, at 0 to 600 seconds from now. Moving the clock on by
        // 600 seconds afterwards makes the last of the 601 the current one and the first exactly
        // ten minutes old.
        s.us = f.clock.nowUs() + int64_t(i) * 1'000'000;
        s.words[VelFeed] = uint16_t(1000 + i);
        // Added straight to the history, so no link or drive takes part.
        f.page.history().add(s);
    }
    f.clock.advanceUs(600'000'000);

    TimeChart *speeds = f.page.speedChart();
    TimeChart *power = f.page.powerChart();
    // Down the page: the buttons above the charts, the charts, the buttons below.
    f.page.controls().findDrive->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), speeds);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), power);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.page.controls().chartWindow);
    // Backwards, to leave the focus on the power chart: the next check needs the speed chart
    // without it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), power);

    // The frame: the corner of the focused chart takes the highlight.
    const QColor highlight = speeds->palette().color(QPalette::Highlight);
    // The same pixel is read without and with the focus, so a highlight that was always painted
    // would fail the first check.
    EXPECT_NE(speeds->grab().toImage().pixelColor(1, 1), highlight);
    speeds->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(speeds->grab().toImage().pixelColor(1, 1), highlight);

    struct Step {
        Qt::Key key;
        bool following;
        int64_t spanUs;
        int64_t endMovedUs; // from the edge before the key
    };
    const int64_t ten = SampleHistory::kKeepUs;
    // Each step starts where the one before it ended. Plus shows 8/10 of the span: 10 minutes
    // become 8, then 6.4. An arrow key moves the view by a tenth of the span, here 0.64 minutes,
    // and Left stops it following the clock. Minus undoes one Plus, from 6.4 back to 8 minutes,
    // and Home returns to the present but keeps the span.
    const Step steps[] = {
        {Qt::Key_Minus, true, ten, 0}, // already all ten minutes
        {Qt::Key_Plus, true, ten * 8 / 10, 0},
        {Qt::Key_Plus, true, ten * 64 / 100, 0},
        {Qt::Key_Left, false, ten * 64 / 100, -ten * 64 / 1000},
        {Qt::Key_Left, false, ten * 64 / 100, -ten * 64 / 1000},
        {Qt::Key_Right, false, ten * 64 / 100, ten * 64 / 1000},
        {Qt::Key_Minus, false, ten * 80 / 100, 0}, // about the middle: the end moves by half the change
        {Qt::Key_Home, true, ten * 80 / 100, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(QTest::toString(s.key));
        // Read before the key is sent, because the expected movement is relative to the view as it
        // stands.
        const int64_t endBefore = f.page.shownRange().second;
        const int64_t spanBefore = f.page.spanUs();
        QTest::keyClick(speeds, s.key);
        EXPECT_EQ(f.page.following(), s.following);
        // The tolerance of 2 microseconds allows for rounding when the span is scaled.
        EXPECT_NEAR(double(f.page.spanUs()), double(s.spanUs), 2);
        // Zooming about the middle shares the change between both ends: from 6.4 to 8 minutes the
        // end moves 0.8 later. While the view follows the clock, its end must be the current time
        // whatever the span.
        if (s.key == Qt::Key_Minus && !s.following)
            EXPECT_NEAR(double(f.page.shownRange().second - endBefore), double(f.page.spanUs() - spanBefore) / 2, 2);
        else if (!s.following)
            EXPECT_NEAR(double(f.page.shownRange().second - endBefore), double(s.endMovedUs), 2);
        else
            EXPECT_EQ(f.page.shownRange().second, f.clock.nowUs());
    }
    EXPECT_EQ(QApplication::focusWidget(), speeds); // no key moved the focus
}

} // namespace
