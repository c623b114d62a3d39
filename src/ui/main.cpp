#include "main.h"

#include "ui_main.h"

#include "accessibility.h"
#include "afterpaint.h"
#include "apperror.h"
#include "comm.h"
#include "designlook.h"
#include "display.h"
#include "download.h"
#include "drivecommands.h"
#include "drivelink.h"
#include "finddrivedialog.h"
#include "drivesession.h"
#include "fileadoption.h"
#include "filechooser.h"
#include "framelog.h"
#include "handlerguard.h"
#include "inifile.h"
#include "keyboard.h"
#include "linesettingsdialog.h"
#include "linksettings.h"
#include "listchoice.h"
#include "notifier.h"
#include "numerickeys.h"
#include "parameterfiles.h"
#include "parametertable.h"
#include "portinfo.h"
#include "portlist.h"
#include "savedcopy.h"
#include "setpointdialog.h"
#include "settingscheck.h"
#include "silencenotice.h"
#include "textfit.h"
#include "textnumbers.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <cstring>

namespace {

const QString kOpenCaption = QStringLiteral("Open COM Port");
const QString kCloseCaption = QStringLiteral("Close COM Port");
// What the serial port says when it cannot open; it does not name the port.
const QString kSerialOpenError = QStringLiteral("Error opening serial port");
const QString kAddressLockedTip = QStringLiteral("The drive's address while the port is open. Close the port to "
                                                 "change it.");

// Lists whose design-time text is only a text: no entry selected.
const std::pair<const char *, const char *> kDesignListTexts[] = {
    {"ComboBox4", "analog  input"}, {"ComboBox1", "Deg_60"},     {"ComboBox3", "1 pair"},
    {"ComboBox5", "Active low"},    {"ComboBox6", "low Level Positive"}, {"ComboBox7", "low Level Brake"},
    {"ComboBox2", "1200"},
};

} // namespace

void selectEntry(QComboBox *list, int index)
{
    const QSignalBlocker block(list);
    if (index < 0 || index >= list->count()) {
        list->setCurrentIndex(-1);
        list->setEditText(QString());
        rememberShown(list);
        return;
    }
    list->setCurrentIndex(index);
    list->setEditText(list->itemText(index));
    if (QLineEdit *edit = list->lineEdit())
        edit->setCursorPosition(0); // show the start of a text wider than the list
    rememberShown(list);
}

int TForm1::selectedIndex(const QComboBox *list)
{
    const int index = list->currentIndex();
    if (index < 0 || list->itemText(index) != list->currentText())
        return -1;
    return index;
}

