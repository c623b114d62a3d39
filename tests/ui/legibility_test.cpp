#include "layoutrows.h"
#include "uifixture.h"

#include "boxnotifier.h"
#include "display.h"
#include "textfit.h"
#include "ui_Ain.h"
#include "units.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOption>
#include <QMap>
#include <QTest>

namespace {

// Sets the default locale for one scope and restores the one before.
struct LocaleScope {
    QLocale saved;
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
};

const QLocale kPoint(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

// A text's width as the screen may lay it out: unhinted at scale 2 (and
// offscreen), fully hinted on some desktops at scale 1.
int screenAdvance(const QFont &font, const QString &text)
{
    int widest = 0;
    for (QFont::HintingPreference hinting : {QFont::PreferNoHinting, QFont::PreferFullHinting}) {
        QFont hinted = font;
        hinted.setHintingPreference(hinting);
        widest = std::max(widest, QFontMetrics(hinted).horizontalAdvance(text));
    }
    return widest;
}

// The width a control has for its text.
int textRoom(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QStyleOptionFrame panel;
        panel.initFrom(edit);
        panel.rect = edit->rect();
        panel.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &panel, edit);
        const QMargins margins = edit->textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * 2; // and the field's own 2 px a side
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->width() - 2 * 8; // the title stands clear of the frame's ends
    return w->contentsRect().width();
}

QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->title();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return {};
}

// The first control placed over a label's text, nullptr if none is.
QWidget *coveringText(QLabel *label, int advance)
{
    const QRect text(label->geometry().topLeft(), QSize(advance, label->height()));
    const QObjectList &siblings = label->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
        auto *w = qobject_cast<QWidget *>(siblings.at(i));
        if (w && !w->isWindow() && w->geometry().intersects(text))
            return w;
    }
    return nullptr;
}

// Fails, naming the control, when text does not fit w, or a control
// covers it.
void expectFits(QWidget *w, const QString &text)
{
    const int advance = screenAdvance(w->font(), text);
    EXPECT_LE(advance, textRoom(w)) << w->objectName().toStdString() << " \"" << text.toStdString() << "\" in "
                                    << w->font().family().toStdString() << " " << w->font().pixelSize() << " px";
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const QWidget *cover = coveringText(label, advance);
        EXPECT_EQ(cover, nullptr) << label->objectName().toStdString() << " is covered by "
                                  << cover->objectName().toStdString();
    }
}

QAccessible::Role roleOf(const char *className)
{
    const std::pair<const char *, QAccessible::Role> roles[] = {
        {"QLabel", QAccessible::StaticText},    {"QPushButton", QAccessible::Button},
        {"QGroupBox", QAccessible::Grouping},   {"QLineEdit", QAccessible::EditableText},
        {"QComboBox", QAccessible::ComboBox},   {"QPlainTextEdit", QAccessible::EditableText},
        {"Gauge", QAccessible::ProgressBar},
    };
    for (const auto &[name, role] : roles) {
        if (is(name, className))
            return role;
    }
    return QAccessible::NoRole;
}

bool labelledBy(QAccessibleInterface *access, QWidget *caption)
{
    for (const auto &[other, relation] : access->relations(QAccessible::Label)) {
        if (other->object() == caption)
            return true;
    }
    return false;
}

TEST(LayoutTable, EveryControlIsNamedForScreenReadersAndShowsItsWholeText)
{
    WindowFixture f;
    const QHash<QString, QString> ownNames = {{QStringLiteral("Memo1"), QStringLiteral("Frame log")},
                                              {QStringLiteral("Gauge1"), QStringLiteral("Progress")}};
    for (const LayoutRow &row : kLayout) {
        SCOPED_TRACE(row.name);
        auto *w = f.form.findChild<QWidget *>(QLatin1String(row.name));
        ASSERT_NE(w, nullptr);
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), roleOf(row.className));
        // Fields, lists and values are labelled by the caption beside them.
        const bool captioned = is(row.className, "QLineEdit") || is(row.className, "QComboBox")
            || (is(row.className, "QLabel") && !*row.text);
        if (captioned) {
            const LayoutRow *captionRow = captionRowOf(row);
            ASSERT_NE(captionRow, nullptr);
            auto *caption = f.form.findChild<QLabel *>(QLatin1String(captionRow->name));
            EXPECT_TRUE(labelledBy(access, caption)) << captionRow->name;
            const QString spoken = spokenCaption(caption->text());
            if (auto *list = qobject_cast<QComboBox *>(w)) {
                // Linux names a list by its text; its text field and the list
                // itself elsewhere by the caption.
                EXPECT_EQ(list->accessibleName(), spoken);
                EXPECT_EQ(QAccessible::queryAccessibleInterface(list->lineEdit())->text(QAccessible::Name), spoken);
            } else if (is(row.className, "QLineEdit")) {
                EXPECT_EQ(access->text(QAccessible::Name), spoken);
            } else {
                EXPECT_EQ(access->text(QAccessible::Name), caption->text()); // no value yet
            }
        } else {
            EXPECT_EQ(access->text(QAccessible::Name), ownNames.value(QLatin1String(row.name), textOf(w)));
        }
        // Lists show their whole text in their tooltip and open list.
        if (!is(row.className, "QComboBox") && !textOf(w).isEmpty())
            expectFits(w, textOf(w));
    }
    // The warning rows' captions, outside the table.
    for (QLabel *caption : f.ui.GroupBox11->findChildren<QLabel *>()) {
        SCOPED_TRACE(caption->objectName().toStdString());
        expectFits(caption, caption->text());
    }
}

