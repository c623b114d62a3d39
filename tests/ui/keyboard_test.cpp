/*
 * Sends synthesized key, mouse, clipboard and drop events to the main window, its dialogs and its
 * Monitor and Bus pages, then checks where the focus went and which frames were written. A test
 * builds a window fixture, or a small dialog of its own, and waits until it is active before it
 * sends keys, because a widget has the keyboard only in an active window. Modal setpoint dialogs
 * are worked from a callback queued before they open; the other dialogs are worked directly from
 * the test. Replies are handed over by explicit calls, so the frames written can be counted just
 * before and after a key. The fixtures build on one another: the plain window, then the Monitor
 * page with a differing file, then the Bus page with helpers that bring each dialog to a known
 * state.
 */
#include "layoutrows.h"
#include "uifixture.h"

#include "buspage.h"
#include "comparedialog.h"
#include "finddrivedialog.h"
#include "keyboard.h"
#include "linesettingsdialog.h"
#include "modbusframes.h"
#include "monitorpage.h"
#include "paramfile.h"
#include "parametertable.h"
#include "pollscheduler.h"
#include "steptestdialog.h"
#include "units.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// The designed name of the control a widget belongs to: the tab bar is the
// page control's, a list's text field the list's.
QString controlName(const QWidget *w)
{
    // Starts at the widget itself and climbs until it meets a name that Qt did not give. Qt calls
    // the tab bar inside a QTabWidget qt_tabwidget_tabbar, for instance, so the walk passes it and
    // ends at the page control.
    for (; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return name;
    }
    // A null widget, which focusWidget() returns when nothing has the focus, skips the loop and
    // ends here, so a comparison fails with a readable text.
    return QStringLiteral("(no control)");
}

TEST(Keyboard, TabAndShiftTabWalkTheDesignedOrderThroughTheHiddenControls)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    const QStringList order = designedTabOrder();
    // If these two dropped out of the designed order, the walk below could still match the list
    // without ever passing through them, so their presence is asserted first.
    ASSERT_TRUE(order.contains(QStringLiteral("Memo1")));
    ASSERT_TRUE(order.contains(QStringLiteral("Button1")));
    // The walk needs a known start: the designed order has to begin with the tab bar's control, as
    // both expected lists below are built on that.
    f.ui.PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(controlName(QApplication::focusWidget()), order.first());

    // Once round the page and back to the tab bar, each way.
    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(controlName(QApplication::focusWidget()));
    }
    // For an order A, B, C the walk starts on A and three Tabs reach B, C, A: the list without its
    // first entry, followed by that entry.
    EXPECT_EQ(forward, order.mid(1) << order.first());
    QStringList backward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.append(controlName(QApplication::focusWidget()));
    }
    // Going back from A in an order A, B, C reaches C, B, A. The starting control comes last, so
    // here the plain reversal fits without moving an entry.
    QStringList reversed(order.rbegin(), order.rend());
    EXPECT_EQ(backward, reversed);
    EXPECT_EQ(f.ui.Memo1->toPlainText(), QStringLiteral("Memo1")); // no Tab typed into the log
}

TEST(Keyboard, EnterClicksTheFocusedButtonAndCommitsTheFocusedField)
{
    struct Row {
        const char *name;
        const char *control;
        const char *text; // typed into a field first
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Compared with the whole list of frames written, so a second field written along with the
        // first fails the row just as a missing frame does. An empty list means that nothing may
        // be written.
        std::vector<Frame> sent;
    };
    const Frame testCommand = buildWriteSingleFrame(1, 0x8010, 130);
    // The field rows also fix the scaling: 2.5 typed into Edit5 goes out as 250, in hundredths,
    // while 5 typed into Edit2 goes out as 5.
    const Row rows[] = {
        {"Return on the hidden test command", "Button1", nullptr, Qt::Key_Return, Qt::NoModifier, {testCommand}},
        {"keypad Enter on Read Data to PC", "Button12", nullptr, Qt::Key_Enter, Qt::KeypadModifier,
         {buildReadFrame(1, 0x8000, 32)}},
        {"Space, as before", "Button1", nullptr, Qt::Key_Space, Qt::NoModifier, {testCommand}},
        {"Ctrl+Return is no click", "Button1", nullptr, Qt::Key_Return, Qt::ControlModifier, {}},
        {"Return in Vp writes Vp alone", "Edit2", "5", Qt::Key_Return, Qt::NoModifier,
         {buildWriteSingleFrame(1, 0x8006, 5)}},
        {"Enter in Current limit writes it alone", "Edit5", "2.5", Qt::Key_Enter, Qt::KeypadModifier,
         {buildWriteSingleFrame(1, 0x8002, 250)}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new window for each row, so that the list of written frames, the field texts and the
        // focus carry nothing over from the row before.
        WindowFixture f;
        f.notes.answer = true; // the test command's question, confirmed
        f.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
        f.openLink();
        auto *control = f.form.findChild<QWidget *>(QLatin1String(r.control));
        control->setFocus(Qt::TabFocusReason);
        if (r.text)
            QTest::keyClicks(control, QString::fromUtf8(r.text));
        // Sent to whatever has the focus rather than to control itself, so the row also depends on
        // control having accepted the focus.
        QTest::keyClick(QApplication::focusWidget(), r.key, r.modifiers);
        EXPECT_EQ(f.comm.written, r.sent);
        EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
    }
}

// Chooses entry index of "Input Select:", clicks "config" and runs
// inside() while the dialog is open; closes it if inside() did not.
void whileOpen(WindowFixture &f, int index, const std::function<void(QWidget *)> &inside)
{
    selectEntry(f.ui.ComboBox4, index);
    // Has to be queued before the click, which does not return until the dialog is closed. The
    // zero timer then fires in the dialog's own event loop. The lambda may refer to inside by
    // reference because this function is still waiting in click() while it runs.
    QTimer::singleShot(0, &f.form, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        inside(dialog);
        dialog->close();
    });
    f.ui.Button2->click();
}

