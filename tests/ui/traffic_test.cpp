/*
 * Feeds the "Traffic" page made-up frame records and checks the text, counts and files that come
 * out. TrafficFixture adds the page to the main window and hands records with chosen times
 * straight to the link's traffic hooks, so timing doesn't depend on a real clock. Records wait in
 * the page's log until takeBatch() moves them to the view, so tests call it before they look,
 * while the pause and save buttons take the waiting batch themselves. Times are shown in
 * milliseconds from the first record, and clearing starts them again.
 */
#include "uifixture.h"

#include "smalldisk.h"
#include "trafficpage.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTabWidget>
#include <QTest>

namespace {

// The window with its "Traffic" page, as the program puts it together;
// a hook installed before the page's keeps getting every record.
struct TrafficFixture : WindowFixture {
    // The page's own scripted file names, apart from those the main window's save and load use.
    ScriptedFiles logFiles;
    std::vector<TrafficRecord> seenBefore;
    // Belongs to the derived part, so it is destroyed before the form in the base. A widget
    // deleted first leaves its parent, and the form doesn't delete it a second time.
    std::unique_ptr<TrafficPage> page;

    TrafficFixture()
    {
        // Registered before the page exists, so the tests can see that the page's hook is added
        // beside this one and doesn't replace it.
        link.traffic().watch(this, [this](const TrafficRecord &r) { seenBefore.push_back(r); });
        page = std::make_unique<TrafficPage>(context, logFiles);
        page->addTo(form);
    }
    // The link is in the base and outlives seenBefore. The callback that fills it has to go before
    // this part is destroyed.
    ~TrafficFixture() { link.traffic().unwatch(this); }
    // As the link hands a frame over.
    void frame(int64_t us, TrafficRecord::Direction direction, std::vector<uint8_t> bytes,
               TrafficRecord::Mark mark = TrafficRecord::Mark::None)
    {
        link.traffic().tell(TrafficRecord{us, direction, std::move(bytes), mark});
    }
    // A short frame whose last byte, n, tells the records apart in the shown text.
    void sent(int64_t us, uint8_t n = 0) { frame(us, TrafficRecord::Direction::Sent, {0x01, 0x03, n}); }
    QString shown() const { return page->controls().view->toPlainText(); }
    QString status() const { return page->controls().status->text(); }
};

const auto TX = TrafficRecord::Direction::Sent;
const auto RX = TrafficRecord::Direction::Received;

TEST(TrafficPage, IsATabAfterTheOthersAndShowsEachFrameOnlyWhenTheBatchIsTaken)
{
    TrafficFixture f;
    EXPECT_EQ(f.ui.PageControl1->tabText(f.ui.PageControl1->count() - 1), QStringLiteral("Traffic"));

    using M = TrafficRecord::Mark;
    f.frame(5'000'000, TX, {0x01, 0x03, 0x80, 0x00, 0x00, 0x20, 0x6C, 0x12});
    // Times are in microseconds and count from the first record: 5,012,345 - 5,000,000 is 12,345
    // us, shown as 12.345 ms.
    f.frame(5'012'345, RX, {0x01, 0x83, 0x02, 0xC0, 0xF1}, M::Exception);
    f.frame(6'500'001, RX, {0xFF, 0x00}, M::Noise);
    // Nothing is laid out on the way from the reply to the next request.
    EXPECT_EQ(f.shown(), QString());
    EXPECT_EQ(f.seenBefore.size(), 3u);
    f.page->takeBatch();
    EXPECT_EQ(f.shown(), QStringLiteral("     0.000 ms  TX  01 03 80 00 00 20 6C 12\n"
                                        "    12.345 ms  RX  01 83 02 C0 F1  [exception]\n"
                                        "  1500.001 ms  RX  FF 00  [noise]"));
    EXPECT_EQ(f.status(), QStringLiteral("3 frames"));
}

TEST(TrafficPage, TheViewFollowsTheStartOfTheNewestLine)
{
    // The view scrolls to its cursor when shown: at the end of a long frame
    // it would hide every line's time and direction.
    TrafficFixture f;
    f.sent(0);
    f.frame(1000, TrafficRecord::Direction::Received, std::vector<uint8_t>(69, 0xAB));
    f.page->takeBatch();
    const QTextCursor cursor = f.page->controls().view->textCursor();
    EXPECT_EQ(cursor.positionInBlock(), 0);
    // Blocks count from 0, so 1 is the second and newest line.
    EXPECT_EQ(cursor.blockNumber(), 1);
}

TEST(TrafficPage, EveryMarkIsNamedInWords)
{
    using M = TrafficRecord::Mark;
    const std::pair<M, const char *> rows[] = {
        {M::None, ""},
        {M::Echo, "  [echo]"},
        {M::Collision, "  [collision]"},
        {M::Late, "  [late]"},
        {M::Stale, "  [stale]"},
        {M::OtherAddress, "  [other address]"},
        {M::Damaged, "  [damaged (CRC)]"},
        {M::Exception, "  [exception]"},
        {M::Noise, "  [noise]"},
    };
    // The records differ in their mark alone, so each line must be the same text followed by that
    // mark's words.
    TrafficFixture f;
    for (const auto &[mark, word] : rows)
        f.frame(0, RX, {0xAB}, mark);
    f.page->takeBatch();
    const QStringList lines = f.shown().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].second);
        EXPECT_EQ(lines.at(int(i)), QStringLiteral("     0.000 ms  RX  AB") + QLatin1String(rows[i].second));
    }
}