TEST(LayoutTable, EveryDialogTextFitsItsBox)
{
    WindowFixture f;
    for (SetpointDialog *dialog : {static_cast<SetpointDialog *>(&f.form2), static_cast<SetpointDialog *>(&f.form3),
                                   static_cast<SetpointDialog *>(&f.form4), static_cast<SetpointDialog *>(&f.form5),
                                   static_cast<SetpointDialog *>(&f.form6)}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        int checked = 0;
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            if (textOf(w).isEmpty())
                continue;
            expectFits(w, textOf(w));
            ++checked;
        }
        EXPECT_GE(checked, 4); // at least a caption, "RPM", OK and Exit
        // A field holds the fastest speed the drive can have.
        for (QLineEdit *field : dialog->controls().fields)
            expectFits(field, QString::number(kMaxRpm));
    }
    // The one that was cut: its font now holds it in the designed box.
    EXPECT_EQ(f.form2.ui()->Label1->geometry(), QRect(8, 20, 271, 13));
}

// The widest of many texts in a font. The sum of the characters' own
// advances, which needs no shaping, leaves a few candidates per width;
// only those are laid out. Kerning moves a text by a pixel at most.
class WidestText {
public:
    explicit WidestText(const QFont &font) : m_font(font), m_metrics(font) {}

    void add(const QString &text)
    {
        int estimate = 0;
        for (QChar c : text)
            estimate += charAdvance(c);
        if (estimate < m_most - kSlack)
            return;
        m_most = std::max(m_most, estimate);
        QStringList &same = m_candidates[estimate];
        if (same.size() < kPerWidth && !same.contains(text))
            same.append(text);
    }
    // The widest text and its width as the screen may lay it out.
    std::pair<QString, int> widest() const
    {
        std::pair<QString, int> best{QString(), -1};
        for (auto it = m_candidates.lowerBound(m_most - kSlack); it != m_candidates.end(); ++it) {
            for (const QString &text : it.value()) {
                const int advance = screenAdvance(m_font, text);
                if (advance > best.second)
                    best = {text, advance};
            }
        }
        return best;
    }

private:
    static constexpr std::array<int, 256> filled(int value)
    {
        std::array<int, 256> all{};
        for (int &each : all)
            each = value;
        return all;
    }
    static constexpr int kSlack = 3;
    static constexpr int kPerWidth = 16;
    int charAdvance(QChar c)
    {
        if (c.unicode() < m_latin1.size()) {
            int &advance = m_latin1[c.unicode()];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(c);
            return advance;
        }
        return m_metrics.horizontalAdvance(c);
    }

    QFont m_font;
    QFontMetrics m_metrics;
    std::array<int, 256> m_latin1 = filled(-1);
    QMap<int, QStringList> m_candidates;
    int m_most = 0;
};

