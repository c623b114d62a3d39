/*
 * Checks when the window repaints and when text really reaches its boxes. The Redisplay tests read
 * the drive model twice through WindowFixture: one counts paint events with an event filter to see
 * that equal values cause no repaint, the other disturbs a field or list between two reads and
 * expects the drive's value back. The FrameLogBox tests append lines and see them reach the box as
 * one batch after a wait, or at once on flush or when the window closes. Paints and the timed
 * batch both come from the event loop, so it has to run before the results are checked.
 */
#include "uifixture.h"

#include "framelog.h"

#include <QComboBox>
#include <functional>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    std::map<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints[watched];
        // False lets the event go on to the widget, so counting a paint doesn't prevent it.
        return false;
    }
    int total() const
    {
        int n = 0;
        for (const auto &p : paints)
            n += p.second;
        return n;
    }
};

// Runs the event loop for 48 ms (3 * 16), so that updates already asked for become paint events
// before a count is read.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(3 * 16, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(Redisplay, ASecondReadOfTheSameValuesRepaintsNoFieldListOrLabel)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    f.openLink();
    f.readDrive();
    // The paints of the first read must be over before the filters go in, or they would be counted
    // against the second read.
    settle();
    PaintCounter counter;
    const auto fields = f.form.findChildren<QLineEdit *>();
    const auto lists = f.form.findChildren<QComboBox *>();
    for (QWidget *w : fields)
        w->installEventFilter(&counter);
    for (QWidget *w : lists)
        w->installEventFilter(&counter);
    f.readDrive();
    settle();
    EXPECT_EQ(counter.total(), 0);

    // A value that changes is shown, and only its field repaints.
    f.drive.setReg(Vp, 420);
    f.readDrive();
    settle();
    EXPECT_EQ(f.ui.Edit2->text(), QStringLiteral("420"));
    EXPECT_GT(counter.paints[f.ui.Edit2], 0);
    EXPECT_EQ(counter.total(), counter.paints[f.ui.Edit2]);
}

TEST(Redisplay, AReadOfUnchangedValuesStillPutsThemBackOverWhatWasTypedOrChosen)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    f.drive.setReg(Vp, 300);
    f.drive.setReg(InputSelect, 1);
    f.openLink();
    f.readDrive();
    const QString inputMode = f.ui.ComboBox4->currentText();
    struct Row {
        const char *name;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"typed, not entered", [&] {
             f.ui.Edit2->setFocus();
             f.ui.Edit2->selectAll();
             QTest::keyClicks(f.ui.Edit2, QStringLiteral("77"));
         }},
        {"set by the program", [&] { f.ui.Edit2->setText(QStringLiteral("12")); }},
        {"another entry chosen", [&] { f.ui.ComboBox4->setCurrentIndex(3); }},
        {"a list's text typed", [&] { f.ui.ComboBox4->setEditText(QStringLiteral("x")); }},
    };
    // The rows share one window: the read that ends a row puts back 300 and entry 1, and the next
    // row starts from there.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        r.change();
        f.readDrive(); // the drive's values are as before
        EXPECT_EQ(f.ui.Edit2->text(), QStringLiteral("300"));
        EXPECT_EQ(f.ui.ComboBox4->currentText(), inputMode);
        EXPECT_EQ(f.ui.ComboBox4->currentIndex(), 1);
    }
}

TEST(FrameLogBox, TakesEveryLineInOrderInOneAppendAtMostEvery50Ms)
{
    QPlainTextEdit box;
    int appends = 0;
    // The third argument is the number of characters added, so a change that only removes text
    // isn't counted as an append.
    QObject::connect(box.document(), &QTextDocument::contentsChange, &box,
                     [&](int, int, int added) { appends += added > 0; });
    FrameLog log(&box);
    for (int i = 0; i < 100; ++i)
        log.append(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(box.toPlainText().isEmpty()); // nothing on the way of the requests
    EXPECT_EQ(log.waiting(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.waiting() == 0; }, 1000));
    const QStringList lines = box.toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("line %1").arg(i));
    EXPECT_EQ(appends, 1);

    log.append(QStringLiteral("last"));
    log.flush(); // as the window closes
    EXPECT_TRUE(box.toPlainText().endsWith(QStringLiteral("\nlast")));
}

TEST(FrameLogBox, ClosingTheWindowWritesOutWhatWaits)
{
    WindowFixture f;
    f.openLink();
    f.ui.Edit2->setText(QStringLiteral("5"));
    QTest::keyClick(f.ui.Edit2, Qt::Key_Return);
    // The entered value has been sent, but its log line still waits. Closing the window has to
    // write it out without the batch's delay.
    EXPECT_EQ(f.form.frameLog().waiting(), 1);
    f.form.close();
    EXPECT_TRUE(f.ui.Memo1->toPlainText().endsWith(frameLogLine(f.comm.written[0])));
}

} // namespace
