/*
 * Checks when the user's progress value moves as line requests end, and what the user is told when
 * one fails. The first test sends real requests over the link fixture and lets Progress watch the
 * queue; the second hands made-up failures straight to Unanswered, which shares that progress and
 * the notes.
 */
#include "../link/linkfixture.h"
#include "failurewords.h"
#include "progress.h"
#include "unanswered.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, OnlyAnAnsweredTransactionOfTheUsersFillsIt)
{
    struct Row {
        const char *name;
        LineRequest request;
        bool answered;
        int after; // from 40
    };
    // The same write as the plain row, differing only in ownProgress, so the flag alone accounts
    // for 40 instead of 100.
    LineRequest own = LineRequest::write(0x8006, 5);
    own.ownProgress = true;
    const Row rows[] = {
        {"a read into the copy", LineRequest::read(0x8000, 32), true, 100},
        {"a write", LineRequest::write(0x8006, 5), true, 100},
        {"several registers written", LineRequest::writeMany(0x8014, {1, 2}), true, 100},
        {"a poll's live values", LineRequest::read(0x8005, 8, LineRequest::Answer::Live), true, 40},
        {"a read kept for its owner", LineRequest::read(0x8000, 13, LineRequest::Answer::Keep), true, 40},
        {"an owner that counts its own", own, true, 40},
        {"a read nobody answered", LineRequest::read(0x8000, 32), false, 40},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        Progress progress(f.link.queue());
        // A start of 40 is neither empty nor full, so filling, resetting and leaving alone can be
        // told apart.
        progress.set(40);
        f.comm.silent = !r.answered;
        f.send(r.request);
        f.answer();
        // Lets the silent row's request run out of time, so that both kinds of row have ended
        // before the checks.
        f.timer.advance(1000);
        ASSERT_EQ(f.ends.size(), 1u);
        EXPECT_EQ(f.ends[0].answered, r.answered);
        EXPECT_EQ(progress.value(), r.after);
    }
}

TEST(Unanswered, SaysWhatEndedItOnceAndEndsTheProgressButLeavesThePortsLossToItsOwnMessage)
{
    using Kind = DriveLink::Failure::Kind;
    struct Row {
        const char *name;
        bool write;
        DriveLink::Failure failure;
        QString says; // empty: nothing
        int after;    // the progress, from 40
    };
    const Row rows[] = {
        {"silence", false, {Kind::NoAnswer, 0}, QStringLiteral("overtime"), 0},
        {"a refusal", false, {Kind::Refused, 3},
         QStringLiteral("The drive refused the write of 5 to register 0x8006 (illegal data value)."), 0},
        {"the port lost", false, {Kind::PortLost, 0}, {}, 0},
        {"a write unacknowledged", true, {Kind::NoAnswer, 0}, QStringLiteral("overtime"), 0},
        {"a write through an adapter that echoes", true, {Kind::Echoed, 0}, echoOffText(), 0},
        {"a write cut short by the port", true, {Kind::PortLost, 0}, {}, 40},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LinkFixture f;
        Progress progress(f.link.queue());
        progress.set(40);
        Unanswered unanswered(progress, f.notes);
        LineEnd end;
        end.failure = r.failure;
        // The refusal text quotes this value and register. It is a write even in the rows that go
        // through tell.
        end.request = {kWriteSingleRegister, 0x8006, 5};
        // The two calls differ on a lost port: tell resets the progress to 0, tellWrite leaves it
        // at 40.
        r.write ? unanswered.tellWrite(end) : unanswered.tell(end);
        // Comparing the whole list catches a message given twice as well as a missing one.
        EXPECT_EQ(f.notes.messages, r.says.isEmpty() ? QStringList() : QStringList{r.says});
        EXPECT_EQ(progress.value(), r.after);
    }
}

} // namespace
