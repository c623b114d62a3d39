// The window's look: fonts and colours of the design, value labels sized
// for their widest texts, names for a screen reader, and the tables of the
// read-only values and lamps the displays fill.
#include "main.h"
#include "ui_main.h"

#include "accessibility.h"
#include "afterpaint.h"
#include "designlook.h"
#include "display.h"
#include "helplabel.h"
#include "keyboard.h"
#include "lampshape.h"
#include "listchoice.h"
#include "parameterimage.h"
#include "textfit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Lists whose design-time text is only a text: no entry selected.
const std::pair<const char *, const char *> kDesignListTexts[] = {
    {"ComboBox4", "analog  input"}, {"ComboBox1", "Deg_60"},     {"ComboBox3", "1 pair"},
    {"ComboBox5", "Active low"},    {"ComboBox6", "low Level Positive"}, {"ComboBox7", "low Level Brake"},
    {"ComboBox2", "1200"},
};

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

QStringList TForm1::lampNames() const
{
    QStringList names;
    for (const LampRow &row : kLampRows)
        names.append(nameFromCaption(findChild<QLabel *>(QLatin1String(row.caption))->text()));
    return names;
}
