/*
 * Checks that windows are fitted into the usable area of a screen. fitFrame is tested as plain
 * arithmetic on rectangles, which needs no window. fitToScreen is then tested on real dialogs
 * placed against a parent window: it is called before a dialog is shown, and again before a later
 * showing.
 */
#include "screenfit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(FitFrame, IsNoLargerThanTheAreaAndMovedOnlyAsFarAsItMustBe)
{
    struct Row {
        const char *name;
        QRect available;
        QRect wanted;
        QRect fitted;
    };
    const QRect half(0, 0, 960, 600); // 1920x1200 at twice the scale
    // The size is cut first and the position moved after it. For {800, 500, 300, 200} the right
    // edge is at 1100, 140 past 960, and the bottom at 700, 100 past 600, so the frame moves to
    // 660, 400. An area need not start at 0, 0: on the second screen 1800 becomes 1920 and 0
    // becomes 32.
    const Row rows[] = {
        {"fits: left alone", half, {100, 50, 560, 300}, {100, 50, 560, 300}},
        {"too tall: as tall as the area, at its top", half, {200, -20, 560, 620}, {200, 0, 560, 600}},
        {"too wide and too tall: the whole area", half, {-80, -320, 1120, 1240}, {0, 0, 960, 600}},
        {"past the right and the bottom: moved back", half, {800, 500, 300, 200}, {660, 400, 300, 200}},
        {"past the left and the top: moved in", half, {-50, -10, 300, 200}, {0, 0, 300, 200}},
        {"a second screen with a panel at its top", {1920, 32, 1920, 1168}, {1800, 0, 400, 300},
         {1920, 32, 400, 300}},
        {"a panel at the bottom", {0, 0, 960, 560}, {100, 300, 400, 300}, {100, 260, 400, 300}},
        {"no screen known: left alone", QRect(), {-5, -5, 2000, 2000}, {-5, -5, 2000, 2000}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fitFrame(r.available, r.wanted), r.fitted);
    }
}

// Offscreen the screen has no frames: the dialog's geometry is its frame.
TEST(FitToScreen, ATooLargeDialogShrinksItsTableAndAFixedOneKeepsItsSize)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setFixedSize(400, 300);
    window.move(available.topLeft());
    window.show();

    QDialog large(&window);
    auto *table = new QTableWidget(40, 4, &large);
    auto *close = new QPushButton(QStringLiteral("Close"), &large);
    auto *layout = new QVBoxLayout(&large);
    // The stretch of 1 gives the table the spare height, so the table gives way when the dialog
    // shrinks and the button keeps its place.
    layout->addWidget(table, 1);
    layout->addWidget(close);
    large.resize(available.size() + QSize(200, 300));
    fitToScreen(&large, &window);
    large.show();
    EXPECT_TRUE(available.contains(large.frameGeometry())) << large.frameGeometry().width() << "x"
                                                           << large.frameGeometry().height();
    // The dialog could fit while its layout pushed the button out of view, so the button is
    // checked in screen coordinates of its own.
    EXPECT_TRUE(available.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));

    QDialog fixed(&window);
    fixed.setFixedSize(300, 200);
    // Starting 100 pixels from the bottom right corner, a dialog of 300 by 200 sticks out by about
    // 200 to the right and 100 below.
    fixed.move(available.bottomRight() - QPoint(100, 100));
    fitToScreen(&fixed, &window);
    EXPECT_EQ(fixed.size(), QSize(300, 200));
    EXPECT_TRUE(available.contains(fixed.frameGeometry()));

    // Its first showing centres it on the window; it stays where it was
    // left afterwards.
    QDialog small(&window);
    small.resize(200, 100);
    fitToScreen(&small, &window);
    small.show();
    // Centres are whole pixels, so rounding may leave them one apart.
    EXPECT_LE((small.frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 1);
    small.hide();
    small.move(available.topLeft() + QPoint(5, 7));
    // The position left by the user is well off the centre, so centring a second time would show
    // in the check below.
    fitToScreen(&small, &window);
    EXPECT_EQ(small.pos(), available.topLeft() + QPoint(5, 7));
}

} // namespace