TForm1::TForm1(AppContext context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TForm1>()), m_context(context), m_marks(context.session.image())
{
    m_ui->setupUi(this);
    applyDesignLook();
    connectHandlers();

    DriveLink::Hooks &hooks = m_context.link.hooks();
    hooks.fullDisplay = [this] { ServoPrarDisplay(); };
    m_context.session.staging().onCommitted([this](int word, uint16_t value) { m_marks.committed(word, value); });
    hooks.liveDisplay = [this] { LiveValuesDisplay(); };
    hooks.setGauge = [this](int value) { m_ui->Gauge1->setValue(value); };
    m_frameLog = std::make_unique<FrameLog>(m_ui->Memo1);
    hooks.logLine = [this](const QString &line) { m_frameLog->append(line); };
    hooks.portLost = [this] {
        showPortClosed();
        if (m_findDialog)
            m_findDialog->search().fail(m_context.link.lostReason());
    };
    hooks.idle = [this] { m_ui->Gauge1->catchUp(); };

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

TForm1::~TForm1()
{
    DriveLink::Hooks &hooks = m_context.link.hooks();
    hooks.fullDisplay = nullptr;
    hooks.liveDisplay = nullptr;
    hooks.setGauge = nullptr;
    hooks.logLine = nullptr;
    hooks.portLost = nullptr;
    hooks.idle = nullptr;
    m_context.session.staging().onCommitted(nullptr);
    m_context.session.commands().hooks() = {};
    m_context.session.commands().removeWork(this);
    // Before the timer its search waits on.
    delete m_findDialog;
}

namespace {

// The captions that name the entry fields and lists for a screen reader.
const std::pair<const char *, const char *> kCaptionOf[] = {
    {"ComSelBox", "Label9"}, {"ComboBox2", "Label2"},  {"Edit1", "Label33"},     {"Edit2", "Label11"},
    {"Edit3", "Label46"},    {"Edit4", "Label44"},     {"Edit8", "Label47"},     {"Edit9", "Label48"},
    {"Edit10", "Label60"},   {"Edit7", "Label10"},     {"Edit5", "Label55"},     {"Edit6", "Label7"},
    {"ComboBox4", "Label29"}, {"ComboBox1", "Label3"}, {"ComboBox3", "Label4"},  {"ComboBox5", "Label5"},
    {"ComboBox6", "Label59"}, {"ComboBox7", "Label62"},
};

// The read-only values: where the full display takes each text from, and
// the caption a screen reader finds as its label.
struct ValueRow {
    const char *value;
    QString LiveView::*text;
    const char *caption;
};
const ValueRow kValueRows[] = {
    {"Label23", &LiveView::label23, "Label20"}, {"Label22", &LiveView::label22, "Label19"},
    {"Label21", &LiveView::label21, "Label18"}, {"Label13", &LiveView::label13, "Label6"},
    {"Label14", &LiveView::label14, "Label8"},  {"Label56", &LiveView::label56, "Label52"},
    {"Label12", &LiveView::label12, "Label15"}, {"Label26", &LiveView::label26, "Label17"},
    {"Label25", &LiveView::label25, "Label16"}, {"Label28", &LiveView::label28, "Label1"},
    {"Label27", &LiveView::label27, "Label24"},
};

// The warning lamps in the order of their bits: the "yes"/"no" beside each,
// the lamp, and the caption of its row.
struct LampRow {
    const char *value;
    const char *shape;
    const char *caption;
};
const LampRow kLampRows[kLamps] = {
    {"Label37", "Shape1", "Label30"}, {"Label38", "Shape2", "Label31"}, {"Label39", "Shape3", "Label32"},
    {"Label40", "Shape4", "Label34"}, {"Label41", "Shape5", "Label35"}, {"Label42", "Shape6", "Label36"},
    {"Label54", "Shape8", "Label53"},
};

// The widest texts come from the ends of the words' ranges: all digits
// (65535 is 39321 RPM), or a sign (0x8000 is -327.68 A).
const uint16_t kWidestWords[] = {0x0000, 0x7FFF, 0x8000, 0xFFFF};

// Gives each value label a font that holds every text the display can
// put there in the locale of the display.
void fitValueLabels(QWidget *window)
{
    std::vector<LiveView> views;
    for (uint16_t word : kWidestWords) {
        ParameterImage image;
        for (int k = 0; k < kImageWords; ++k)
            image.setWord(k, word);
        views.push_back(liveView(image, QLocale()));
    }
    for (const ValueRow &row : kValueRows) {
        auto *label = window->findChild<QLabel *>(QLatin1String(row.value));
        QStringList texts;
        for (const LiveView &view : views)
            texts.append(view.*row.text);
        fitFontToTexts(label, texts, label->contentsRect().width());
    }
    for (const LampRow &row : kLampRows) {
        auto *label = window->findChild<QLabel *>(QLatin1String(row.value));
        fitFontToTexts(label, {lampText(true), lampText(false)}, label->contentsRect().width());
    }
}

// Names for a screen reader, from the captions the window shows.
void nameControls(QWidget *window)
{
    auto label = [window](const char *name) { return window->findChild<QLabel *>(QLatin1String(name)); };
    for (const auto &[control, caption] : kCaptionOf) {
        auto *w = window->findChild<QWidget *>(QLatin1String(control));
        const QString name = nameFromCaption(label(caption)->text());
        w->setAccessibleName(name);
        // On Linux a list's name is its text; its label comes from the
        // caption as the list's buddy, and its text field is named.
        label(caption)->setBuddy(w);
        if (auto *list = qobject_cast<QComboBox *>(w); list && list->lineEdit())
            list->lineEdit()->setAccessibleName(name);
    }
    for (const ValueRow &row : kValueRows)
        label(row.caption)->setBuddy(label(row.value));
    for (const LampRow &row : kLampRows) {
        label(row.caption)->setBuddy(label(row.value));
        window->findChild<LampShape *>(QLatin1String(row.shape))->setCaption(nameFromCaption(label(row.caption)->text()));
    }
}

} // namespace

void TForm1::applyDesignLook()
{
    setFixedSize(kClientWidth, kClientHeight); // resize requests are refused
    // A long port path keeps its device name in view.
    elideInTheMiddle(m_ui->ComSelBox);
    setFont(designFont(kSansSerif, 11));
    const QFont song13 = designFont(kSongTi, 13);
    m_ui->GroupBox1->setFont(song13);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->Button12), static_cast<QWidget *>(m_ui->Button15),
                       static_cast<QWidget *>(m_ui->Button16), static_cast<QWidget *>(m_ui->Label29)})
        w->setFont(song13);
    m_ui->Label58->setFont(designFont(kSansSerif, 13));
    m_ui->Label57->setFont(designFont(kSansSerif, 16));
    m_ui->Label51->setFont(designFont(kSansSerif, 16));
    m_ui->Label51->setAutoFillBackground(true);
    QPalette help = m_ui->Label51->palette();
    help.setColor(QPalette::Window, QColor(192, 192, 192));
    help.setColor(QPalette::WindowText, QColor(255, 0, 255));
    m_ui->Label51->setPalette(help);
    m_ui->Label51->setText(kHelpText);

    // A widget with a style sheet does not inherit its parent's font.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (!w->styleSheet().isEmpty() && !w->testAttribute(Qt::WA_SetFont))
            w->setFont(w->parentWidget()->font());
    }
    fitLabelsToText(this);
    for (const auto &[name, text] : kDesignListTexts) {
        auto *list = findChild<QComboBox *>(QLatin1String(name));
        const QSignalBlocker block(list);
        list->setCurrentIndex(-1);
        list->setEditText(QString::fromUtf8(text));
        list->lineEdit()->setCursorPosition(0);
        rememberShown(list);
    }
    m_ui->Label43->lower(); // beneath the page control: never seen
    m_ui->PageControl1->setCurrentIndex(0);

    fitValueLabels(this);
    nameControls(this);
    // Resolved once: every read shows them. Their size is fixed, so that a
    // new text repaints the label without asking its group box for a layout.
    for (const ValueRow &row : kValueRows)
        m_values.push_back({findChild<QLabel *>(QLatin1String(row.value)), row.text});
    for (size_t i = 0; i < m_lamps.size(); ++i)
        m_lamps[i] = {findChild<QLabel *>(QLatin1String(kLampRows[i].value)),
                      findChild<LampShape *>(QLatin1String(kLampRows[i].shape))};
    for (const auto &[label, text] : m_values)
        label->setFixedSize(label->size());
    for (const auto &[label, shape] : m_lamps)
        label->setFixedSize(label->size());

    m_ui->Gauge1->setAccessibleName(QStringLiteral("Progress"));
    m_ui->Memo1->setAccessibleName(QStringLiteral("Frame log"));
    for (QComboBox *list : findChildren<QComboBox *>())
        showWholeEntries(list);
    // The frame log lies beyond the page's edge but for one column.
    paintOnlyOutsideParent(m_ui->Memo1);
}