// Every text the full display can put into each value label, over the
// whole range of its word, in a point and in a comma locale.
TEST(ValueLabels, HoldEveryValueOfTheirWordsInBothLocales)
{
    const std::pair<const char *, QString LiveView::*> labels[] = {
        {"Label23", &LiveView::label23}, {"Label22", &LiveView::label22}, {"Label21", &LiveView::label21},
        {"Label13", &LiveView::label13}, {"Label14", &LiveView::label14}, {"Label56", &LiveView::label56},
        {"Label12", &LiveView::label12}, {"Label26", &LiveView::label26}, {"Label25", &LiveView::label25},
        {"Label28", &LiveView::label28}, {"Label27", &LiveView::label27},
    };
    for (const QLocale &locale : {kPoint, kComma}) {
        SCOPED_TRACE(locale.name().toStdString());
        const LocaleScope scope(locale);
        WindowFixture f;
        std::map<std::string, WidestText> widest;
        for (const auto &[name, text] : labels)
            widest.emplace(name, f.form.findChild<QLabel *>(QLatin1String(name))->font());
        for (int value = 0; value <= 0xFFFF; ++value) {
            ParameterImage image;
            for (int k = 0; k < kImageWords; ++k)
                image.setWord(k, uint16_t(value));
            const LiveView view = liveView(image, locale);
            for (const auto &[name, text] : labels)
                widest.at(name).add(view.*text);
        }
        for (const auto &[name, texts] : widest) {
            SCOPED_TRACE(name);
            expectFits(f.form.findChild<QLabel *>(QLatin1String(name.c_str())), texts.widest().first);
        }
        // The sweep reached the longest texts.
        EXPECT_EQ(widest.at("Label13").widest().first.size(), QStringLiteral("39321 RPM").size());
        EXPECT_EQ(widest.at("Label56").widest().first.size(), QStringLiteral("-327,68 A").size());
        for (const char *lamp : {"Label37", "Label38", "Label39", "Label40", "Label41", "Label42", "Label54"}) {
            SCOPED_TRACE(lamp);
            for (bool set : {true, false})
                expectFits(f.form.findChild<QLabel *>(QLatin1String(lamp)), lampText(set));
        }

        // The window shows the extremes in those labels, in the designed boxes.
        f.drive.setReg(VelFeed, 0xFFFF);
        f.drive.setReg(VelFeedback, 5000);
        f.drive.setReg(CurFeedback, 0x8000);
        f.drive.setReg(SupplyVoltage, 0xFFFF);
        f.openLink();
        f.readDrive();
        const std::tuple<QLabel *, QString, QRect> shown[] = {
            {f.ui.Label13, QStringLiteral("39321 RPM"), QRect(84, 24, 50, 15)},
            {f.ui.Label14, QStringLiteral("3000 RPM"), QRect(84, 48, 50, 15)},
            {f.ui.Label56, QStringLiteral("-327") + locale.decimalPoint() + QStringLiteral("68 A"), QRect(84, 72, 49, 15)},
            {f.ui.Label21, QStringLiteral("655") + locale.decimalPoint() + QStringLiteral("35 V"), QRect(112, 24, 50, 15)},
        };
        for (const auto &[label, text, box] : shown) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_EQ(label->text(), text);
            EXPECT_EQ(label->geometry(), box);
            expectFits(label, label->text());
        }
    }
}

TEST(EntryFields, HoldEveryValueOfTheirWordsInBothLocales)
{
    const std::pair<const char *, QString SettingsView::*> fields[] = {
        {"Edit7", &SettingsView::edit7}, {"Edit5", &SettingsView::edit5}, {"Edit6", &SettingsView::edit6},
        {"Edit2", &SettingsView::edit2}, {"Edit3", &SettingsView::edit3}, {"Edit4", &SettingsView::edit4},
        {"Edit8", &SettingsView::edit8}, {"Edit9", &SettingsView::edit9}, {"Edit10", &SettingsView::edit10},
    };
    for (const QLocale &locale : {kPoint, kComma}) {
        SCOPED_TRACE(locale.name().toStdString());
        const LocaleScope scope(locale);
        WindowFixture f;
        std::map<std::string, WidestText> widest;
        for (const auto &[name, text] : fields)
            widest.emplace(name, f.form.findChild<QLineEdit *>(QLatin1String(name))->font());
        for (int value = 0; value <= 0xFFFF; ++value) {
            ParameterImage image;
            for (int k = 0; k < kImageWords; ++k)
                image.setWord(k, uint16_t(value));
            const SettingsView view = settingsView(image, locale);
            for (const auto &[name, text] : fields)
                widest.at(name).add(view.*text);
        }
        for (const auto &[name, texts] : widest) {
            SCOPED_TRACE(name);
            expectFits(f.form.findChild<QLineEdit *>(QLatin1String(name.c_str())), texts.widest().first);
        }
        EXPECT_EQ(widest.at("Edit6").widest().first.size(), QStringLiteral("131070").size());
    }
}

// The widest entry's text in the open list's font.
int widestEntry(QComboBox *list)
{
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, screenAdvance(list->view()->font(), list->itemText(i)));
    return widest;
}