TEST(DialogKeyboard, EachDialogOpensOnTheFirstControlOfItsTabOrderEveryTime)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.openLink();
    ParameterImage &image = f.session.image();
    // A speed word counts 5/3 per RPM: 3000 RPM gives 5000, 600 RPM gives 1000, and 1000 RPM gives
    // 1666.67, rounded to 1667.
    image.setWord(MaxInputSpeed, 5000); // 3000 RPM
    image.setWord(InternalSpeed, 1667); // 1000 RPM
    image.setWord(Speed0, 1000);        // 600 RPM
    image.markFromDrive(0, kImageWords); // as a read leaves it
    struct Row {
        const char *name;
        int index;
        SetpointDialog *dialog;
        const char *first;
        // Nothing is typed before Return, so the frame carries the value the dialog opened with,
        // which is the word put into the image above.
        Frame returnThere; // Return on the first control
    };
    const Row rows[] = {
        {"Analog Input: OK first", 0, &f.form2, "Button1", buildWriteSingleFrame(1, 0x800D, 5000)},
        {"PWM Input", 1, &f.form3, "Edit1", buildWriteSingleFrame(1, 0x800D, 5000)},
        {"internal Setting", 2, &f.form4, "Edit1", buildWriteSingleFrame(1, 0x800E, 1667)},
        {"X1,X2,X3 Sel mode1", 3, &f.form5, "Edit1", buildWriteSingleFrame(1, 0x8014, 1000)},
        {"X1,X2,X3 Sel mode2", 4, &f.form6, "Edit1", buildWriteSingleFrame(1, 0x8014, 1000)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // It is the same dialog object both times, so a focus left over from the first opening
        // could show only in the second.
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening);
            QString focused;
            bool exitClosed = false;
            f.comm.written.clear();
            whileOpen(f, r.index, [&](QWidget *dialog) {
                EXPECT_EQ(dialog, r.dialog);
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                focused = controlName(QApplication::focusWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // Leave the focus elsewhere: the next opening starts afresh.
                r.dialog->controls().exit->setFocus(Qt::TabFocusReason);
                QTest::keyClick(r.dialog->controls().exit, Qt::Key_Return);
                // Taken here because whileOpen closes the dialog as soon as this lambda returns; a
                // check made after that could not tell whether the exit button had worked.
                exitClosed = !dialog->isVisible();
            });
            EXPECT_EQ(focused, QLatin1String(r.first));
            // Exactly one frame for two Returns: the first, on the control that had the focus at
            // opening, writes, and the second, on the exit button, must add nothing.
            EXPECT_EQ(f.comm.written, std::vector<Frame>{r.returnThere});
            EXPECT_TRUE(exitClosed);
            // Hands over the reply to the write, so that the next opening does not start with an
            // exchange still under way.
            f.comm.deliver();
        }
    }
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
}

// The window manager's activation, and the application's that follows it
// (which qWaitForWindowActive does not wait for): only then does a widget
// given the focus have the keyboard.
bool becomesActive(QWidget *window)
{
    // Processes events until both conditions hold and gives false when they do not within
    // qWaitFor's default time, so callers should check the result before they send keys.
    return QTest::qWaitFor([window] { return window->isActiveWindow() && QApplication::activeWindow() == window; });
}

// Ctrl with a letter as an X11 keyboard sends it: the letter's control
// character as its text.
void ctrlKey(QWidget *w, Qt::Key letter)
{
    // Counts the letters from 1: Key_A gives 1, Key_C 3, Key_V 22 and Key_Z 26, which are their
    // control characters. This holds for A to Z only. A key filter that looks at the text of an
    // event therefore meets an unprintable character here, not an empty string.
    const QString text(QChar(char16_t(letter - Qt::Key_A + 1)));
    QTest::sendKeyEvent(QTest::Click, w, letter, text, Qt::ControlModifier);
}

void pasteFromContextMenu(QLineEdit *field)
{
    // createStandardContextMenu() leaves the menu to its caller, hence the unique_ptr. The menu is
    // never shown; its action is triggered directly.
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QAction *paste = nullptr;
    for (QAction *a : menu->actions()) {
        // Compared by its beginning because Qt may append a tab and the shortcut to the action's
        // text.
        if (a->text().startsWith(QLatin1String("&Paste")))
            paste = a;
    }
    ASSERT_NE(paste, nullptr);
    // Qt disables Paste when the clipboard is empty or the field is read-only, and triggering a
    // disabled action does nothing, so that case is caught here.
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
}