void TForm1::guarded(const std::function<void()> &body)
{
    runGuarded(m_context.notifier, body);
}

void TForm1::connectHandlers()
{
    DriveSession &s = m_context.session;
    auto click = [this](QPushButton *button, std::function<void()> body) {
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
            bool sent = false;
            guarded([&] { sent = body(); });
            if (sent)
                m_marks.written(list);
            else
                m_marks.notWritten(list, parameterNamed(setting));
            return sent;
        });
        connect(list, &QComboBox::currentIndexChanged, this, touched);
        connect(list, &QComboBox::editTextChanged, this, touched);
    };
    chosen(m_ui->ComboBox4, "InputSelect", [this, &s] { return s.editor().ComboBox4Change(selectedIndex(m_ui->ComboBox4)); });
    chosen(m_ui->ComboBox1, "HallPhase", [this, &s] { return s.editor().hallPhaseChosen(selectedIndex(m_ui->ComboBox1)); });
    chosen(m_ui->ComboBox3, "PolePairs", [this, &s] { return s.editor().polePairChosen(selectedIndex(m_ui->ComboBox3)); });
    chosen(m_ui->ComboBox5, "EnPolarity", [this, &s] { return s.editor().polarityChosen(0, selectedIndex(m_ui->ComboBox5)); });
    chosen(m_ui->ComboBox7, "BkPolarity", [this, &s] { return s.editor().polarityChosen(1, selectedIndex(m_ui->ComboBox7)); });
    chosen(m_ui->ComboBox6, "FrPolarity", [this, &s] { return s.editor().polarityChosen(2, selectedIndex(m_ui->ComboBox6)); });

    for (EditField field : {EditField::Edit7, EditField::Edit5, EditField::Edit6, EditField::Edit2,
                            EditField::Edit3, EditField::Edit4, EditField::Edit8, EditField::Edit9,
                            EditField::Edit10}) {
        auto *edit = findChild<QLineEdit *>(QLatin1String(editFieldInfo(field).objectName));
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
    const QVariant fieldProperty = edit ? edit->property("editField") : QVariant();
    if (!fieldProperty.isValid())
        return QWidget::eventFilter(watched, event);
    const auto field = EditField(fieldProperty.toInt());
    auto *key = static_cast<QKeyEvent *>(event);
    // The locale of the display, so that the separator shown can be typed.
    if (!numericKeyPasses(key, editFieldInfo(field).decimals(), QLocale()))
        return true; // swallowed
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QString text = edit->text();
        DriveSession &s = m_context.session;
        bool sent = false;
        guarded([&] { sent = s.editor().commitField(field, text); });
        const Parameter &p = editFieldInfo(field).parameter();
        if (sent)
            m_marks.sent(edit, p, text, s.staging().staged().value);
        else
            m_marks.notWritten(edit, p);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QStringList TForm1::lampNames() const
{
    QStringList names;
    for (const LampRow &row : kLampRows)
        names.append(nameFromCaption(findChild<QLabel *>(QLatin1String(row.caption))->text()));
    return names;
}

bool TForm1::linkOpen() const
{
    return m_ui->Button13->text() != kOpenCaption;
}

QString TForm1::settingsFile() const
{
    return QDir(m_context.settingsFolder).filePath(kIniFileName);
}

void TForm1::FormCreate()
{
    guarded([this] {
        m_ui->ComSelBox->clear();
        m_portList = new PortList(m_ui->ComSelBox, m_context.comm, {m_context.deviceRoot, m_context.sysRoot});
        m_portList->refresh();
        // One read for every entry. A file refused (not a regular file, too
        // large) gives the defaults, and is said once the window is up, so
        // that the box opens over it.
        const IniFile ini(settingsFile());
        if (!ini.refusal().isEmpty())
            QTimer::singleShot(0, this, [this, text = ini.refusal()] { m_context.notifier.message(text); });
        const LinkSettings settings = LinkSettings::load(ini);
        m_line = LineSettings::load(ini);
        m_portList->setRecent(m_line.recentPorts);
        if (settings.portIndex < 0 && !m_line.recentPorts.isEmpty())
            selectEntry(m_ui->ComSelBox, m_ui->ComSelBox->findText(m_line.recentPorts.first(), Qt::MatchExactly));
        else
            selectEntry(m_ui->ComSelBox, settings.portIndex < m_portList->probedCount() ? settings.portIndex : -1);
        selectEntry(m_ui->ComboBox2, settings.baudIndex);
        m_ui->Edit1->setText(settings.terminal);
    });
}

void TForm1::FormClose()
{
    // Shown once; a folder that cannot be written must not keep the user in.
    // A file refused at start is left alone.
    guarded([this] {
        IniFile ini(settingsFile());
        const int port = portIndex();
        // A name typed and not opened comes back at the next start too.
        if (port < 0)
            m_line.rememberPort(m_ui->ComSelBox->currentText());
        m_line.store(ini);
        LinkSettings{port, selectedIndex(m_ui->ComboBox2), m_ui->Edit1->text()}.save(ini);
    });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    m_frameLog->flush();
    FormClose();
    for (SetpointDialog *dialog : m_dialogs) {
        if (dialog)
            dialog->close();
    }
    event->accept();
}

void TForm1::Button13Click()
{
    if (linkOpen()) {
        // Closing reads none of the texts, so a bad one never keeps the port open.
        showPortClosed();
        m_context.comm.stopComm();
        m_context.link.resetReceiver();
        return;
    }
    // Every text is checked before the port opens: a port opened with a bad
    // address would send the next write to the wrong drive, or to all.
    const uint8_t address = parseTerminalAddress(m_ui->Edit1->text());
    const int32_t baud = textToInt(m_ui->ComboBox2->currentText());
    const QString port = m_ui->ComSelBox->currentText();
    m_context.comm.setCommName(port);
    m_context.comm.setBaudRate(baud);
    m_line.applyTo(m_context.comm, m_context.link);
    try {
        m_context.comm.startComm();
    } catch (const ECommsError &e) {
        // With several ports about, the box says which one would not open.
        const QString message = e.message() == kSerialOpenError && !port.isEmpty()
            ? QStringLiteral("%1 %2.").arg(e.message(), port)
            : e.message();
        // "Permission denied" alone does not say what to do about it.
        if (!isPermissionError(e.osError()))
            throw ECommsError(message, e.osError(), e.detail());
        throw ECommsError(message, e.osError(),
                          QString::fromLocal8Bit(std::strerror(e.osError())) + QStringLiteral(".\n\n")
                              + permissionHelp(port));
    }
    if (portIndex() < 0) {
        m_line.rememberPort(port);
        m_portList->setRecent(m_line.recentPorts);
    }
    m_ui->Button13->setText(kCloseCaption);
    // Every request goes to this address until the port closes: a new one
    // typed meanwhile would show one drive's values as another's.
    m_ui->Edit1->setReadOnly(true);
    m_ui->Edit1->setToolTip(kAddressLockedTip);
    m_context.link.setTerminalAddress(address);
    m_context.link.resetReceiver();
    // It may lead to another drive than the values held.
    m_context.session.image().forgetDrive();
}

int TForm1::portIndex() const
{
    const int index = selectedIndex(m_ui->ComSelBox);
    return !m_portList || index < m_portList->probedCount() ? index : -1;
}

void TForm1::showLineSettings()
{
    if (!m_lineDialog) {
        m_lineDialog = new LineSettingsDialog(this);
        connect(m_lineDialog, &QDialog::accepted, this, [this] {
            const LineSettings chosen = m_lineDialog->chosen();
            m_line.parity = chosen.parity;
            m_line.stopBits = chosen.stopBits;
            m_line.echo = chosen.echo;
            // The echo holds from the next request; parity and stop bits
            // wait for the next opening of the port.
            m_context.link.setEchoMode(m_line.echo);
        });
    }
    m_lineDialog->showFor(m_line);
}

void TForm1::showPortClosed()
{
    m_ui->Button13->setText(kOpenCaption);
    m_ui->Edit1->setReadOnly(false);
    m_ui->Edit1->setToolTip(QString());
}

void TForm1::Button2Click()
{
    const int index = selectedIndex(m_ui->ComboBox4);
    if (index < 0 || index >= int(m_dialogs.size()) || !m_dialogs[size_t(index)])
        return;
    m_dialogs[size_t(index)]->openFor(this);
}

void TForm1::Button11Click()
{
    // Loading replaces the copy the download is writing from, and the
    // download needs the port.
    if (refusedToSend(m_context.link))
        return;
    const QString name = m_context.files.openFileName();
    if (name.isEmpty())
        return;
    DriveSession &s = m_context.session;
    // Judged as entries would be: by the drive's ceiling once it was read.
    // What a text file does not set stays what the window holds from the
    // drive or a file, 0 where it holds nothing.
    const int variant = s.image().fromDrive(DriveVariant) ? s.image().driveVariantCode() : kVariantOfWords;
    const FileAdoption adoption = adoptParameterFile(name, heldWords(s.image()), {variant});
    if (!adoption.unreadable.isEmpty())
        throw AppError(adoption.unreadable);
    if (!adoption.accepted()) {
        m_context.notifier.message(adoption.refusal(QLocale()));
        return;
    }
    s.image() = imageOf(adoption.words);
    s.image().markFromFile();
    ServoReadWriteData_PrarDisplay();
    m_ui->Gauge1->setValue(0);
    // The closed dialog leaves the window to repaint, in synchronous round
    // trips to the display: the first write waits for that, so that no
    // answer of the drive waits on it. Nothing else is sent meanwhile.
    ParameterDownload &download = s.download();
    download.prepare();
    m_ui->Gauge1->catchUp(); // its 0 painted with the rest, not a frame later amid the writes
    AfterPaint::run(this, [this, &download] { runGuarded(m_context.notifier, [&download] { download.sendFirst(); }); });
}

void TForm1::Button15Click()
{
    // Such a file would download zeros, or another drive's values, into
    // the settings: the question says which.
    const QString what = unheldCopyText(m_context.session.image());
    if (what.isEmpty()) {
        saveToFile();
        return;
    }
    m_context.notifier.askThen(what + QStringLiteral(" Save it anyway?"), QStringLiteral("Save"),
                               [this] { saveToFile(); });
}

void TForm1::saveToFile()
{
    const QString name = m_context.files.saveFileName();
    if (name.isEmpty())
        return;
    const RegisterBlock &words = m_context.session.image().words();
    writeParameterFile(name, words, stampNow());
    // Saved all the same, as a backup of what the window holds; judged as a
    // load of the file would judge it, by its own variant.
    const std::vector<SettingFailure> failures = checkDownload(words, kVariantOfWords);
    if (!failures.empty())
        m_context.notifier.message(notLoadableText(QFileInfo(name).fileName(), failures, QLocale()));
}

namespace {

// A read shows mostly what is shown already: setting an unchanged text or
// entry would only repaint it.
void display(QLineEdit *edit, const QString &text)
{
    if (edit->text() == text)
        return;
    const QSignalBlocker block(edit);
    edit->setText(text);
}

void display(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void display(QComboBox *list, int index)
{
    const bool same = index >= 0 && index < list->count()
        ? TForm1::selectedIndex(list) == index
        : list->currentIndex() < 0 && list->currentText().isEmpty();
    if (!same)
        selectEntry(list, index);
}

} // namespace

void TForm1::applySettings(const SettingsView &v)
{
    m_marks.clear(); // the fields show the copy again
    // The same values over untouched fields and lists: all is shown.
    if (!m_settingsTouched && m_settingsShown == v)
        return;
    display(m_ui->Edit7, v.edit7);
    display(m_ui->Edit5, v.edit5);
    display(m_ui->Edit6, v.edit6);
    display(m_ui->Edit2, v.edit2);
    display(m_ui->Edit3, v.edit3);
    display(m_ui->ComboBox1, v.hallPhase);
    if (v.polePair)
        display(m_ui->ComboBox3, *v.polePair);
    display(m_ui->ComboBox4, v.inputSelect);
    display(m_ui->Edit4, v.edit4);
    display(m_ui->Edit8, v.edit8);
    display(m_ui->Edit9, v.edit9);
    display(m_ui->Edit10, v.edit10);
    display(m_ui->ComboBox5, v.enSignal);
    display(m_ui->ComboBox6, v.frSignal);
    display(m_ui->ComboBox7, v.bkSignal);
    m_settingsShown = v;
    m_settingsTouched = false;
}

void TForm1::applyLive(const LiveView &v)
{
    // Only the displays write these: what differs from the view shown last
    // is all there is to change.
    const LiveView *last = m_liveShown ? &*m_liveShown : nullptr;
    if ((!last || last->title != v.title) && windowTitle() != v.title)
        setWindowTitle(v.title);
    for (const auto &[label, text] : m_values) {
        if (!last || last->*text != v.*text)
            display(label, v.*text);
    }
    for (size_t i = 0; i < m_lamps.size(); ++i) {
        const bool set = v.lamps[i];
        if (last && last->lamps[i] == set)
            continue;
        display(m_lamps[i].first, lampText(set));
        const QColor color = set ? LampShape::kSetColor : LampShape::kClearColor;
        if (m_lamps[i].second->color() != color)
            m_lamps[i].second->setColor(color);
    }
    m_liveShown = v;
}

void TForm1::ServoPrarDisplay()
{
    const QLocale locale;
    LiveValuesDisplay(locale);
    // Every read puts the drive's values back into the fields, also over
    // text typed and not entered.
    applySettings(m_views.settings(m_context.session.image(), locale));
}

void TForm1::LiveValuesDisplay(const QLocale &locale)
{
    // Only the displays write the read-only values: what they showed last
    // is what the window shows.
    bool changed = false;
    const LiveView &view = m_views.live(m_context.session.image(), locale, &changed);
    if (changed)
        applyLive(view);
}

void TForm1::ServoReadWriteData_PrarDisplay()
{
    applySettings(m_views.settings(m_context.session.image(), QLocale()));
}
