#include "apperror.h"
#include "boxnotifier.h"
#include "specialfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <functional>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("Bldc-config");

QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Closes the open box as the user does, with its button.
void clickOk(const BoxNotifier &notifier)
{
    QMessageBox *box = notifier.openBox();
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
}

// Runs the event loop until every callback queued before it has run.
void runQueued()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// The boxes closed by the user one after the other, as "kind: text".
QStringList closeAll(const BoxNotifier &notifier)
{
    QStringList seen;
    while (QMessageBox *box = notifier.openBox()) {
        seen.append((box->icon() == QMessageBox::Critical ? QStringLiteral("error: ") : QStringLiteral("message: "))
                    + box->text());
        EXPECT_EQ(visibleBoxes(), QList<QMessageBox *>{box});
        clickOk(notifier);
    }
    return seen;
}

// A box that ran a nested event loop would wait for a click that never
// comes: the watchdog ends such a run.
class BoxNotifierTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        closeAll(notifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(visibleBoxes().isEmpty());
    }
    const Watchdog watchdog{"a box notifier test"};
    BoxNotifier notifier{kTitle};
};

// A question goes on only with its confirm button: "Cancel" is its default
// and Escape's, so a hasty Enter or Escape does nothing.
TEST_F(BoxNotifierTest, AQuestionGoesOnOnlyWithItsConfirmButton)
{
    struct Row {
        const char *name;
        std::function<void(QMessageBox *)> answer;
        bool confirmed;
    };
    const Row rows[] = {
        {"Cancel", [](QMessageBox *b) { b->button(QMessageBox::Cancel)->click(); }, false},
        {"Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, false},
        {"keypad Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier); }, false},
        {"Escape", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"Write", [](QMessageBox *b) {
             for (QAbstractButton *button : b->buttons()) {
                 if (button->text() == QLatin1String("Write"))
                     button->click();
             }
         }, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        int runs = 0;
        notifier.askThen(QStringLiteral("Write 130?"), QStringLiteral("Write"), [&] { ++runs; });
        QMessageBox *box = notifier.openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->buttons().size(), 2);
        EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Cancel));
        r.answer(box);
        runQueued();
        EXPECT_EQ(runs, r.confirmed ? 1 : 0);
        EXPECT_EQ(notifier.openBox(), nullptr);
    }
}

// A stray byte every few milliseconds, each telling the user: the timer goes
// on ticking while the box is open, and a box never opens over another.
TEST_F(BoxNotifierTest, MessagesFromATickingTimerNeverOpenABoxOnTopOfAnother)
{
    QTimer ticks;
    ticks.setInterval(0);
    int count = 0;
    qsizetype mostBoxes = 0;
    QStringList closedAt;
    QEventLoop loop;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        ++count;
        notifier.message(QStringLiteral("crc error"));
        EXPECT_NE(notifier.openBox(), nullptr); // message() returned with its box open
        mostBoxes = std::max(mostBoxes, visibleBoxes().size());
        if (count == 50) {
            closedAt.append(notifier.openBox()->text());
            clickOk(notifier); // the next tick opens it again
            EXPECT_EQ(notifier.openBox(), nullptr);
        }
        if (count == 100)
            loop.quit();
    });
    ticks.start();
    loop.exec();
    EXPECT_EQ(count, 100);
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(closedAt, QStringList{QStringLiteral("crc error")});
    EXPECT_EQ(closeAll(notifier), QStringList{QStringLiteral("message: crc error")});
}

// Each call from its own callback of the event loop, as received bytes and
// timer expiries come: no call runs inside another, and what waits is one
// box per distinct text.
TEST_F(BoxNotifierTest, ABurstOfAThousandStaysOneBoxDeepAndBoundedByItsTexts)
{
    constexpr int kCalls = 1000;
    constexpr int kTexts = 7;
    int depth = 0, deepest = 0, returned = 0, mostWaiting = 0;
    qsizetype mostBoxes = 0;
    for (int i = 0; i < kCalls; ++i) {
        QTimer::singleShot(0, qApp, [&, i] {
            deepest = std::max(deepest, ++depth);
            const QString text = QStringLiteral("text %1").arg(i % kTexts);
            if (i % 3 == 0)
                notifier.error(text, {});
            else
                notifier.message(text);
            --depth;
            ++returned;
            mostBoxes = std::max(mostBoxes, visibleBoxes().size());
            mostWaiting = std::max(mostWaiting, notifier.waiting());
        });
    }
    runQueued();
    EXPECT_EQ(returned, kCalls);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(mostWaiting, 2 * kTexts - 1); // every text as a message and as an error
    QStringList seen = closeAll(notifier);
    EXPECT_EQ(seen.size(), 2 * kTexts);
    EXPECT_EQ(seen.first(), QStringLiteral("error: text 0"));
    EXPECT_EQ(seen.at(1), QStringLiteral("message: text 1"));
    EXPECT_EQ(seen.removeDuplicates(), 0);
}