// The clipboard's text dragged in from elsewhere and dropped at the start.
void dropClipboardText(QLineEdit *field)
{
    QMimeData data;
    data.setText(QGuiApplication::clipboard()->text());
    // One pixel from the left edge at half height, which places the text before the first
    // character.
    const QPoint at(1, field->height() / 2);
    // Enter, move and drop come in the order a real drag produces. The events hold only a pointer
    // to data, so it has to live until the last of them has been handled.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

// One way of editing a field and what it must leave behind. The text and the clipboard are set
// anew before keys runs, so a row does not depend on the rows before it and new ones can go
// anywhere in the table.
struct FieldEdit {
    const char *name;
    const char *shown;     // set by the program first
    const char *clipboard; // put there first
    std::function<void(QLineEdit *)> keys;
    const char *after;         // the field's text
    const char *afterDecimals; // in a field that takes decimals, when it differs
    const char *copied;        // on the clipboard afterwards, nullptr: unchecked
};

// The 9 on the clipboard in the copy and cut rows is there to be replaced: were it still there
// afterwards, the shortcut would not have reached the clipboard. In the typing and paste rows,
// 12a,5x must come down to 125.
const FieldEdit kFieldEdits[] = {
    {"Ctrl+A, then typing replaces the text", "123", "", [](QLineEdit *e) {
         ctrlKey(e, Qt::Key_A);
         QTest::keyClicks(e, QStringLiteral("45"));
     }, "45", nullptr, nullptr},
    {"Ctrl+C, End, Ctrl+V copies the text to its end", "123", "9", [](QLineEdit *e) {
         ctrlKey(e, Qt::Key_A);
         ctrlKey(e, Qt::Key_C);
         // Takes the selection off the text that Ctrl+A had selected. Without this step the paste
         // would replace 123 with itself and the result could not show that anything was pasted.
         QTest::keyClick(e, Qt::Key_End);
         ctrlKey(e, Qt::Key_V);
     }, "123123", nullptr, "123"},
    {"Ctrl+X cuts", "123", "9", [](QLineEdit *e) {
         ctrlKey(e, Qt::Key_A);
         ctrlKey(e, Qt::Key_X);
     }, "", nullptr, "123"},
    {"Ctrl+Z undoes what was typed", "123", "", [](QLineEdit *e) {
         QTest::keyClick(e, Qt::Key_End);
         QTest::keyClicks(e, QStringLiteral("45"));
         // One undo has to take back both typed characters, and it stops at 123 because setText()
         // starts a new undo history.
         ctrlKey(e, Qt::Key_Z);
     }, "123", nullptr, nullptr},
    {"typed, letters and the comma are swallowed", "", "", [](QLineEdit *e) {
         QTest::keyClicks(e, QStringLiteral("12a,5x"));
     }, "125", nullptr, nullptr},
    {"Ctrl+V pastes only what could be typed", "", "12a,5x", [](QLineEdit *e) { ctrlKey(e, Qt::Key_V); },
     "125", nullptr, nullptr},
    {"so does Shift+Insert", "", "12a,5x", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier); },
     "125", nullptr, nullptr},
    {"so does the context menu's Paste", "", "12a,5x", pasteFromContextMenu, "125", nullptr, nullptr},
    {"so does a drop", "", "12a,5x", dropClipboardText, "125", nullptr, nullptr},
    {"a pasted point stays where the field takes decimals", "7", "2.5 A\n", [](QLineEdit *e) {
         // From 7 with the cursor at the start, the paste puts 2.5 in front and the typed 0
         // follows it, giving 2.507. A field for whole numbers loses the point as well and ends
         // with 2507. The 0 also shows that the cursor stands behind the pasted text.
         QTest::keyClick(e, Qt::Key_Home);
         ctrlKey(e, Qt::Key_V);
         QTest::keyClicks(e, QStringLiteral("0"));
     }, "2507", "2.507", nullptr},
};

// Every row of kFieldEdits in field, which has the focus. The keys send
// nothing: only Enter writes.
void checkFieldEdits(WindowFixture &f, QLineEdit *field, bool decimals)
{
    SCOPED_TRACE(field->objectName().toStdString());
    // Counted once for the whole table, so the check at the end covers each editing row of this
    // field together.
    const size_t sent = f.comm.written.size();
    field->setFocus(Qt::TabFocusReason);
    for (const FieldEdit &r : kFieldEdits) {
        SCOPED_TRACE(r.name);
        // setText() also clears the selection and the undo history and puts the cursor at the end,
        // which gives each row the same start.
        field->setText(QString::fromUtf8(r.shown));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(r.clipboard));
        r.keys(field);
        // A null afterDecimals means that both kinds of field must end with the same text.
        EXPECT_EQ(field->text(), QString::fromUtf8(decimals && r.afterDecimals ? r.afterDecimals : r.after));
        if (r.copied) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(r.copied));
        }
    }
    EXPECT_EQ(f.comm.written.size(), sent);
}

TEST(NumericFieldKeys, EditingShortcutsAndEveryPasteWorkInTheWindowsFields)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.openLink();
    f.readDrive();
    for (EditField field : {EditField::Edit7, EditField::Edit5, EditField::Edit6, EditField::Edit2, EditField::Edit3,
                            EditField::Edit4, EditField::Edit8, EditField::Edit9, EditField::Edit10}) {
        // The program's own table gives the name to look the widget up by and also says whether
        // the field takes decimals, so the expected texts follow that table.
        const EditFieldInfo &info = editFieldInfo(field);
        checkFieldEdits(f, f.form.findChild<QLineEdit *>(QLatin1String(info.objectName)), info.decimals());
    }
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
}

TEST(NumericFieldKeys, EditingShortcutsAndEveryPasteWorkInTheDialogsFields)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.openLink();
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        // A failed ASSERT leaves only the lambda and the test would carry on, so this flag shows
        // that the checks were reached and came back.
        bool ran = false;
        whileOpen(f, index, [&](QWidget *dialog) {
            ASSERT_TRUE(becomesActive(dialog));
            // The cast relies on the five entries of the selection each opening a SetpointDialog.
            // Only the first field of each is tried, with the expectations for whole numbers.
            checkFieldEdits(f, static_cast<SetpointDialog *>(dialog)->controls().fields.first(), false);
            ran = true;
        });
        EXPECT_TRUE(ran);
        f.comm.deliver();
    }
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
}

