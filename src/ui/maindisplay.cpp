// The two displays: every setting after a read or a load, and the
// read-only values and lamps after every poll, each changing only what
// differs from what it showed last.
#include "main.h"
#include "ui_main.h"

#include "drivesession.h"
#include "entrymarks.h"
#include "lampshape.h"
#include "listchoice.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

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
