// The main window: what it takes from the link and the session as it is
// made and gives back as it goes, and the handlers of its buttons, lists
// and fields. Its look, port, files, displays and isp.ini have files of
// their own (mainlook, mainport, mainfiles, maindisplay, mainsettings).
#include "main.h"

#include "ui_main.h"

#include "drivecommands.h"
#include "drivelink.h"
#include "finddrivedialog.h"
#include "drivesession.h"
#include "framelog.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "listchoice.h"
#include "numerickeys.h"
#include "parametertable.h"
#include "setpointdialog.h"
#include "silencenotice.h"

#include <QKeyEvent>

// An editable list keeps its current index while other text is typed, so the index counts only
// while the entry's own text is shown: with "1 pair" selected and "1 pai" typed, the result is -1.
int TForm1::selectedIndex(const QComboBox *list)
{
    const int index = list->currentIndex();
    if (index < 0 || list->itemText(index) != list->currentText())
        return -1;
    return index;
}

// Leaves callbacks that capture this window in the session, its parts and the link; the destructor
// takes each of them out, so a new one needs its counterpart there. FormCreate() runs last, when
// displays, hooks and handlers are in place.
TForm1::TForm1(AppContext context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TForm1>()), m_context(context), m_marks(context.session.image())
{
    m_ui->setupUi(this);
    applyDesignLook();
    connectHandlers();

    hookDisplays(true);
    m_context.session.staging().onCommitted([this](int word, uint16_t value) { m_marks.committed(word, value); });
    m_context.session.progress().onChange([this](int value) { m_ui->Gauge1->setValue(value); });
    m_context.link.hooks().idle = [this] { m_ui->Gauge1->catchUp(); };
    m_frameLog = std::make_unique<FrameLog>(m_ui->Memo1);
    // The log's address is the key of this watch, and the destructor unwatches by it. A record for
    // which frameLogLineOf() gives no line is left out.
    m_context.link.traffic().watch(m_frameLog.get(), [this](const TrafficRecord &record) {
        if (const auto line = frameLogLineOf(record))
            m_frameLog->append(*line);
    });
    DriveSession::Hooks &sessionHooks = m_context.session.hooks();
    sessionHooks.portLost = [this] {
        showPortState();
        // The dialog is null until first shown. A lost port also ends its search, with the link's
        // reason.
        if (m_findDialog)
            m_findDialog->search().fail(m_context.link.lostReason());
    };
    sessionHooks.reopenAdvice = QStringLiteral("Check the cable or adapter, then click \"Open COM Port\".");

    DriveCommands &commands = m_context.session.commands();
    m_silence = new SilenceNotice([&commands] { commands.stopReading(); }, [this] { showFindDrive(); }, this);
    commands.hooks().stillSilent = [this, &commands] {
        m_silence->showText(QStringLiteral("No answer yet from %1: still asking. %2")
                                .arg(commands.askedText(), kNoAnswerChecks));
    };
    commands.hooks().readEnded = [this] { m_silence->hide(); };
    commands.hooks().findDrive = [this] { showFindDrive(); };
    // Soft disable ends a search; the port goes back to the window's settings.
    commands.addWork(this, {[this] { return m_findDialog && m_findDialog->search().end() == DriveSearch::End::Running; },
                            [this] {
                                m_findDialog->search().cancel();
                                return QStringLiteral("Soft disable ended the search for the drive; the port is "
                                                      "back at the window's settings.");
                            }});

    FormCreate();
}

// Uses the session and the link, so both must outlive the window. The callbacks go first, while
// the widgets and members they reach still exist: members are destroyed only after this body.
TForm1::~TForm1()
{
    hookDisplays(false);
    m_context.session.progress().onChange(nullptr);
    m_context.link.hooks().idle = nullptr;
    m_context.link.traffic().unwatch(m_frameLog.get());
    m_context.session.hooks() = {};
    m_context.session.staging().onCommitted(nullptr);
    m_context.session.commands().hooks() = {};
    m_context.session.commands().removeWork(this);
    // Before the timer its search waits on.
    delete m_findDialog;
}

void TForm1::hookDisplays(bool on)
{
    ImageNews &news = m_context.session.news();
    if (!on) {
        // The window itself is the key of the subscription, so this removes what the call with
        // true added.
        news.unsubscribe(this);
        return;
    }
    // A poll's answer shows the live values only: a field being typed in keeps its text.
    news.subscribe(this, [this](const ImageNews::Change &change) {
        if (change.live)
            LiveValuesDisplay();
        else
            ServoPrarDisplay();
    });
}

// Bodies of the button, list and Enter handlers run through here. Button11Click(), for one, throws
// AppError, and Qt does not support exceptions that leave a handler, so a new handler belongs in
// here too.
void TForm1::guarded(const std::function<void()> &body)
{
    runGuarded(m_context.notifier, body);
}