// Sets Qt's default locale for the length of a scope. m_saved is initialized before the
// constructor's body runs, and a default-constructed QLocale is the current default, so it holds
// the old locale. The destructor puts that back even when a failed ASSERT leaves the scope early.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// The filter judges characters by the locale the fields are shown in: it
// leaves every text the program shows whole, and keeps the comma only where
// it is the decimal separator.
TEST(NumericFieldKeys, TheProgramsTextsPassTheFilterInPointAndCommaLocales)
{
    struct Row {
        QLocale locale;
        const char *pasted; // into Rise time, from "1a,5x"
        std::vector<Frame> enter;
    };
    // The pasted text is 1a,5x. Where the comma is no decimal separator it is dropped with the
    // letters, leaving 15, which goes out in tenths as 150. In the German locale 1,5 remains and
    // goes out as 15.
    const Row rows[] = {
        {QLocale::c(), "15", {buildWriteSingleFrame(1, 0x8012, 150)}},
        {QLocale(QLocale::English, QLocale::UnitedStates), "15", {buildWriteSingleFrame(1, 0x8012, 150)}},
        {QLocale(QLocale::German, QLocale::Germany), "1,5", {buildWriteSingleFrame(1, 0x8012, 15)}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.locale.name().toStdString());
        // Stands before the fixture so that the window is built under this locale and is gone
        // again before the old one returns, as locals are destroyed in reverse order.
        const DefaultLocale scope(r.locale);
        WindowFixture f;
        f.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
        // Set before the read, so that the fields get texts with a fraction: 1234 shows as 12.34,
        // or with a comma in the German locale. Whole values could not show whether the separator
        // survives.
        f.drive.setReg(CurrentLimit, 1234);
        f.drive.setReg(RiseTime, 15);
        f.drive.setReg(DecTime, 7);
        f.drive.setReg(VelocityLimit, 5000);
        f.openLink();
        f.readDrive();
        for (EditField field : {EditField::Edit7, EditField::Edit5, EditField::Edit6, EditField::Edit2,
                                EditField::Edit3, EditField::Edit4, EditField::Edit8, EditField::Edit9,
                                EditField::Edit10}) {
            const EditFieldInfo &info = editFieldInfo(field);
            SCOPED_TRACE(info.objectName);
            // The expected text is worked out apart from the field, from the same word of the
            // image, so a character lost on its way into the field makes the two differ.
            const Parameter &p = info.parameter();
            EXPECT_EQ(f.form.findChild<QLineEdit *>(QLatin1String(info.objectName))->text(),
                      parameterText(p, f.session.image().word(p.word), r.locale));
        }
        EXPECT_EQ(f.ui.Edit5->text().size(), 5); // 12.34, the separator kept

        // Drops the frames of the read, so that the list compared below holds only what the paste
        // and Return send.
        f.comm.written.clear();
        f.ui.Edit8->setFocus(Qt::TabFocusReason);
        ctrlKey(f.ui.Edit8, Qt::Key_A);
        QGuiApplication::clipboard()->setText(QStringLiteral("1a,5x"));
        ctrlKey(f.ui.Edit8, Qt::Key_V);
        EXPECT_EQ(f.ui.Edit8->text(), QString::fromUtf8(r.pasted));
        EXPECT_TRUE(f.comm.written.empty());
        QTest::keyClick(f.ui.Edit8, Qt::Key_Return);
        EXPECT_EQ(f.comm.written, r.enter);
        EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
    }
}

TEST(DialogKeyboard, EscapeInAFieldClosesEachDialogAndSendsNothing)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.openLink();
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        bool closed = false;
        // Both counts are taken right around the Escape, so anything sent by opening the dialog or
        // by whileOpen's own close does not enter the comparison.
        size_t sentBefore = 0;
        size_t sentAfter = 0;
        whileOpen(f, index, [&](QWidget *dialog) {
            ASSERT_TRUE(becomesActive(dialog));
            QLineEdit *field = static_cast<SetpointDialog *>(dialog)->controls().fields.first();
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field, QStringLiteral("7"));
            sentBefore = f.comm.written.size();
            QTest::keyClick(field, Qt::Key_Escape);
            sentAfter = f.comm.written.size();
            // Has to be read before whileOpen closes the dialog itself.
            closed = !dialog->isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(sentAfter, sentBefore);
        f.comm.deliver();
    }
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
}

// The window with its Monitor page added after it was built, as the
// program does, and a parameter file that differs from the drive in two
// settings.
struct MonitorKeys : WindowFixture {
    // The order of these members matters: the poller is given ticks, and the page is given the
    // poller and recordingFiles, so each has to be built before the one that takes it. What they
    // take from WindowFixture exists already, as the base is built first.
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};

    MonitorKeys()
    {
        page.addTo(form);
        form.show();
        // The page has to be the current one, since a button on a hidden page cannot take the
        // focus.
        ui.PageControl1->setCurrentWidget(&page);
        openLink();
        readDrive();
        // Copied after the read, so file and drive agree except in the two words set next. The
        // comparison tests count on exactly two differences.
        ParameterImage file = session.image();
        file.setWord(CurrentLimit, 1500);
        file.setWord(Vp, 333);
        files.openName = settings.filePath(QStringLiteral("other.esp"));
        SaveServoPraToBinFile(files.openName, file);
        recordingFiles.saveName = settings.filePath(QStringLiteral("record.csv"));
    }
    void answer()
    {
        // Loops rather than delivering once because a reply can lead to the next request. The
        // clock is not moved here, so nothing that waits for time to pass gets going.
        while (comm.waiting() > 0)
            comm.deliver();
    }
    QPushButton *closeButton(CompareDialog *dialog)
    {
        // Found by its caption; nullptr when no button carries it, which the callers' comparisons
        // turn into a failure.
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Close"))
                return b;
        }
        return nullptr;
    }
};