TEST(Lists, PortFieldCutsALongPathInTheMiddleAndKeepsItWhole)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    QLineEdit *edit = f.ui.ComSelBox->lineEdit();
    const QString ellipsis(QChar(0x2026));
    struct Row {
        const char *name;
        QString path;
        bool focused;
        QString kept; // what the cut keeps at the end; none: shown whole
    };
    const QString longPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-sim1");
    const Row rows[] = {
        {"long name, at rest: its end", longPath, false, QStringLiteral("-sim1")},
        {"long, being edited", longPath, true, {}},
        {"fits", QStringLiteral("drive"), false, {}},
        {"short name", QStringLiteral("/dev/ttyS0"), false, QStringLiteral("/ttyS0")},
        {"pty of a simulator", QStringLiteral("/tmp/bldc-sim-16432/sim1"), false, QStringLiteral("/sim1")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.focused)
            edit->setFocus(Qt::MouseFocusReason);
        else
            f.ui.Button13->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(edit->hasFocus(), r.focused);
        f.ui.ComSelBox->setEditText(r.path);
        // The text itself stays whole, and the tooltip shows it.
        EXPECT_EQ(f.ui.ComSelBox->currentText(), r.path);
        EXPECT_EQ(f.ui.ComSelBox->toolTip(), r.path);
        const QString shown = middleElidedText(edit);
        if (r.kept.isEmpty()) {
            EXPECT_EQ(shown, r.path);
            continue;
        }
        // The start of the path, if any, and its end around the cut.
        const qsizetype cut = shown.indexOf(ellipsis);
        ASSERT_GE(cut, 0) << shown.toStdString();
        EXPECT_TRUE(r.path.startsWith(shown.left(cut))) << shown.toStdString();
        EXPECT_TRUE(r.path.endsWith(shown.mid(cut + 1))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(r.kept)) << shown.toStdString();
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(shown), edit->contentsRect().width());
        // Painted where and as the field paints a text of its own.
        const QImage cutImage = edit->grab().toImage();
        {
            const QSignalBlocker block(edit);
            edit->setText(shown);
            edit->setCursorPosition(0);
        }
        EXPECT_EQ(middleElidedText(edit), shown); // fits as it is
        EXPECT_EQ(edit->grab().toImage(), cutImage);
    }

    // Opening takes the whole path, however it is shown.
    f.ui.Button13->setFocus(Qt::TabFocusReason);
    f.ui.ComSelBox->setEditText(longPath);
    ASSERT_NE(middleElidedText(edit), longPath);
    f.ui.Button13->click();
    EXPECT_EQ(f.comm.commName(), longPath);
}

