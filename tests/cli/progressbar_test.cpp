#include "progressbar.h"

#include <gtest/gtest.h>

TEST(TerminalProgress, TheBarSaysWhichDriveAndHowFar)
{
    EXPECT_EQ(TerminalProgress::barText(QStringLiteral("address 3:"), 12, 24),
              QStringLiteral("address 3: [###############...............] 12/24"));
    EXPECT_EQ(TerminalProgress::barText(QStringLiteral("x"), 0, 24), QStringLiteral("x [") + QString(30, '.') + "] 0/24");
    EXPECT_EQ(TerminalProgress::barText(QStringLiteral("x"), 0, 0), QStringLiteral("x [") + QString(30, '#') + "] 0/0");
}

// Lines printed while the bar is up go above it: the bar is wiped from its
// line first and drawn again below them, never left in front of a line.
TEST(TerminalProgress, LinesGoAboveTheBar)
{
    QString err;
    QString out;
    QTextStream errStream(&err);
    QTextStream outStream(&out);
    TerminalProgress shown(errStream, true);
    shown.printAbove(outStream, QStringLiteral("before\n"));
    EXPECT_EQ(err, QString()); // no bar yet: nothing to wipe
    shown.show(QStringLiteral("a:"), 1, 2);
    const QString bar = TerminalProgress::barText(QStringLiteral("a:"), 1, 2);
    EXPECT_EQ(err, "\r" + bar + "\033[K");
    err.clear();
    shown.printAbove(outStream, QStringLiteral("line\n"));
    EXPECT_EQ(out, QStringLiteral("before\nline\n"));
    EXPECT_EQ(err, "\r\033[K\r" + bar);
    err.clear();
    shown.clear();
    EXPECT_EQ(err, QStringLiteral("\r\033[K"));
    err.clear();
    shown.clear(); // already gone
    EXPECT_EQ(err, QString());

    // Standard error not a terminal: the lines only.
    TerminalProgress hidden(errStream, false);
    hidden.show(QStringLiteral("a:"), 1, 2);
    hidden.printAbove(outStream, QStringLiteral("more\n"));
    hidden.clear();
    EXPECT_EQ(err, QString());
    EXPECT_EQ(out, QStringLiteral("before\nline\nmore\n"));
}
