// A field whose text is not what the drive holds says so until the next
// display: refused entries and choices, and values the drive holds at
// another step than typed.
#include "entrymarks.h"
#include "uifixture.h"

#include <QTest>

namespace {

// A window on a drive with known values: Vp at 350 and a current limit of 1000, which is shown as
// 10.00 A. The registers are set before the read, so the copy and the fields start from them.
struct MarkWindow : WindowFixture {
    MarkWindow()
    {
        drive.setVariant(1); // 20 A
        drive.setReg(Vp, 350);
        drive.setReg(CurrentLimit, 1000);
        openLink();
        readDrive();
    }
    void enter(QLineEdit *edit, const QString &text)
    {
        // Types key by key as a user does, so the field's validator takes part, and Return submits
        // the entry. An empty text submits the cleared field.
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

// Whatever stops the entry, the outcome is the same: no frame, the typed text kept, and a note
// with the value last read. 70000 is beyond the 65535 a 16-bit register can hold, and 97 A is
// beyond the 20 A ceiling.
TEST(EntryMarks, ARefusedEntryKeepsItsTextAndSaysWhatTheDriveHolds)
{
    struct Row {
        const char *name;
        const char *field;
        const char *text;
        const char *note;
        // The default lets the rows that keep the port open leave this out.
        bool portClosed = false;
    };
    const Row rows[] = {
        {"outside the register", "Edit2", "70000", "Not written: the drive holds 350."},
        {"above the ceiling", "Edit5", "97", "Not written: the drive holds 10.00 A."},
        {"no number", "Edit2", "", "Not written: the drive holds 350."},
        {"port closed", "Edit2", "400", "Not written: the drive holds 350.", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        MarkWindow w;
        if (r.portClosed)
            w.ui.Button13->click();
        // Cleared after the setup and the possible closing of the port, so that only frames caused
        // by the entry count.
        w.comm.written.clear();
        auto *edit = w.form.findChild<QLineEdit *>(QLatin1String(r.field));
        w.enter(edit, QString::fromUtf8(r.text));
        EXPECT_TRUE(w.comm.written.empty());
        EXPECT_EQ(edit->text(), QString::fromUtf8(r.text)); // to be corrected
        EXPECT_EQ(EntryMarks::note(edit), QString::fromUtf8(r.note));
        EXPECT_EQ(edit->toolTip(), QString::fromUtf8(r.note));
    }
}

TEST(EntryMarks, AboveTheCeilingTheDrivesWordsAreShownAndNothingIsWritten)
{
    MarkWindow w;
    w.comm.written.clear();
    w.enter(w.ui.Edit5, QStringLiteral("97"));
    ASSERT_EQ(w.notes.messages.size(), 1);
    EXPECT_EQ(w.notes.messages.front(),
              QStringLiteral("Max portect current 20A\nCurrent limit must be 0 to 20.00 A."));
    EXPECT_TRUE(w.comm.written.empty());
    // The register still holds the fixture's 1000, that is 10.00 A.
    EXPECT_EQ(w.drive.reg(CurrentLimit), 1000);
}

// Speed is held in steps of 0.6 RPM: 1000 RPM is 1666.67 steps, goes out as 1667 and so means
// 1000.2 RPM, while 1500 RPM is exactly 2500 steps and gets no note. Likewise 9.7 A is exactly 970
// hundredths.
TEST(EntryMarks, AValueTheDriveHoldsAtAnotherStepIsMarkedOnceAcknowledged)
{
    struct Row {
        const char *field;
        const char *text;
        const char *note; // empty: held as typed
    };
    const Row rows[] = {
        {"Edit8", "2.55", "Written as 2.6 s."},
        {"Edit6", "15", "Written as 14 ms."},
        {"Edit4", "1000", "Written as 1000.2 RPM."},
        {"Edit4", "1500", ""},
        {"Edit5", "9.7", ""},
        {"Edit2", "360", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.field) + " " + r.text);
        MarkWindow w;
        auto *edit = w.form.findChild<QLineEdit *>(QLatin1String(r.field));
        w.enter(edit, QString::fromUtf8(r.text));
        EXPECT_TRUE(EntryMarks::note(edit).isEmpty()); // not before the drive answers
        w.comm.deliver();
        EXPECT_EQ(EntryMarks::note(edit), QString::fromUtf8(r.note));
    }
}

// Sets both kinds of mark, a refusal on Edit2 and a changed value on Edit6, and expects one read
// to remove both.
TEST(EntryMarks, TheNextDisplayTakesEveryMarkAway)
{
    MarkWindow w;
    w.enter(w.ui.Edit2, QStringLiteral("70000"));
    w.enter(w.ui.Edit6, QStringLiteral("15"));
    // One reply is enough: the refused 70000 sent nothing, so only the frame from Edit6 is
    // waiting.
    w.comm.deliver();
    // Without these two checks the test would also pass if no mark had ever been set.
    ASSERT_FALSE(EntryMarks::note(w.ui.Edit2).isEmpty());
    ASSERT_FALSE(EntryMarks::note(w.ui.Edit6).isEmpty());
    w.readDrive();
    // The refused text gives way to the drive's unchanged 350, and the typed 15 to the 14 it
    // really holds.
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("350"));
    EXPECT_EQ(w.ui.Edit6->text(), QStringLiteral("14"));
    for (QWidget *field : {static_cast<QWidget *>(w.ui.Edit2), static_cast<QWidget *>(w.ui.Edit6)}) {
        EXPECT_TRUE(EntryMarks::note(field).isEmpty());
        EXPECT_TRUE(field->toolTip().isEmpty());
    }
}

TEST(EntryMarks, ARefusedChoiceShowsTheCopysEntryAgainAndIsMarked)
{
    MarkWindow w;
    const int shown = w.ui.ComboBox4->currentIndex();
    w.ui.Button13->click(); // closed: the choice cannot go out
    w.comm.written.clear();
    w.ui.ComboBox4->setFocus();
    // A key press makes the combo box emit activated, as a user's choice does; setCurrentIndex
    // would not.
    QTest::keyClick(w.ui.ComboBox4, Qt::Key_Down);
    EXPECT_TRUE(w.comm.written.empty());
    // The key moved the selection, so finding the old index here means it was put back.
    EXPECT_EQ(w.ui.ComboBox4->currentIndex(), shown);
    EXPECT_TRUE(EntryMarks::note(w.ui.ComboBox4).startsWith(QStringLiteral("Not written: the drive holds ")))
        << EntryMarks::note(w.ui.ComboBox4).toStdString();
}

} // namespace