TEST(MonitorKeyboard, EnterClicksTheFocusedButtonOfThePageAndOfTheCompareDialog)
{
    MonitorKeys f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    const MonitorPage::Controls &c = f.page.controls();
    // The window, the button and the result are functions because the Compare dialog does not
    // exist when the table is built. Each is evaluated only when its step comes up.
    struct Step {
        const char *name;
        std::function<QWidget *()> window;
        std::function<QPushButton *()> button;
        Qt::Key key;
        std::function<bool()> done;
    };
    const auto page = [&] { return &f.form; };
    const auto dialog = [&] { return f.page.compareDialog(); };
    const auto ticked = [&] {
        int n = 0;
        for (bool t : dialog()->ticked())
            n += t;
        return n;
    };
    // The steps depend on their order. Start and Stop Polling are one button, as are Record and
    // Stop Recording, and the dialog steps need the one that Compare opened. Copy Table comes
    // before the write because it looks for two lines ending in yes, one for each setting that
    // still differs.
    const Step steps[] = {
        {"Return on Start Polling", page, [&] { return c.start; }, Qt::Key_Return, [&] { return f.poller.running(); }},
        {"keypad Enter on Stop Polling", page, [&] { return c.start; }, Qt::Key_Enter,
         [&] { return !f.poller.running(); }},
        {"Return on Record...", page, [&] { return c.record; }, Qt::Key_Return,
         [&] { return f.page.recorder().recording(); }},
        {"Return on Stop Recording", page, [&] { return c.record; }, Qt::Key_Return,
         [&] { return !f.page.recorder().recording(); }},
        {"Return on Compare With File...", page, [&] { return c.compare; }, Qt::Key_Return,
         [&] { return dialog() && dialog()->isVisible(); }},
        {"Return on Copy Table", dialog, [&] { return dialog()->copyButton(); }, Qt::Key_Return,
         [&] { return QGuiApplication::clipboard()->text().count(QStringLiteral("\tyes\n")) == 2; }},
        {"Return on Write Ticked to Drive", dialog, [&] { return dialog()->writeButton(); }, Qt::Key_Return,
         [&] { return f.drive.reg(CurrentLimit) == 1500 && f.drive.reg(Vp) == 333 && ticked() == 0; }},
        {"keypad Enter on Close", dialog, [&] { return f.closeButton(dialog()); }, Qt::Key_Enter,
         [&] { return !dialog()->isVisible(); }},
    };
    // Text left by an earlier test could otherwise satisfy the Copy Table step before its key is
    // pressed.
    QGuiApplication::clipboard()->clear();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        QWidget *window = s.window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(becomesActive(window));
        QPushButton *button = s.button();
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        // The result must not hold yet, or the check after the key would prove nothing.
        EXPECT_FALSE(s.done());
        QTest::keyClick(button, s.key, s.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Lets the exchange that the key began run to its end, as the write step is judged by the
        // drive's registers and by the ticks that are left.
        f.answer();
        EXPECT_TRUE(s.done());
    }
    EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
}

TEST(CompareKeyboard, TabLeavesTheTableArrowsMoveInItSpaceTicksTheRowEscapeCloses)
{
    MonitorKeys f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.page.controls().compare->click();
    f.answer();
    CompareDialog *dialog = f.page.compareDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(becomesActive(dialog));
    QTableWidget *table = dialog->table();
    // Taken after the comparison has done its reading, so the final check covers only the keys
    // pressed in the dialog.
    const size_t sent = f.comm.written.size();

    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), table);
    // From row 0 in the Setting column, two Downs lead to row 2 and one Right to File. The two
    // Lefts further down then reach Setting and the tick box, so Space is tried from three cells
    // of the same row.
    table->setCurrentCell(0, CompareDialog::Setting);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(table->currentColumn(), CompareDialog::File);
    // Space from any cell of a row ticks or unticks it, and no other.
    std::vector<bool> expected = dialog->ticked();
    QTest::keyClick(table, Qt::Key_Space);
    expected[2] = !expected[2];
    EXPECT_EQ(dialog->ticked(), expected);
    QTest::keyClick(table, Qt::Key_Left);
    QTest::keyClick(table, Qt::Key_Space);
    expected[2] = !expected[2];
    EXPECT_EQ(dialog->ticked(), expected);
    QTest::keyClick(table, Qt::Key_Left); // on the tick box itself: once, too
    // Qt's item view toggles a checkable cell on Space by itself. If the row's own handling
    // toggled it too, the two would cancel out and the tick would look unchanged.
    QTest::keyClick(table, Qt::Key_Space);
    expected[2] = !expected[2];
    EXPECT_EQ(dialog->ticked(), expected);

    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->writeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), table);
    // The focus wraps round: going back from the table leads to Close at the other end of the
    // dialog's order.
    QTest::keyClick(table, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.closeButton(dialog));
    EXPECT_EQ(table->currentRow(), 2); // Tab did not walk the cells

    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Neither ticking rows nor closing with Escape may send anything, although ticks were changed
    // and never written.
    EXPECT_EQ(f.comm.written.size(), sent);
}

