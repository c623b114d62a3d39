#include "layoutrows.h"
#include "uifixture.h"

#include "comparedialog.h"
#include "modbusframes.h"
#include "monitorpage.h"
#include "paramfile.h"
#include "parametertable.h"
#include "pollscheduler.h"

#include <QApplication>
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
    for (; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return name;
    }
    return QStringLiteral("(no control)");
}

TEST(Keyboard, TabAndShiftTabWalkTheDesignedOrderThroughTheHiddenControls)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    const QStringList order = designedTabOrder();
    ASSERT_TRUE(order.contains(QStringLiteral("Memo1")));
    ASSERT_TRUE(order.contains(QStringLiteral("Button1")));
    f.ui.PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(controlName(QApplication::focusWidget()), order.first());

    // Once round the page and back to the tab bar, each way.
    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(controlName(QApplication::focusWidget()));
    }
    EXPECT_EQ(forward, order.mid(1) << order.first());
    QStringList backward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.append(controlName(QApplication::focusWidget()));
    }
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
        std::vector<Frame> sent;
    };
    const Frame testCommand = buildWriteSingleFrame(1, 0x8010, 130);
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
        WindowFixture f;
        f.notes.answer = true; // the test command's question, confirmed
        f.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
        f.openLink();
        auto *control = f.form.findChild<QWidget *>(QLatin1String(r.control));
        control->setFocus(Qt::TabFocusReason);
        if (r.text)
            QTest::keyClicks(control, QString::fromUtf8(r.text));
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
    image.setWord(MaxInputSpeed, 5000); // 3000 RPM
    image.setWord(InternalSpeed, 1667); // 1000 RPM
    image.setWord(Speed0, 1000);        // 600 RPM
    image.markFromDrive(0, kImageWords); // as a read leaves it
    struct Row {
        const char *name;
        int index;
        SetpointDialog *dialog;
        const char *first;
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
                exitClosed = !dialog->isVisible();
            });
            EXPECT_EQ(focused, QLatin1String(r.first));
            EXPECT_EQ(f.comm.written, std::vector<Frame>{r.returnThere});
            EXPECT_TRUE(exitClosed);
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
    return QTest::qWaitFor([window] { return window->isActiveWindow() && QApplication::activeWindow() == window; });
}

// Ctrl with a letter as an X11 keyboard sends it: the letter's control
// character as its text.
void ctrlKey(QWidget *w, Qt::Key letter)
{
    const QString text(QChar(char16_t(letter - Qt::Key_A + 1)));
    QTest::sendKeyEvent(QTest::Click, w, letter, text, Qt::ControlModifier);
}

void pasteFromContextMenu(QLineEdit *field)
{
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QAction *paste = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text().startsWith(QLatin1String("&Paste")))
            paste = a;
    }
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
}

// The clipboard's text dragged in from elsewhere and dropped at the start.
void dropClipboardText(QLineEdit *field)
{
    QMimeData data;
    data.setText(QGuiApplication::clipboard()->text());
    const QPoint at(1, field->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

struct FieldEdit {
    const char *name;
    const char *shown;     // set by the program first
    const char *clipboard; // put there first
    std::function<void(QLineEdit *)> keys;
    const char *after;         // the field's text
    const char *afterDecimals; // in a field that takes decimals, when it differs
    const char *copied;        // on the clipboard afterwards, nullptr: unchecked
};

const FieldEdit kFieldEdits[] = {
    {"Ctrl+A, then typing replaces the text", "123", "", [](QLineEdit *e) {
         ctrlKey(e, Qt::Key_A);
         QTest::keyClicks(e, QStringLiteral("45"));
     }, "45", nullptr, nullptr},
    {"Ctrl+C, End, Ctrl+V copies the text to its end", "123", "9", [](QLineEdit *e) {
         ctrlKey(e, Qt::Key_A);
         ctrlKey(e, Qt::Key_C);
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
    const size_t sent = f.comm.written.size();
    field->setFocus(Qt::TabFocusReason);
    for (const FieldEdit &r : kFieldEdits) {
        SCOPED_TRACE(r.name);
        field->setText(QString::fromUtf8(r.shown));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(r.clipboard));
        r.keys(field);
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
        bool ran = false;
        whileOpen(f, index, [&](QWidget *dialog) {
            ASSERT_TRUE(becomesActive(dialog));
            checkFieldEdits(f, static_cast<SetpointDialog *>(dialog)->controls().fields.first(), false);
            ran = true;
        });
        EXPECT_TRUE(ran);
        f.comm.deliver();
    }
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
}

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
    const Row rows[] = {
        {QLocale::c(), "15", {buildWriteSingleFrame(1, 0x8012, 150)}},
        {QLocale(QLocale::English, QLocale::UnitedStates), "15", {buildWriteSingleFrame(1, 0x8012, 150)}},
        {QLocale(QLocale::German, QLocale::Germany), "1,5", {buildWriteSingleFrame(1, 0x8012, 15)}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.locale.name().toStdString());
        const DefaultLocale scope(r.locale);
        WindowFixture f;
        f.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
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
            const Parameter &p = info.parameter();
            EXPECT_EQ(f.form.findChild<QLineEdit *>(QLatin1String(info.objectName))->text(),
                      parameterText(p, f.session.image().word(p.word), r.locale));
        }
        EXPECT_EQ(f.ui.Edit5->text().size(), 5); // 12.34, the separator kept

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
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};

    MonitorKeys()
    {
        page.addTo(form);
        form.show();
        ui.PageControl1->setCurrentWidget(&page);
        openLink();
        readDrive();
        ParameterImage file = session.image();
        file.setWord(CurrentLimit, 1500);
        file.setWord(Vp, 333);
        files.openName = settings.filePath(QStringLiteral("other.esp"));
        SaveServoPraToBinFile(files.openName, file);
        recordingFiles.saveName = settings.filePath(QStringLiteral("record.csv"));
    }
    void answer()
    {
        while (comm.waiting() > 0)
            comm.deliver();
    }
    QPushButton *closeButton(CompareDialog *dialog)
    {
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
    QGuiApplication::clipboard()->clear();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        QWidget *window = s.window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(becomesActive(window));
        QPushButton *button = s.button();
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(s.done());
        QTest::keyClick(button, s.key, s.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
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
    const size_t sent = f.comm.written.size();

    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), table);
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
    QTest::keyClick(table, Qt::Key_Space);
    expected[2] = !expected[2];
    EXPECT_EQ(dialog->ticked(), expected);

    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->writeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.closeButton(dialog));
    EXPECT_EQ(table->currentRow(), 2); // Tab did not walk the cells

    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(f.comm.written.size(), sent);
}

} // namespace