TEST_F(BoxNotifierTest, IdenticalBoxesAreDroppedOthersWaitTheirTurnInOrder)
{
    struct Post {
        bool error;
        const char *text;
        const char *detail;
    };
    const Post posts[] = {
        {false, "A", ""}, {false, "A", ""},    {true, "A", ""},  {false, "B", ""},
        {true, "A", "why"}, {false, "A", ""}, {true, "A", ""},  {false, "B", ""}, {true, "A", "why"},
    };
    for (const auto &p : posts) {
        if (p.error)
            notifier.error(QString::fromUtf8(p.text), QString::fromUtf8(p.detail));
        else
            notifier.message(QString::fromUtf8(p.text));
    }
    runQueued();
    ASSERT_EQ(visibleBoxes(), QList<QMessageBox *>{notifier.openBox()});
    EXPECT_EQ(notifier.waiting(), 3);

    struct Shown {
        QMessageBox::Icon icon;
        const char *text;
        const char *detail;
    };
    const Shown expected[] = {
        {QMessageBox::NoIcon, "A", ""},
        {QMessageBox::Critical, "A", ""},
        {QMessageBox::NoIcon, "B", ""},
        {QMessageBox::Critical, "A", "why"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.text + std::string(" ") + e.detail);
        QMessageBox *box = notifier.openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->icon(), e.icon);
        EXPECT_EQ(box->windowTitle(), kTitle);
        EXPECT_EQ(box->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(box->informativeText(), QString::fromUtf8(e.detail));
        clickOk(notifier);
    }
    EXPECT_EQ(notifier.openBox(), nullptr);
    // Once closed, the same text is news again.
    notifier.message(QStringLiteral("A"));
    EXPECT_EQ(closeAll(notifier), QStringList{QStringLiteral("message: A")});
}

TEST_F(BoxNotifierTest, AfterCloseRunsWhenItsBoxIsClosedAndItsErrorsAreShown)
{
    QStringList steps;
    notifier.messageThen(QStringLiteral("A"), [&] {
        steps.append(QStringLiteral("a1"));
        notifier.message(QStringLiteral("D")); // after those already waiting
    });
    notifier.message(QStringLiteral("B"));
    notifier.messageThen(QStringLiteral("A"), [&] { steps.append(QStringLiteral("a2")); }); // joins the open A
    notifier.messageThen(QStringLiteral("C"), [&] {
        steps.append(QStringLiteral("c"));
        throw AppError(QStringLiteral("step failed"));
    });
    runQueued();
    EXPECT_TRUE(steps.isEmpty());

    clickOk(notifier);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_EQ(notifier.openBox()->text(), QStringLiteral("B"));
    clickOk(notifier);
    EXPECT_EQ(notifier.openBox()->text(), QStringLiteral("C"));
    EXPECT_EQ(steps.size(), 2);
    clickOk(notifier);
    EXPECT_EQ(steps.size(), 3);
    EXPECT_EQ(closeAll(notifier),
              (QStringList{QStringLiteral("message: D"), QStringLiteral("error: step failed.")}));
}

TEST_F(BoxNotifierTest, ABoxBelongsToTheWindowTheUserWorksIn)
{
    QWidget main;
    main.show();
    notifier.setParentWidget(&main);
    notifier.message(QStringLiteral("over the main window"));
    ASSERT_NE(notifier.openBox(), nullptr);
    EXPECT_EQ(notifier.openBox()->parentWidget(), &main);
    // Modal as an exec() box would be: the window beneath takes no input.
    EXPECT_EQ(notifier.openBox()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), notifier.openBox());
    clickOk(notifier);

    // A modal dialog, shown as the set-point dialogs are.
    QDialog dialog(&main);
    QWidget *parent = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        notifier.message(QStringLiteral("over the dialog"));
        parent = notifier.openBox()->parentWidget();
        clickOk(notifier);
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(parent, &dialog);
}

TEST_F(BoxNotifierTest, ABoxDestroyedWithItsWindowDropsItsStepAndTheNextOneFollows)
{
    auto *window = new QWidget;
    notifier.setParentWidget(window);
    bool ran = false;
    notifier.messageThen(QStringLiteral("A"), [&] { ran = true; });
    notifier.message(QStringLiteral("B"));
    delete window;
    EXPECT_EQ(notifier.openBox(), nullptr);
    runQueued();
    EXPECT_FALSE(ran);
    EXPECT_EQ(closeAll(notifier), QStringList{QStringLiteral("message: B")});
}

TEST_F(BoxNotifierTest, IdleOnceTheLastBoxIsClosed)
{
    int idle = 0;
    notifier.whenIdle([&] { ++idle; });
    EXPECT_EQ(idle, 1); // nothing open: at once
    notifier.message(QStringLiteral("A"));
    notifier.error(QStringLiteral("B."), {});
    notifier.whenIdle([&] { ++idle; });
    clickOk(notifier);
    EXPECT_EQ(idle, 1);
    clickOk(notifier);
    EXPECT_EQ(idle, 2);
    notifier.message(QStringLiteral("C"));
    clickOk(notifier);
    EXPECT_EQ(idle, 2); // once only
}

} // namespace
