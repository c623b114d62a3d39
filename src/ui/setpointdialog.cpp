/*
 * Runs a modal dialog of speed fields, where field i stands for image word firstWord + i. A
 * derived dialog hands over its widgets through setControls, which must come before openFor;
 * openFor then loads the fields and radio buttons from the session's image and blocks until the
 * dialog closes. Edits leave by three ways: OK passes on all the texts, Enter in a field passes on
 * that one word, and choosing a radio button passes on the last speed's source.
 */
#include "setpointdialog.h"

#include "accessibility.h"
#include "designlook.h"
#include "drivesession.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "numerickeys.h"
#include "screenfit.h"
#include "units.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

SetpointDialog::SetpointDialog(AppContext context, const QSize &clientSize, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      m_context(context)
{
    resize(clientSize);
    setFont(designFont(kSansSerif, 11));
    setModal(true);
}

void SetpointDialog::setControls(const Controls &controls)
{
    // Stored before the filters are installed, because eventFilter recognises the fields by this
    // list.
    m_controls = controls;
    fitLabelsToText(this);
    // No decimals, matching the false that eventFilter gives numericKeyPasses; the two must agree,
    // or typing and pasting would accept different characters.
    for (QLineEdit *field : m_controls.fields)
        makeNumericField(field, false, this);
    // A screen reader names each field by the caption the eye reads.
    for (int i = 0; i < m_controls.captions.size() && i < m_controls.fields.size(); ++i) {
        QLineEdit *field = m_controls.fields.at(i);
        // Only a QLabel can have a buddy, which lets a mnemonic in its text move the focus to the
        // field; a group box gives just its title as the name.
        if (auto *label = qobject_cast<QLabel *>(m_controls.captions.at(i))) {
            field->setAccessibleName(nameFromCaption(label->text()));
            label->setBuddy(field);
        } else if (auto *group = qobject_cast<QGroupBox *>(m_controls.captions.at(i))) {
            field->setAccessibleName(nameFromCaption(group->title()));
        }
    }
    clickButtonsOnEnter(this);
    connect(m_controls.ok, &QPushButton::clicked, this, [this] {
        // The texts go in field order, so their positions tell which word each belongs to, counted
        // from firstWord.
        QStringList texts;
        for (QLineEdit *field : m_controls.fields)
            texts.append(field->text());
        guarded([this, texts] { m_context.session.setpoints().confirm(m_controls.firstWord, texts); });
    });
    connect(m_controls.exit, &QPushButton::clicked, this, [this] { close(); });
    // A button the user selects writes the last speed's source; clicking
    // the selected one does nothing, and the preset writes nothing.
    if (m_controls.internal && m_controls.svAnalog) {
        const auto selected = [this](bool sv) {
            // Stays false if the call throws, and the display then returns to the other button.
            // Choosing Sv (sv true) without success shows internal again and re-enables the last
            // field.
            bool sent = false;
            guarded([&] { sent = m_context.session.setpoints().lastSpeedSource(sv); });
            showLastSpeedSource(sent ? sv : !sv);
        };
        // One choice toggles both buttons, one off and one on; acting only on the checked one
        // gives a single write.
        connect(m_controls.internal, &QRadioButton::toggled, this, [selected](bool checked) {
            if (checked)
                selected(false);
        });
        connect(m_controls.svAnalog, &QRadioButton::toggled, this, [selected](bool checked) {
            if (checked)
                selected(true);
        });
    }
}

void SetpointDialog::showLastSpeedSource(bool sv)
{
    QRadioButton *button = sv ? m_controls.svAnalog : m_controls.internal;
    if (!button->isChecked()) {
        // Checking one button unchecks the other, so both are silenced; otherwise the toggled
        // handlers would write the source to the drive.
        const QSignalBlocker blockInternal(m_controls.internal);
        const QSignalBlocker blockSv(m_controls.svAnalog);
        button->setChecked(true);
    }
    // Done even if the button was already selected, to bring the field in line with it. Needs at
    // least one field in the list.
    lastSpeedField()->setEnabled(!sv);
}

void SetpointDialog::guarded(const std::function<void()> &body)
{
    runGuarded(m_context.notifier, body);
}

void SetpointDialog::fillFields()
{
    // A speed not read from the drive is left empty rather than shown as 0,
    // so that OK cannot write a value nobody saw or typed.
    const ParameterImage &image = m_context.session.image();
    for (int i = 0; i < m_controls.fields.size(); ++i) {
        const int word = m_controls.firstWord + i;
        // With firstWord 8, the third field (i = 2) shows word 10, converted to RPM.
        m_controls.fields.at(i)->setText(image.held(word) ? QString::number(SpeedToRpm(image.word(word))) : QString());
    }
}

void SetpointDialog::presetRadio()
{
    if (!m_controls.internal)
        return;
    // Any nonzero result of the mask selects the Sv button, zero the internal one.
    showLastSpeedSource(m_context.session.image().word(SignalPolarity) & Setpoints::kLastSpeedFromSv);
}

void SetpointDialog::openFor(QWidget *mainWindow)
{
    // Repeated at each opening, so that texts left from the last time give way to the image's
    // present values.
    fillFields();
    presetRadio();
    if (mainWindow) {
        const QRect frame = mainWindow->frameGeometry();
        // Centres on the main window: a centre of (800, 500) and a size of 400 by 300 put the
        // corner at (600, 350).
        move(frame.center() - QPoint(width() / 2, height() / 2));
        fitToScreen(this, mainWindow);
    }
    // Not where the focus was when it last closed.
    if (QWidget *first = firstInTabOrder(this))
        first->setFocus(Qt::TabFocusReason);
    exec();
}

bool SetpointDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() != QEvent::KeyPress || !field || !m_controls.fields.contains(field))
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Returning true swallows the key before the field sees it.
    if (!numericKeyPasses(key, false))
        return true;
    // Enter gets past numericKeyPasses and is consumed here; passed on, it could reach the dialog
    // and click a default button.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const int word = m_controls.firstWord + int(m_controls.fields.indexOf(field));
        const QString text = field->text();
        guarded([this, word, text] { m_context.session.setpoints().enterSpeed(word, text); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