void TForm1::connectHandlers()
{
    // The lambdas below capture s by reference. That binds to the session object, not to this
    // local name, so they stay valid after the function returns.
    DriveSession &s = m_context.session;
    auto click = [this](QPushButton *button, std::function<void()> body) {
        // The body is copied into the connection, as the parameter is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, body] { guarded(body); });
    };
    click(m_ui->Button13, [this] { Button13Click(); });
    click(m_ui->Button16, [this] { close(); });
    click(m_ui->Button12, [this, &s] { s.commands().Button12Click(linkOpen()); });
    click(m_ui->Button17, [&s] { s.commands().Button17Click(); });
    click(m_ui->Button5, [&s] { s.commands().Button5Click(); });
    click(m_ui->Button4, [&s] { s.commands().Button4Click(); });
    click(m_ui->Button3, [&s] { s.commands().Button3Click(); });
    click(m_ui->Button1, [&s] { s.commands().Button1Click(); });
    click(m_ui->Button2, [this] { Button2Click(); });
    click(m_ui->Button11, [this] { Button11Click(); });
    click(m_ui->Button15, [this] { Button15Click(); });
    clickButtonsOnEnter(this);

    // A field or list changed by the user, or by the program with its
    // signals on, is shown afresh by the next display.
    const auto touched = [this] { m_settingsTouched = true; };
    // A list writes on the user's own pick only, never as the focus leaves.
    auto chosen = [this, touched](QComboBox *list, const char *setting, std::function<bool()> body) {
        onUserChoice(list, [this, list, setting, body] {
            // Stays false unless the body returns true, so a body that does not finish counts as
            // refused: the field is marked as not written, and returning false makes
            // onUserChoice() put back the earlier entry.
            bool sent = false;
            guarded([&] { sent = body(); });
            if (sent)
                m_marks.written(list);
            else
                m_marks.notWritten(list, parameterNamed(setting));
            return sent;
        });
        // The displays write with signals blocked, so their own changes do not count as touched.
        // That lets applySettings() skip a view equal to the last one as long as nobody else
        // changed a field or list.
        connect(list, &QComboBox::currentIndexChanged, this, touched);
        connect(list, &QComboBox::editTextChanged, this, touched);
    };
    chosen(m_ui->ComboBox4, "InputSelect", [this, &s] { return s.editor().ComboBox4Change(selectedIndex(m_ui->ComboBox4)); });
    chosen(m_ui->ComboBox1, "HallPhase", [this, &s] { return s.editor().hallPhaseChosen(selectedIndex(m_ui->ComboBox1)); });
    chosen(m_ui->ComboBox3, "PolePairs", [this, &s] { return s.editor().polePairChosen(selectedIndex(m_ui->ComboBox3)); });
    // The first argument tells the signals apart: 0 for EnPolarity, 1 for BkPolarity, 2 for
    // FrPolarity. This is not the order of the list names, as ComboBox7 goes with 1 and ComboBox6
    // with 2.
    chosen(m_ui->ComboBox5, "EnPolarity", [this, &s] { return s.editor().polarityChosen(0, selectedIndex(m_ui->ComboBox5)); });
    chosen(m_ui->ComboBox7, "BkPolarity", [this, &s] { return s.editor().polarityChosen(1, selectedIndex(m_ui->ComboBox7)); });
    chosen(m_ui->ComboBox6, "FrPolarity", [this, &s] { return s.editor().polarityChosen(2, selectedIndex(m_ui->ComboBox6)); });

    for (EditField field : {EditField::Edit7, EditField::Edit5, EditField::Edit6, EditField::Edit2,
                            EditField::Edit3, EditField::Edit4, EditField::Edit8, EditField::Edit9,
                            EditField::Edit10}) {
        // The object names in editFieldInfo() must match the widgets of the form, as the pointer
        // found is used at once.
        auto *edit = findChild<QLineEdit *>(QLatin1String(editFieldInfo(field).objectName));
        // eventFilter() reads this property back to learn which field a key press belongs to.
        edit->setProperty("editField", int(field));
        makeNumericField(edit, editFieldInfo(field).decimals(), this);
        connect(edit, &QLineEdit::textChanged, this, touched);
    }
}

// The key filter and the Enter commit of the numeric fields.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Stays invalid for a widget that is no line edit and for a line edit without the property;
    // their keys take the default path.
    const QVariant fieldProperty = edit ? edit->property("editField") : QVariant();
    if (!fieldProperty.isValid())
        return QWidget::eventFilter(watched, event);
    const auto field = EditField(fieldProperty.toInt());
    auto *key = static_cast<QKeyEvent *>(event);
    // The locale of the display, so that the separator shown can be typed.
    if (!numericKeyPasses(key, editFieldInfo(field).decimals(), QLocale()))
        return true; // swallowed
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Copied before the commit, so that the mark is made for the text entered even if the
        // field is rewritten meanwhile.
        const QString text = edit->text();
        DriveSession &s = m_context.session;
        bool sent = false;
        guarded([&] { sent = s.editor().commitField(field, text); });
        const Parameter &p = editFieldInfo(field).parameter();
        // The mark gets the staged value beside the typed text, as the two can differ in form. The
        // staging callback set in the constructor later passes each committed word and value to
        // the same marks.
        if (sent)
            m_marks.sent(edit, p, text, s.staging().staged().value);
        else
            m_marks.notWritten(edit, p);
        // The line edit does not see this Enter, so its returnPressed and editingFinished signals
        // do not fire for it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the dialog for the input mode selected in ComboBox4, whose entry index is the place in
// m_dialogs.
void TForm1::Button2Click()
{
    const int index = selectedIndex(m_ui->ComboBox4);
    // Nothing opens when the text is no entry (-1), when the index is past the five places (5 or
    // more), or when the place is still null, as all are until setDialogs() is called.
    if (index < 0 || index >= int(m_dialogs.size()) || !m_dialogs[size_t(index)])
        return;
    m_dialogs[size_t(index)]->openFor(this);
}

