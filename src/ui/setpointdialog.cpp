#include "setpointdialog.h"

#include "accessibility.h"
#include "drivesession.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "main.h"
#include "numerickeys.h"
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
    m_controls = controls;
    fitLabelsToText(this);
    for (QLineEdit *field : m_controls.fields)
        makeNumericField(field, false, this);
    // A screen reader names each field by the caption the eye reads.
    for (int i = 0; i < m_controls.captions.size() && i < m_controls.fields.size(); ++i) {
        QLineEdit *field = m_controls.fields.at(i);
        if (auto *label = qobject_cast<QLabel *>(m_controls.captions.at(i))) {
            field->setAccessibleName(nameFromCaption(label->text()));
            label->setBuddy(field);
        } else if (auto *group = qobject_cast<QGroupBox *>(m_controls.captions.at(i))) {
            field->setAccessibleName(nameFromCaption(group->title()));
        }
    }
    clickButtonsOnEnter(this);
    connect(m_controls.ok, &QPushButton::clicked, this, [this] {
        QStringList texts;
        for (QLineEdit *field : m_controls.fields)
            texts.append(field->text());
        guarded([this, texts] { m_context.session.setpoints().confirm(m_controls.firstWord, texts); });
    });
    connect(m_controls.exit, &QPushButton::clicked, this, [this] { close(); });
    // A button that becomes selected, by the user or by the preset, writes
    // the last speed's source; clicking the selected one does nothing.
    if (m_controls.internal && m_controls.svAnalog) {
        connect(m_controls.internal, &QRadioButton::toggled, this, [this](bool checked) {
            if (!checked)
                return;
            guarded([this] { m_context.session.setpoints().lastSpeedSource(false); });
            lastSpeedField()->setEnabled(true);
        });
        connect(m_controls.svAnalog, &QRadioButton::toggled, this, [this](bool checked) {
            if (!checked)
                return;
            guarded([this] { m_context.session.setpoints().lastSpeedSource(true); });
            lastSpeedField()->setEnabled(false);
        });
    }
}

void SetpointDialog::guarded(const std::function<void()> &body)
{
    runGuarded(m_context.notifier, body);
}

void SetpointDialog::fillFields()
{
    const ParameterImage &image = m_context.session.image();
    for (int i = 0; i < m_controls.fields.size(); ++i)
        m_controls.fields.at(i)->setText(QString::number(SpeedToRpm(image.word(m_controls.firstWord + i))));
}

void SetpointDialog::presetRadio()
{
    if (!m_controls.internal)
        return;
    const bool sv = m_context.session.image().word(SignalPolarity) & Setpoints::kLastSpeedFromSv;
    (sv ? m_controls.svAnalog : m_controls.internal)->setChecked(true);
}

void SetpointDialog::openFor(QWidget *mainWindow)
{
    fillFields();
    presetRadio();
    if (mainWindow) {
        const QRect frame = mainWindow->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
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
    if (!numericKeyPasses(key, false))
        return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const int word = m_controls.firstWord + int(m_controls.fields.indexOf(field));
        const QString text = field->text();
        guarded([this, word, text] { m_context.session.setpoints().enterSpeed(word, text); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
