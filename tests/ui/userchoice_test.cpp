// What reaches the drive from the lists and fields: only what the user
// picked or entered, never what moving the focus or a display did.
#include "uifixture.h"

#include "filebytes.h"
#include "modbusframes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

// What the window has read before an action starts. It matters for lists that hold only part of a
// register word: with NotRead the rest of the word isn't known, so such a pick is refused.
// Unlisted gives words whose codes have no entry, which a write must still carry over.
enum class Drive { NotRead, Read, Unlisted };

const char *driveName(Drive d)
{
    return d == Drive::NotRead ? "nothing read" : d == Drive::Read ? "after a read" : "unlisted words read";
}

// The drive: mode 3, Hall Deg_300 with 4 pole pairs, EN high and the last
// speed from Sv; or words that no entry names (mode 130, pole-pair code 3).
struct OnTheBus : WindowFixture {
    explicit OnTheBus(Drive d)
    {
        drive.setReg(InputSelect, d == Drive::Unlisted ? 130 : 3);
        drive.setReg(HallPhasePolePair, d == Drive::Unlisted ? 0x0203 : 0x0204);
        drive.setReg(SignalPolarity, 0x0101);
        form.show();
        // The window has to be active for focus to move really. Otherwise the tests that expect no
        // write when focus leaves could pass without any focus change. It is EXPECT because
        // gtest's ASSERT macros return from the function and can't be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        openLink();
        if (d != Drive::NotRead)
            readDrive();
        // Drops the frames of opening and reading, so what a test finds in the list was sent by
        // its own action.
        comm.written.clear();
    }
    // Somewhere else to put the focus.
    void focusElsewhere() { ui.Edit1->setFocus(Qt::TabFocusReason); }
};

// Works only on an editable list, as it goes through the line edit. Selecting everything first
// makes the typed text replace the old one. The key decides the case: Return enters the text, Tab
// or Backtab just leaves the list.
void typeAndLeave(QComboBox *list, const QString &text, Qt::Key key)
{
    list->setFocus(Qt::TabFocusReason);
    list->lineEdit()->selectAll();
    QTest::keyClicks(list, text);
    QTest::keyClick(list, key);
}

// A delta of -120 is one notch of a wheel turned towards the user, which moves a closed list to
// its next entry.
void wheelDown(QComboBox *list)
{
    const QPoint at = list->rect().center();
    QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
}