TEST(TrafficPage, KeepsOnlyTheNewestFramesHoweverLongTheBatchWaits)
{
    TrafficFixture f;
    const int over = 123;
    // With 123 records more than the page keeps, records 0 to 122 must go and record 123 becomes
    // the oldest line.
    const int total = TrafficLog::kMaxLines + over;
    // Queued without a batch taken (a box open, say), then taken in two.
    for (int i = 0; i < total / 2; ++i)
        f.sent(int64_t(i) * 1000, uint8_t(i));
    f.page->takeBatch();
    for (int i = total / 2; i < total; ++i)
        f.sent(int64_t(i) * 1000, uint8_t(i));
    f.page->takeBatch();
    EXPECT_EQ(f.page->controls().view->blockCount(), TrafficLog::kMaxLines);
    EXPECT_EQ(int(f.page->log().lines().size()), TrafficLog::kMaxLines);
    // Records are 1 ms apart, so record 123 is at 123.000 ms, and its last byte is 123, hex 7B.
    // The time still counts from record 0, although that line has been dropped.
    EXPECT_EQ(f.page->log().lines().front(), QStringLiteral("   123.000 ms  TX  01 03 7B")); // record 123

    // A queue that is never taken holds no more than the page would keep.
    for (int i = 0; i < 3 * TrafficLog::kMaxLines; ++i)
        f.sent(0);
    EXPECT_EQ(f.page->log().take().size(), TrafficLog::kMaxLines);
}