// A dialog with a field and three buttons, the second of which sends; the
// focus reaches that one in each way it can.
TEST(SendingButton, EnterClicksItOnlyWhereTheUserPutTheFocus)
{
    struct Row {
        const char *name;
        // Moves the focus, which is on the field, to the button that sends.
        std::function<void(QDialog &, QLineEdit *, QPushButton *before, QPushButton *sends)> focus;
        // True where the focus came by the user's own Tab, click or shortcut; false where the
        // program set it or a disabled control passed it on.
        bool enterClicks;
    };
    const Row rows[] = {
        {"Tab", [](QDialog &, QLineEdit *field, QPushButton *before, QPushButton *) {
             // Takes the button between the two out of the way, so that a single Tab from the
             // field lands on the one that sends.
             before->setEnabled(false);
             QTest::keyClick(field, Qt::Key_Tab);
         }, true},
        {"Shift+Tab", [](QDialog &dialog, QLineEdit *, QPushButton *, QPushButton *) {
             QPushButton *close = dialog.findChildren<QPushButton *>().last();
             close->setFocus(Qt::TabFocusReason);
             // Qt reports Shift+Tab from a real keyboard as Key_Backtab, so this row uses that
             // key.
             QTest::keyClick(close, Qt::Key_Backtab, Qt::ShiftModifier);
         }, true},
        {"a click", [](QDialog &, QLineEdit *, QPushButton *, QPushButton *sends) {
             // The press alone already moves the focus to the button, so the click itself is not
             // needed.
             QTest::mousePress(sends, Qt::LeftButton);
             // Released off the button: no click of its own.
             QTest::mouseRelease(sends, Qt::LeftButton, {}, QPoint(-20, -20));
         }, true},
        {"its shortcut", [](QDialog &, QLineEdit *, QPushButton *, QPushButton *sends) {
             sends->setFocus(Qt::ShortcutFocusReason); // as Alt+W does before its click
         }, true},
        {"the program's setFocus", [](QDialog &, QLineEdit *, QPushButton *, QPushButton *sends) {
             // Without an argument the reason is OtherFocusReason, which marks a move that the
             // user did not make.
             sends->setFocus();
         }, false},
        {"the control before it disabled with the focus", [](QDialog &, QLineEdit *, QPushButton *before,
                                                               QPushButton *) {
             before->setFocus(Qt::TabFocusReason);
             // Qt passes the focus of a disabled widget on to the next one just as a Tab would, so
             // the focus reason alone cannot tell this case from the user's own key.
             before->setEnabled(false);
         }, false},
        {"the field disabled with the focus, the other button off", [](QDialog &, QLineEdit *field,
                                                                        QPushButton *before, QPushButton *) {
             // Has to go first: with the button still enabled, the focus of the disabled field
             // would stop there and not reach the one that sends.
             before->setEnabled(false);
             field->setEnabled(false);
         }, false},
    };
    for (const Row &r : rows) {
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                             std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
            SCOPED_TRACE(std::string(r.name) + (key == Qt::Key_Enter ? ", keypad Enter" : ", Return"));
            QDialog dialog;
            // The order of creation is also the tab order and the order in which findChildren()
            // lists the buttons. The rows above rely on it, the Shift+Tab one in taking the last
            // button for Close.
            auto *field = new QLineEdit(&dialog);
            auto *before = new QPushButton(QStringLiteral("Before"), &dialog);
            auto *sends = new QPushButton(QStringLiteral("&Write"), &dialog);
            auto *close = new QPushButton(QStringLiteral("Close"), &dialog);
            auto *layout = new QHBoxLayout(&dialog);
            for (QWidget *w : std::initializer_list<QWidget *>{field, before, sends, close})
                layout->addWidget(w);
            markSendingButton(sends);
            clickButtonsOnEnter(&dialog);
            int clicks = 0;
            QObject::connect(sends, &QPushButton::clicked, [&] { ++clicks; });
            int closes = 0;
            QObject::connect(close, &QPushButton::clicked, [&] { ++closes; });
            dialog.show();
            ASSERT_TRUE(becomesActive(&dialog));
            field->setFocus(Qt::TabFocusReason);
            r.focus(dialog, field, before, sends);
            // All ways have to end on this button, whatever Enter does there; otherwise the checks
            // below would be about another control.
            ASSERT_EQ(QApplication::focusWidget(), sends);
            // A push button in a QDialog is autoDefault unless told otherwise, and the dialog
            // itself then clicks it on Enter. Both properties have to be off, or Enter would work
            // in spite of where the focus came from.
            EXPECT_FALSE(sends->isDefault());
            EXPECT_FALSE(sends->autoDefault());
            // Any click made while the focus was being moved is taken off, so only the keys
            // pressed from here on count.
            const int shortcutClicks = clicks;
            QTest::keyClick(sends, key, modifiers);
            EXPECT_EQ(clicks - shortcutClicks, r.enterClicks ? 1 : 0);
            EXPECT_TRUE(dialog.isVisible()); // nor does it close the dialog
            // Space works wherever the focus came from.
            QTest::keyClick(sends, Qt::Key_Space);
            // Space adds one click in either case: 1 + 1 = 2 where Enter clicked, 0 + 1 = 1 where
            // it did not.
            EXPECT_EQ(clicks - shortcutClicks, r.enterClicks ? 2 : 1);
            // The other buttons still take Enter as before.
            close->setFocus(Qt::OtherFocusReason);
            // Close has just been given the focus by the program, which is what holds Enter back
            // on the marked button. An unmarked button has to take it all the same.
            QTest::keyClick(close, key, modifiers);
            EXPECT_EQ(closes, 1);
        }
    }
}

// The window with its Monitor and Bus pages on the drive read, and a file
// that differs from it (for Compare and for the Bus page's load).
struct SendingButtons : MonitorKeys {
    // The page gets its timers from this factory, on the fixture's clock, so they move only as
    // run() advances it and a long search costs little real time.
    BusPage bus{context, clock, [this] { return std::make_unique<ManualTimer>(clock, 200); }};