// Setting the index on the view only highlights the row. Return then confirms it, so the list
// reports a user's choice, which setCurrentIndex() on the list itself would not do.
void popupChoice(QComboBox *list, int index)
{
    list->showPopup();
    QAbstractItemView *view = list->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

struct ListRow {
    const char *list;
    int pick;           // the entry the pick actions choose
    const char *typed;  // an entry's text, typed
    uint16_t reg;
    uint16_t written;   // what a pick writes after a read of the drive above
    bool sharesWord;    // refused before a read
};

// ComboBox4 has its register to itself; the others change part of a word and must keep the rest.
// From 0x0204, Deg_240 puts 3 in the high byte and keeps the 4 pole pairs: 0x0304. Choosing 10
// pairs keeps the high byte 2: 0x020A. From 0x0101, ComboBox5 clears bit 0 (0x0100), ComboBox6
// sets bit 2 (0x0105) and ComboBox7 sets bit 1 (0x0103).
const ListRow kLists[] = {
    {"ComboBox4", 1, "PWM mode input", 0x8010, 1, false},
    {"ComboBox1", 3, "Deg_240", 0x800F, 0x0304, true},
    {"ComboBox3", 5, "10 pair", 0x800F, 0x020A, true},
    {"ComboBox5", 0, "Active low", 0x801E, 0x0100, true},
    {"ComboBox6", 1, "high Level Positive", 0x801E, 0x0105, true},
    {"ComboBox7", 1, "low Level Brake", 0x801E, 0x0103, true},
};

// The pole pairs of the unlisted drive are code 3: a merge keeps that code.
uint16_t writtenFor(const ListRow &r, Drive d)
{
    // The unlisted drive holds 0x0203. Picking Deg_240 changes the high byte and keeps code 3:
    // 0x0303. Picking 10 pairs replaces that code and keeps the high byte: 0x020A, as on the
    // listed drive. Other registers need no case, since the polarity word is the same on both
    // drives and the input mode is written whole.
    if (d == Drive::Unlisted && r.reg == 0x800F)
        return uint16_t(QLatin1String(r.list) == QLatin1String("ComboBox1") ? 0x0303 : 0x020A);
    return r.written;
}

// Runs nine actions on six lists in three drive states, each of the 162 combinations in a new
// window. An action that picks must leave exactly one write frame with the merged word, or one
// message if the pick is refused; the other actions must leave neither.
TEST(UserChoice, AListWritesOnTheUsersPickOnlyNeverAsTheFocusLeaves)
{
    struct Action {
        const char *name;
        bool picks;
        std::function<void(QComboBox *, const ListRow &, OnTheBus &)> run;
    };
    const Action actions[] = {
        {"focus in and out", false,
         [](QComboBox *l, const ListRow &, OnTheBus &f) {
             l->setFocus(Qt::TabFocusReason);
             QTest::keyClick(l, Qt::Key_Tab);
             f.focusElsewhere();
         }},
        {"entry's text typed, then Tab", false,
         [](QComboBox *l, const ListRow &r, OnTheBus &) { typeAndLeave(l, QString::fromUtf8(r.typed), Qt::Key_Tab); }},
        {"entry's text typed, then Shift+Tab", false,
         [](QComboBox *l, const ListRow &r, OnTheBus &) {
             typeAndLeave(l, QString::fromUtf8(r.typed), Qt::Key_Backtab);
         }},
        {"part of a text typed, then Enter", false,
         [](QComboBox *l, const ListRow &r, OnTheBus &) {
             // The '#' makes a text that no entry has. Without it the list's completion could
             // extend the three letters to a whole entry, and Enter would then be a real pick.
             typeAndLeave(l, QString::fromUtf8(r.typed).left(3) + QStringLiteral("#"), Qt::Key_Return);
         }},
        {"a display sets it", false,
         [](QComboBox *l, const ListRow &r, OnTheBus &f) {
             // Changes the entry from the program, as a display of read values does. Passing the
             // focus through the list afterwards must not turn that into a write.
             selectEntry(l, r.pick);
             l->setFocus(Qt::TabFocusReason);
             f.focusElsewhere();
         }},
        {"entry's text typed, then Enter", true,
         [](QComboBox *l, const ListRow &r, OnTheBus &) {
             typeAndLeave(l, QString::fromUtf8(r.typed), Qt::Key_Return);
         }},
        {"wheel on the closed list", true,
         [](QComboBox *l, const ListRow &r, OnTheBus &) {
             // Starts one entry above the wanted one, so that a single notch down lands on it: for
             // ComboBox1, from 2 to 3.
             selectEntry(l, r.pick - 1 >= 0 ? r.pick - 1 : r.pick);
             if (r.pick == 0) { // nothing above the first entry: wheel up from the second
                 selectEntry(l, 1);
                 const QPoint at = l->rect().center();
                 QWheelEvent up(at, l->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                Qt::NoScrollPhase, false);
                 QApplication::sendEvent(l, &up);
                 return;
             }
             wheelDown(l);
         }},
        {"arrow key on the closed list", true,
         [](QComboBox *l, const ListRow &r, OnTheBus &) {
             // One key press has to end on the wanted entry, so it starts from a neighbour: entry
             // 1 and Up for pick 0, otherwise the entry before it and Down.
             selectEntry(l, r.pick == 0 ? 1 : r.pick - 1);
             l->setFocus(Qt::TabFocusReason);
             QTest::keyClick(l, r.pick == 0 ? Qt::Key_Up : Qt::Key_Down);
         }},
        {"popup choice", true,
         [](QComboBox *l, const ListRow &r, OnTheBus &) {
             l->setFocus(Qt::TabFocusReason);
             popupChoice(l, r.pick);
         }},
    };
    for (const Drive d : {Drive::NotRead, Drive::Read, Drive::Unlisted}) {
        for (const ListRow &r : kLists) {
            for (const Action &a : actions) {
                SCOPED_TRACE(std::string(driveName(d)) + ", " + r.list + ": " + a.name);
                OnTheBus f(d);
                auto *list = f.form.findChild<QComboBox *>(QLatin1String(r.list));
                a.run(list, r, f);
                // Done after the picks too: a list that wrote once on the pick and again as the
                // focus left would give two frames where one is expected.
                f.focusElsewhere();
                std::vector<Frame> expected;
                // A refused pick is expected to send nothing at all, not a word with zeros in the
                // half that wasn't read.
                if (a.picks && !(r.sharesWord && d == Drive::NotRead))
                    expected.push_back(buildWriteSingleFrame(1, r.reg, writtenFor(r, d)));
                EXPECT_EQ(f.comm.written, expected);
                EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('|').toStdString();
                // A refused pick says why once, and the list shows what it showed.
                const bool refused = a.picks && r.sharesWord && d == Drive::NotRead;
                EXPECT_EQ(f.notes.messages.size(), refused ? 1 : 0) << f.notes.messages.join('|').toStdString();
                if (refused) {
                    EXPECT_NE(TForm1::selectedIndex(list), r.pick);
                }
            }
        }
    }
}

// A field writes on Enter only: text typed and left with Tab or Shift+Tab
// stays a text.
TEST(UserChoice, AFieldLeftWithoutEnterWritesNothing)
{
    for (const Drive d : {Drive::NotRead, Drive::Read}) {
        OnTheBus f(d);
        // The fields share one window and the list of written frames isn't cleared between them,
        // so after a stray write the later fields fail as well. The first failure names the field
        // at fault.
        for (QLineEdit *field : {f.ui.Edit7, f.ui.Edit5, f.ui.Edit6, f.ui.Edit2, f.ui.Edit3, f.ui.Edit4, f.ui.Edit8,
                                 f.ui.Edit9, f.ui.Edit10}) {
            for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Backtab}) {
                SCOPED_TRACE(std::string(driveName(d)) + ", " + field->objectName().toStdString());
                field->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(field, QStringLiteral("5"));
                QTest::keyClick(field, leave);
                EXPECT_TRUE(f.comm.written.empty());
            }
        }
    }
}