TEST(TrafficPage, PauseCountsAndDropsAndClearStartsTheClockAgain)
{
    TrafficFixture f;
    QPushButton *pause = f.page->controls().pause;
    f.sent(1'000'000, 1); // queued before the pause: shown
    pause->click();
    EXPECT_TRUE(pause->isChecked());
    // No takeBatch() was called: the click on pause itself brought the waiting record into the
    // view.
    EXPECT_EQ(f.shown(), QStringLiteral("     0.000 ms  TX  01 03 01"));
    f.sent(1'100'000, 2);
    f.sent(1'200'000, 3);
    f.page->takeBatch();
    EXPECT_EQ(f.shown(), QStringLiteral("     0.000 ms  TX  01 03 01"));
    EXPECT_EQ(f.status(), QStringLiteral("1 frames; paused, 2 dropped"));
    EXPECT_EQ(f.seenBefore.size(), 3u); // the hook before the page's gets them all the same

    pause->click();
    f.sent(1'300'000, 4);
    f.page->takeBatch();
    // Pausing doesn't restart the clock: 1,300,000 - 1,000,000 us is 300.000 ms, counted from the
    // first record. The two dropped records don't come back.
    EXPECT_EQ(f.shown(), QStringLiteral("     0.000 ms  TX  01 03 01\n   300.000 ms  TX  01 03 04"));

    f.page->controls().clear->click();
    EXPECT_EQ(f.shown(), QString());
    EXPECT_EQ(f.status(), QStringLiteral("0 frames"));
    // The first record after a clear is the new zero, so 9 s is shown as 0.000 ms.
    f.sent(9'000'000, 5);
    f.page->takeBatch();
    EXPECT_EQ(f.shown(), QStringLiteral("     0.000 ms  TX  01 03 05"));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives a text of its own, so it isn't taken for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST(TrafficPage, SaveLogWritesTheWholeLogOrLeavesTheOldFileAndSaysWhy)
{
    TrafficFixture f;
    f.sent(0, 1);
    f.frame(2500, RX, {0x01, 0x03, 0x01}, TrafficRecord::Mark::Echo);
    // Not yet in the view: saving takes the batch first.
    f.logFiles.saveName = f.settings.filePath(QStringLiteral("traffic.txt"));
    f.page->controls().save->click();
    EXPECT_EQ(contents(f.logFiles.saveName), QByteArray("     0.000 ms  TX  01 03 01\n"
                                                        "     2.500 ms  RX  01 03 01  [echo]\n"));
    EXPECT_TRUE(f.notes.messages.isEmpty());

    // Cancelled: nothing written, nothing said.
    f.logFiles.saveName.clear();
    f.page->controls().save->click();
    EXPECT_TRUE(f.notes.messages.isEmpty());

    const QString nowhere = f.settings.filePath(QStringLiteral("no/such/folder/traffic.txt"));
    f.logFiles.saveName = nowhere;
    f.page->controls().save->click();
    EXPECT_EQ(f.notes.messages,
              QStringList{QStringLiteral("Cannot save the traffic log to %1: No such file or directory.").arg(nowhere)});
    EXPECT_FALSE(QFile::exists(nowhere));

    SmallDisk disk;
    // The steps below need a small volume of their own to fill up. Where it can't be mounted the
    // test is skipped here, after the checks above have run.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    f.notes.messages.clear();
    f.logFiles.saveName = disk.filePath(QStringLiteral("traffic.txt"));
    // This save succeeds while there is room, and makes the old file that the failing save must
    // leave alone.
    f.page->controls().save->click();
    const QByteArray old = contents(f.logFiles.saveName);
    ASSERT_TRUE(disk.fill());
    // New records make the log differ from the saved file, so even a partly written replacement
    // would show in the comparison.
    for (int i = 0; i < 2000; ++i)
        f.sent(10'000 + i, uint8_t(i));
    f.page->controls().save->click();
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("Cannot save the traffic log to %1: No space left on device.")
                                                .arg(f.logFiles.saveName)});
    EXPECT_EQ(contents(f.logFiles.saveName), old);
    // The failed save must not leave a temporary or partial file beside the old one.
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("traffic.txt")});
}

TEST(TrafficPage, TheKeyboardReachesEveryControl)
{
    TrafficFixture f;
    f.form.show();
    f.ui.PageControl1->setCurrentWidget(f.page.get());
    // Qt reports a focus widget only while one of the program's windows is active, and the keys
    // below are sent to that widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    const TrafficPage::Controls &c = f.page->controls();
    c.pause->setFocus(Qt::TabFocusReason);
    const QWidget *order[] = {c.clear, c.save, c.view};
    for (const QWidget *next : order) {
        // Each Tab goes to whatever has the focus now, so one wrong step also shows in those after
        // it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    f.sent(0, 7);
    f.page->takeBatch();
    c.clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c.clear, Qt::Key_Return);
    EXPECT_EQ(f.shown(), QString());
    c.pause->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c.pause, Qt::Key_Space);
    EXPECT_TRUE(f.page->log().paused());
}

} // namespace