    SendingButtons() { bus.addTo(form); }
    // A millisecond at a time, the drive answering what waits and moving
    // on, until done.
    void run(const std::function<bool()> &done, int maxMs = 60'000)
    {
        // done is asked before each step, so a condition that already holds moves nothing. When
        // maxMs is used up the loop just ends without a failure, so callers have to check the
        // result themselves. Clock and drive advance by the same step and stay together.
        for (int ms = 0; ms < maxMs && !done(); ++ms) {
            comm.deliver();
            clock.advance(1);
            drive.advance(1);
        }
    }
    void runStepTest()
    {
        // Needs the Step Test dialog to exist already, as it is used without a check.
        run([this] { return !page.stepTestDialog()->test().busy(); }, 20'000);
    }
    StepTestDialog *openStepTest()
    {
        ui.PageControl1->setCurrentWidget(&page);
        page.stepTestButton()->click();
        StepTestDialog *dialog = page.stepTestDialog();
        EXPECT_TRUE(becomesActive(dialog));
        answer(); // the plan's read
        // Start becomes available only with the plan read. If it does not, the plan's own text is
        // printed to tell why.
        EXPECT_TRUE(dialog->controls().start->isEnabled()) << dialog->controls().plan->toPlainText().toStdString();
        return dialog;
    }
    // A run with a second set of gains, started by a click on Start.
    StepTestDialog *stepTestRun()
    {
        StepTestDialog *dialog = page.stepTestDialog() ? page.stepTestDialog() : openStepTest();
        const StepTestDialog::Controls &c = dialog->controls();
        c.holdS->setValue(0.5);
        c.compare->setChecked(true);
        // The test of Keep These Gains later looks for these two values in the drive's registers.
        // Vp has to differ from the 300 in the drive, or keeping it would not show.
        c.vp->setValue(640);
        c.vi->setValue(72);
        c.read->click();
        answer();
        // A real mouse click rather than click(), so that Start gets the focus as it would from a
        // user. The tests then check where the focus is once the run is over.
        QTest::mouseClick(c.start, Qt::LeftButton);
        runStepTest();
        EXPECT_EQ(dialog->test().end(), StepTest::End::Completed) << c.outcome->text().toStdString();
        EXPECT_TRUE(c.keep->isEnabled());
        return dialog;
    }
    FindDriveDialog *openFindDrive()
    {
        form.showFindDrive();
        EXPECT_TRUE(becomesActive(form.findDriveDialog()));
        return form.findDriveDialog();
    }
    FindDriveDialog *searched()
    {
        FindDriveDialog *dialog = form.findDriveDialog() ? form.findDriveDialog() : openFindDrive();
        QTest::mouseClick(dialog->controls().search, Qt::LeftButton);
        run([&] { return dialog->search().end() != DriveSearch::End::Running; });
        EXPECT_TRUE(dialog->controls().use->isEnabled());
        return dialog;
    }
    CompareDialog *openCompare()
    {
        page.controls().compare->click();
        answer();
        EXPECT_TRUE(becomesActive(page.compareDialog()));
        return page.compareDialog();
    }
    // Vp left unticked: it differs still after the write, and is ticked again.
    CompareDialog *comparedAndWritten()
    {
        CompareDialog *dialog = openCompare();
        for (int row = 0; row < dialog->table()->rowCount(); ++row) {
            // Looked up by the setting's name, so the helper does not depend on the order of the
            // table's rows. With Vp unticked, the write changes CurrentLimit alone.
            if (dialog->table()->item(row, CompareDialog::Setting)->text() == QLatin1String("Vp"))
                dialog->table()->item(row, CompareDialog::Tick)->setCheckState(Qt::Unchecked);
        }
        QTest::mouseClick(dialog->writeButton(), Qt::LeftButton);
        answer();
        EXPECT_EQ(drive.reg(CurrentLimit), 1500);
        const std::vector<bool> ticked = dialog->ticked();
        EXPECT_EQ(std::count(ticked.begin(), ticked.end(), true), 1);
        return dialog;
    }
    QWidget *busFound()
    {
        ui.PageControl1->setCurrentWidget(&bus);
        EXPECT_TRUE(becomesActive(&form));
        QTest::mouseClick(bus.controls().find, Qt::LeftButton);
        // Up to ten minutes of simulated time, more than run() allows by default.
        run([&] { return !bus.monitor().searching(); }, 600'000);
        EXPECT_EQ(bus.rowOf(1), 0);
        // Chooses the drive that was found, so that a load started afterwards has one to write to.
        bus.controls().drives->item(0, BusPage::Tick)->setCheckState(Qt::Checked);
        bus.controls().refresh->setChecked(false); // the clock moves: only what a key does is sent
        return &form;
    }
    QWidget *busLoaded()
    {
        busFound();
        notes.answer = true;
        QTest::mouseClick(bus.controls().load, Qt::LeftButton);
        run([&] { return !bus.load().running(); }, 120'000);
        EXPECT_EQ(drive.reg(Vp), 333);
        // Exactly one question was asked and confirmed. The Enter test takes its count after this,
        // so a second question would show there.
        EXPECT_EQ(notes.questions.size(), 1);
        // Also lets the Enter test's final check of Vp against 300 serve this row like the others.
        drive.setReg(Vp, 300); // a load again would write again
        return &form;
    }
};

// Opened, or after what it does, each of the dialogs and pages whose buttons
// send: Enter pressed out of habit sends nothing, on the control that has
// the focus; no button that sends has it, nor is the default button.
TEST(SendingButtons, EnterRightAfterOpeningOrARunSendsNothing)
{
    struct Row {
        const char *name;
        std::function<QWidget *(SendingButtons &)> show; // the window that takes the key
        const char *focused;                             // its control with the focus
        std::function<std::vector<QPushButton *>(SendingButtons &)> sending;
    };
    // These lists are fetched only after show has run, because the dialogs they reach into are
    // made when first opened.
    const auto stepButtons = [](SendingButtons &f) {
        return std::vector<QPushButton *>{f.page.stepTestDialog()->controls().start,
                                          f.page.stepTestDialog()->controls().keep};
    };
    const auto findButtons = [](SendingButtons &f) {
        return std::vector<QPushButton *>{f.form.findDriveDialog()->controls().search,
                                          f.form.findDriveDialog()->controls().use};
    };
    const auto compareButtons = [](SendingButtons &f) {
        return std::vector<QPushButton *>{f.page.compareDialog()->writeButton()};
    };
    const auto busButtons = [](SendingButtons &f) {
        const BusPage::Controls &c = f.bus.controls();
        return std::vector<QPushButton *>{c.find, c.work, c.load};
    };
    const Row rows[] = {
        {"Step Test opened, its plan read", [](SendingButtons &f) { return f.openStepTest(); }, "Plan", stepButtons},
        {"Step Test after a run", [](SendingButtons &f) { return f.stepTestRun(); }, "Plan", stepButtons},
        {"Find Drive opened", [](SendingButtons &f) { return f.openFindDrive(); }, "Close", findButtons},
        {"Find Drive after a search", [](SendingButtons &f) { return f.searched(); }, "Close", findButtons},
        {"Compare opened", [](SendingButtons &f) { return f.openCompare(); }, "Settings of the file and the drive",
         compareButtons},
        {"Compare after Write Ticked", [](SendingButtons &f) { return f.comparedAndWritten(); }, "Copy Table",
         compareButtons},
        {"Line Settings opened", [](SendingButtons &f) {
             // This dialog has no sending button to list, but the row still checks that Enter on
             // its first control sends nothing.
             f.page.controls().lineSettings->click();
             EXPECT_TRUE(becomesActive(f.form.lineSettingsDialog()));
             return f.form.lineSettingsDialog();
         }, "Parity", [](SendingButtons &) { return std::vector<QPushButton *>{}; }},
        {"Bus page after finding drives", [](SendingButtons &f) { return f.busFound(); }, "Drives on the port",
         busButtons},
        {"Bus page after a load", [](SendingButtons &f) { return f.busLoaded(); }, "Drives on the port", busButtons},
    };
    for (const Row &r : rows) {
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                             std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
            SCOPED_TRACE(std::string(r.name) + (key == Qt::Key_Enter ? ", keypad Enter" : ", Return"));
            SendingButtons f;
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
            QWidget *window = r.show(f);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(becomesActive(window));
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            const auto *button = qobject_cast<QPushButton *>(focused);
            // A button is known by its caption, any other control by its accessible name, so the
            // table can name both kinds in one column.
            EXPECT_EQ(button ? button->text() : focused->accessibleName(), QLatin1String(r.focused));
            for (QPushButton *b : r.sending(f)) {
                SCOPED_TRACE(b->text().toStdString());
                EXPECT_NE(focused, b);
                EXPECT_FALSE(b->isDefault());
            }
            // The counts start here because opening a dialog, and even more a run, a search or a
            // load, has already sent frames.
            const size_t sent = f.comm.written.size();
            const int writes = f.drive.writeRequests();
            const qsizetype asked = f.notes.questions.size();
            QTest::keyClick(focused, key, modifiers);
            EXPECT_EQ(f.comm.written.size(), sent);
            // The condition never holds, so this always runs three simulated seconds. It catches a
            // key that sends nothing at once but starts something that would send later.
            f.run([] { return false; }, 3000);
            EXPECT_EQ(f.comm.written.size(), sent);
            EXPECT_EQ(f.drive.writeRequests(), writes);
            EXPECT_EQ(f.notes.questions.size(), asked);
            EXPECT_EQ(f.drive.reg(InternalSpeed), RpmToSpeed(1000)) << "the motor's speed set";
            // The same value fits each row: the step test's 640 was not kept, the comparison left
            // Vp unticked, and the loaded 333 was set back. Any other value means that the key
            // wrote.
            EXPECT_EQ(f.drive.reg(Vp), 300);
        }
    }
}

// The user tabs to a button that sends: Space, Return and keypad Enter
// click it.
TEST(SendingButtons, SpaceOrEnterOnOneTheUserTabbedToSends)
{
    struct Row {
        const char *name;
        std::function<QWidget *(SendingButtons &)> show;
        std::function<QPushButton *(SendingButtons &)> button;
        std::function<bool(SendingButtons &)> sent; // after the world has run
    };
    // Enough where the window was reached by reading alone, as with Compare and the search for
    // drives. The step test rows look at the finished runs or at the registers instead.
    const auto wrote = [](SendingButtons &f) { return f.drive.writeRequests() > 0; };
    const Row rows[] = {
        {"Start", [](SendingButtons &f) { return f.openStepTest(); },
         [](SendingButtons &f) { return f.page.stepTestDialog()->controls().start; },
         [](SendingButtons &f) { return f.page.stepTestDialog()->test().runs().size() == 1; }},
        {"Keep These Gains", [](SendingButtons &f) { return f.stepTestRun(); },
         [](SendingButtons &f) { return f.page.stepTestDialog()->controls().keep; },
         [](SendingButtons &f) { return f.drive.reg(Vp) == 640 && f.drive.reg(Vi) == 72; }},
        {"Search", [](SendingButtons &f) { return f.openFindDrive(); },
         [](SendingButtons &f) { return f.form.findDriveDialog()->controls().search; },
         [](SendingButtons &f) { return f.form.findDriveDialog()->search().foundDrives().size() == 1; }},
        {"Use This Drive", [](SendingButtons &f) { return f.searched(); },
         [](SendingButtons &f) { return f.form.findDriveDialog()->controls().use; },
         [](SendingButtons &f) { return !f.form.findDriveDialog()->isVisible() && f.form.linkOpen(); }},
        {"Write Ticked to Drive", [](SendingButtons &f) { return f.openCompare(); },
         [](SendingButtons &f) { return f.page.compareDialog()->writeButton(); }, wrote},
        {"Load File to Drives...", [](SendingButtons &f) { return f.busFound(); },
         [](SendingButtons &f) { return f.bus.controls().load; }, wrote},
    };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *name;
    };
    const Key keys[] = {{Qt::Key_Space, Qt::NoModifier, ", Space"},
                        {Qt::Key_Return, Qt::NoModifier, ", Return"},
                        {Qt::Key_Enter, Qt::KeypadModifier, ", keypad Enter"}};
    for (const Row &r : rows) {
        for (const Key &k : keys) {
            SCOPED_TRACE(std::string(r.name) + k.name);
            SendingButtons f;
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
            QWidget *window = r.show(f);
            ASSERT_TRUE(becomesActive(window));
            QPushButton *button = r.button(f);
            ASSERT_TRUE(button->isEnabled());
            // Goes by real Tab keys, since a focus set by the program would not let Enter click.
            // The limit of 80 keeps a button outside the tab order from looping forever; the
            // assertion below then fails.
            for (int tabs = 0; tabs < 80 && QApplication::focusWidget() != button; ++tabs)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), button);
            f.notes.answer = true; // the load's question
            const int writes = f.drive.writeRequests();
            const size_t sent = f.comm.written.size();
            QTest::keyClick(button, k.key, k.modifiers);
            // Checked before any time has passed: the key itself has to send the first frame.
            EXPECT_GT(f.comm.written.size(), sent);
            // Only the first two rows have this dialog, and its run needs the clock moved until
            // the test is no longer busy.
            if (f.page.stepTestDialog())
                f.runStepTest();
            // Then goes on until no load is running and no reply is waiting, as the results in the
            // table are read from the state at the end.
            f.run([&] { return !f.bus.load().running() && f.comm.waiting() == 0; });
            EXPECT_TRUE(r.sent(f)) << "writes: " << f.drive.writeRequests() - writes;
        }
    }
}

} // namespace