// Tab and Shift+Tab round the whole page, before and after a read, send
// nothing, whatever the fields and lists hold.
TEST(UserChoice, TabAndShiftTabRoundThePageSendNothing)
{
    for (const Drive d : {Drive::NotRead, Drive::Read, Drive::Unlisted}) {
        SCOPED_TRACE(driveName(d));
        OnTheBus f(d);
        f.ui.Edit1->setFocus(Qt::TabFocusReason);
        // Each key goes to the widget that has the focus at that moment, so the walk carries on
        // from wherever the last Tab led.
        for (int i = 0; i < 120; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (int i = 0; i < 120; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_TRUE(f.comm.written.empty());
        // Needed beside the check of the frames: before a read, a list that tried to write a
        // shared word would be refused and send nothing, but it would leave a message.
        EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
    }
}

// The same round each input-mode dialog: opening it and walking it send
// nothing, before and after a read.
TEST(UserChoice, TabAndShiftTabRoundEachDialogSendNothing)
{
    for (const Drive d : {Drive::NotRead, Drive::Read}) {
        OnTheBus f(d);
        for (int index = 0; index < 5; ++index) {
            SCOPED_TRACE(std::string(driveName(d)) + ", dialog " + std::to_string(index));
            // The input mode chosen here decides which dialog the button opens. It is set from the
            // program, which sends nothing itself.
            selectEntry(f.ui.ComboBox4, index);
            bool walked = false;
            // The dialog is modal, so click() below doesn't return until it is closed. The walk is
            // therefore queued first and runs from the dialog's own event loop.
            QTimer::singleShot(0, &f.form, [&] {
                QWidget *dialog = QApplication::activeModalWidget();
                // A failed ASSERT leaves only this lambda. The flag then stays false, and the
                // check after the click fails as well.
                ASSERT_NE(dialog, nullptr);
                for (int i = 0; i < 30; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                for (int i = 0; i < 30; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                walked = true;
                // Without this the dialog would stay open and the click that opened it would not
                // return.
                dialog->close();
            });
            f.ui.Button2->click();
            EXPECT_TRUE(walked);
            EXPECT_TRUE(f.comm.written.empty());
            EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
        }
    }
}

// With the port closed nothing is sent or staged: said once, and the window
// keeps what it showed.
TEST(UserChoice, WithThePortClosedNothingIsSentAndTheWindowKeepsWhatItShowed)
{
    struct Row {
        const char *name;
        std::function<void(WindowFixture &)> act;
    };
    const Row rows[] = {
        {"Vp entered", [](WindowFixture &f) {
             f.ui.Edit2->setText(QStringLiteral("7"));
             QTest::keyClick(f.ui.Edit2, Qt::Key_Return);
         }},
        {"input mode picked", [](WindowFixture &f) { popupChoice(f.ui.ComboBox4, 2); }},
        {"EN picked", [](WindowFixture &f) { popupChoice(f.ui.ComboBox5, 0); }},
        {"Read Data to PC", [](WindowFixture &f) { f.ui.Button12->click(); }},
        {"Save to EEPROM", [](WindowFixture &f) { f.ui.Button17->click(); }},
        {"Soft Enable", [](WindowFixture &f) { f.ui.Button5->click(); }},
        {"Soft disable", [](WindowFixture &f) { f.ui.Button4->click(); }},
        {"Clear", [](WindowFixture &f) { f.ui.Button3->click(); }},
        {"test command", [](WindowFixture &f) { f.ui.Button1->click(); }},
        {"Load From File", [](WindowFixture &f) { f.ui.Button11->click(); }},
    };
    for (const bool wasOpen : {false, true}) {
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(r.name) + (wasOpen ? ", port closed after a read" : ", port never opened"));
            WindowFixture f;
            // Answers yes to any question, so an action that asks first isn't stopped by the
            // answer and still has to be stopped by the closed port.
            f.notes.answer = true;
            // The file doesn't exist, so a load that tried to read it before looking at the port
            // would report an error, and the errors must stay empty.
            f.files.openName = QStringLiteral("/nonexistent.esp");
            if (wasOpen) {
                f.openLink();
                f.readDrive();
                // The same button closes the port again. The window keeps the values it read, so
                // this case differs from a port that was never opened.
                f.ui.Button13->click();
                f.comm.written.clear();
            }
            const QString title = f.form.windowTitle();
            const QString vi = f.ui.Edit3->text();
            const QString mode = f.ui.ComboBox4->currentText();
            r.act(f);
            EXPECT_TRUE(f.comm.written.empty());
            EXPECT_EQ(f.notes.messages,
                      QStringList{QStringLiteral("Please connect the drive, and connected with the serial port open!")});
            EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('|').toStdString();
            EXPECT_EQ(f.form.windowTitle(), title);
            EXPECT_EQ(f.ui.Edit3->text(), vi);
            // Picking a mode is the one action that works on this list, so its text is compared in
            // the other rows only.
            if (QLatin1String(r.name) != QLatin1String("input mode picked")) {
                EXPECT_EQ(f.ui.ComboBox4->currentText(), mode);
            }
            // Moves the manual clock on by ten seconds without waiting. A request left staged or a
            // retry would have time to complain again, and the count must stay at one.
            f.timer.advance(10000);
            EXPECT_EQ(f.notes.messages.size(), 1);
        }
    }
}

// The address a port was opened with is the one every request goes to: the
// field cannot be changed until the port closes.
TEST(UserChoice, TheAddressIsReadOnlyWhileThePortIsOpen)
{
    WindowFixture f;
    f.openLink();
    EXPECT_TRUE(f.ui.Edit1->isReadOnly());
    EXPECT_TRUE(f.ui.Edit1->toolTip().contains(QLatin1String("Close the port")));
    // The keys are sent to the field all the same; being read-only it ignores them, and the text
    // stays "1".
    QTest::keyClicks(f.ui.Edit1, QStringLiteral("3"));
    EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("1"));
    f.ui.Button13->click();
    EXPECT_FALSE(f.ui.Edit1->isReadOnly());
    f.ui.Edit1->setText(QStringLiteral("3"));
    // The port was closed just above, so the button opens it again, and the link takes the address
    // from the changed field.
    f.openLink();
    EXPECT_EQ(f.link.terminalAddress(), 3);
}

// A copy that holds no drive's values is saved only when the user says so.
TEST(UserChoice, SavingACopyWithNoDrivesValuesAsksFirst)
{
    struct Row {
        const char *name;
        bool read;
        bool answer;
        bool asked;
        bool saved;
    };
    const Row rows[] = {
        {"nothing read, cancelled", false, false, true, false},
        {"nothing read, saved anyway", false, true, true, true},
        {"after a read", true, false, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        WindowFixture f;
        f.notes.answer = r.answer;
        f.files.saveName = f.settings.filePath(QStringLiteral("set.esp"));
        f.openLink();
        if (r.read)
            f.readDrive();
        f.ui.Button15->click();
        EXPECT_EQ(f.notes.questions.size(), r.asked ? 1 : 0);
        if (r.asked) {
            EXPECT_TRUE(f.notes.questions[0].endsWith(QLatin1String("Save it anyway? [Save]")))
                << f.notes.questions[0].toStdString();
        }
        EXPECT_EQ(QFile::exists(f.files.saveName), r.saved);
    }
}

// After the port was opened again at another rate and nothing answered, the
// copy still holds the drive read before: the question says so, naming its
// port, address and time, and the file holds those values, not zeros.
TEST(UserChoice, SavingAfterAReopenSaysWhoseValuesTheFileHolds)
{
    const QString zeros = QStringLiteral("Nothing has been read from a drive or loaded from a file yet, so every "
                                         "setting in the file would be 0. Save it anyway? [Save]");
    // The last %1 stands for the time of the read, which is filled in when the question is
    // compared.
    const QString earlier = QStringLiteral("Nothing has been read since the port was last opened, so the file would "
                                           "not hold the values of the drive the window is connected to now. It "
                                           "would hold the values read from the drive at address 1 on drive at %1. "
                                           "Save it anyway? [Save]");
    struct Row {
        const char *name;
        bool readBefore;
        bool readAfter; // the drive answers after the reopening
        enum { Zeros, Earlier, None } asked;
    };
    const Row rows[] = {
        {"nothing ever read", false, false, Row::Zeros},
        {"read, then reopened with no answer", true, false, Row::Earlier},
        {"read again after the reopening", true, true, Row::None},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        WindowFixture f;
        f.notes.answer = true;
        f.files.saveName = f.settings.filePath(QStringLiteral("set.esp"));
        f.drive.setReg(Vp, 321);
        f.drive.setReg(StopVel, 77);
        f.openLink();
        // The question gives the time of the read to the second. The clock may tick over during
        // the read, so the time is taken before and after it, and either one is accepted.
        const auto timeText = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
        const QString before = timeText();
        if (r.readBefore)
            f.readDrive();
        const QString after = timeText();

        f.ui.Button13->click(); // closed
        const int baud = f.comm.baudRate();
        // Moves to the next rate and wraps from the last entry to the first, so the index changes
        // as long as the list has more than one entry. It is done while the port is closed, and
        // the assertion after the reopening makes sure that the rate really changed.
        f.ui.ComboBox2->setCurrentIndex((f.ui.ComboBox2->currentIndex() + 1) % f.ui.ComboBox2->count());
        f.ui.Button13->click();
        ASSERT_NE(f.comm.baudRate(), baud);
        // The read below is asked for in all the rows. A silent drive leaves it without a reply,
        // which is how a reopening with no answer comes about.
        f.comm.silent = !r.readAfter;
        f.ui.Button12->click();
        f.comm.deliver(1);

        f.ui.Button15->click();
        // The file is written in each of the three cases, because the scripted answer is yes. What
        // differs is whether the user is asked, and with which text.
        switch (r.asked) {
        case Row::Zeros:
            EXPECT_EQ(f.notes.questions, QStringList{zeros});
            break;
        case Row::Earlier:
            ASSERT_EQ(f.notes.questions.size(), 1);
            EXPECT_TRUE(f.notes.questions[0] == earlier.arg(before) || f.notes.questions[0] == earlier.arg(after))
                << f.notes.questions[0].toStdString();
            break;
        case Row::None:
            EXPECT_TRUE(f.notes.questions.isEmpty()) << f.notes.questions.join(QLatin1Char('|')).toStdString();
            break;
        }
        const QByteArray bytes = readAll(f.files.saveName);
        ASSERT_EQ(bytes.size(), 64);
        // Words are stored low byte first: Vp 321 is 0x0141, so its bytes are 0x41 and 0x01, and
        // 0x41 | 0x01 << 8 gives 321 again.
        const auto word = [&](int k) { return uint8_t(bytes[2 * k]) | uint8_t(bytes[2 * k + 1]) << 8; };
        // In the row with no answer after the reopening these are still 321 and 77: opening the
        // port again doesn't clear the copy. Zeros are expected only where nothing was ever read.
        EXPECT_EQ(word(Vp), r.readBefore ? 321 : 0);
        EXPECT_EQ(word(StopVel), r.readBefore ? 77 : 0);
    }
}

} // namespace