TEST(Lists, OpenListShowsWholeEntriesAndTheClosedOneItsTextAsTooltip)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    // Long device names, as udev gives them; added after the start.
    f.ui.ComSelBox->addItem(QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    f.ui.ComSelBox->addItem(QStringLiteral("/dev/ttyUSB0"));
    for (QComboBox *list : f.form.findChildren<QComboBox *>()) {
        SCOPED_TRACE(list->objectName().toStdString());
        ASSERT_GT(list->count(), 0);
        list->showPopup();
        QAbstractItemView *view = list->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        for (int i = 0; i < list->count(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            EXPECT_GE(view->visualRect(index).width(), view->sizeHintForIndex(index).width()) << i;
            EXPECT_GE(view->viewport()->width(), widestEntry(list)) << i;
        }
        list->hidePopup();
    }
    // Wider than the closed list where an entry needs it.
    EXPECT_GT(f.ui.ComboBox6->view()->minimumWidth(), f.ui.ComboBox6->width()); // "high Level Positive"

    // Removing the long entry narrows the open list again.
    const int wide = f.ui.ComSelBox->view()->minimumWidth();
    f.ui.ComSelBox->removeItem(0);
    EXPECT_LT(f.ui.ComSelBox->view()->minimumWidth(), wide);

    // The tooltip follows the text, however it changes.
    struct Row {
        const char *name;
        std::function<void()> change;
        QComboBox *list;
        QString tip;
    };
    const Row rows[] = {
        {"design-time text", [] {}, f.ui.ComboBox6, QStringLiteral("low Level Positive")},
        {"selected by the program", [&] { selectEntry(f.ui.ComboBox4, 3); }, f.ui.ComboBox4,
         QStringLiteral("X1,X2,X3 Sel mode1")},
        {"cleared by the program", [&] { selectEntry(f.ui.ComboBox4, 9); }, f.ui.ComboBox4, QString()},
        {"typed", [&] { QTest::keyClicks(f.ui.ComSelBox->lineEdit(), QStringLiteral("/dev/pts/7")); },
         f.ui.ComSelBox, f.ui.ComSelBox->currentText() + QStringLiteral("/dev/pts/7")},
        {"chosen by the user", [&] { f.ui.ComboBox7->setCurrentIndex(0); }, f.ui.ComboBox7,
         QStringLiteral("high Level Brake")},
        {"shown by a read", [&] { f.drive.setReg(InputSelect, 4); f.openLink(); f.readDrive(); }, f.ui.ComboBox4,
         QStringLiteral("X1,X2,X3 Sel mode2")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        r.change();
        EXPECT_EQ(r.list->toolTip(), r.tip);
        EXPECT_EQ(r.list->toolTip(), r.list->currentText());
    }
}

// The frame log lies at page x 760, one pixel inside the page.
TEST(HiddenControls, NoEdgeOfTheFrameLogShowsOnThePage)
{
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    QWidget *page = f.ui.TabSheet1;
    ASSERT_GT(page->width(), 760); // else nothing could show
    // The column at x 760, beside the log and above it, where the page is bare.
    auto column = [&] {
        const QImage shot = page->grab().toImage();
        QList<QRgb> beside;
        for (int y = 80; y < 80 + 177; ++y)
            beside.append(shot.pixel(760, y));
        return std::make_pair(beside, shot.pixel(760, 60));
    };
    const auto [beside, bare] = column();
    for (QRgb pixel : beside)
        EXPECT_EQ(pixel, bare);
    EXPECT_TRUE(f.ui.Memo1->isVisible());
    EXPECT_EQ(f.ui.Memo1->geometry(), QRect(760, 80, 293, 177));

    // Unmasked, its frame shows there: the check above can see it.
    f.ui.Memo1->clearMask();
    const auto [unmasked, bareAgain] = column();
    EXPECT_NE(unmasked[unmasked.size() / 2], bareAgain);
}

// No number on the window uses the other locale's separator.
TEST(DecimalSeparator, EveryNumberShownUsesTheLocalesSeparator)
{
    for (const QLocale &locale : {kComma, kPoint}) {
        SCOPED_TRACE(locale.name().toStdString());
        const LocaleScope scope(locale);
        WindowFixture f;
        f.drive.setReg(CurrentLimit, 1234);
        f.drive.setReg(AdcOffset, 8192);
        f.drive.setReg(SvInputVoltage, 40960);
        f.drive.setReg(SupplyVoltage, 2450);
        f.drive.setReg(CurFeedback, 0xFF9C);
        f.drive.setReg(RiseTime, 15);
        f.drive.setReg(DecTime, 25);
        f.openLink();
        f.readDrive();
        const QChar own = locale.decimalPoint().at(0);
        const QChar other = own == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        const QRegularExpression wrong(QStringLiteral("\\d\\") + other + QStringLiteral("\\d"));
        const QRegularExpression right(QStringLiteral("\\d\\") + own + QStringLiteral("\\d"));
        QStringList numbers;
        for (QWidget *w : f.form.findChildren<QWidget *>()) {
            QStringList texts = {textOf(w), w->toolTip(), w->accessibleName()};
            if (auto *list = qobject_cast<QComboBox *>(w))
                texts.append(list->currentText());
            for (const QString &text : texts) {
                EXPECT_FALSE(text.contains(wrong)) << w->objectName().toStdString() << ": " << text.toStdString();
                if (text.contains(right))
                    numbers.append(w->objectName());
            }
        }
        numbers.removeDuplicates();
        numbers.sort();
        EXPECT_EQ(numbers, (QStringList{"Edit5", "Edit8", "Edit9", "Label21", "Label22", "Label23", "Label56"}));
    }
}

TEST(Boxes, AMessageBoxIsWideEnoughForItsTitle)
{
    QWidget window;
    window.show();
    for (const QString &title : {QStringLiteral("Bldc-config"), QStringLiteral("A much longer application title than that")}) {
        SCOPED_TRACE(title.toStdString());
        BoxNotifier boxes(title);
        boxes.setParentWidget(&window);
        boxes.message(QStringLiteral("overtime"));
        QMessageBox *box = boxes.openBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        // The title and room for the window's icon and close button.
        const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        EXPECT_GE(box->width(), QFontMetrics(titleFont).horizontalAdvance(title) + 2 * bar);
        EXPECT_EQ(box->text(), QStringLiteral("overtime"));
        box->button(QMessageBox::Ok)->click();
    }
}

} // namespace
