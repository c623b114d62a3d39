#pragma once

#include "appcontext.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class QRadioButton;

// Common to the five input-mode dialogs: speed fields in RPM over a run of
// image words, OK, Exit and, in the X1,X2,X3 dialogs, the source of the
// last speed.
class SetpointDialog : public QDialog {
public:
    struct Controls {
        QList<QLineEdit *> fields; // in word order
        QList<QWidget *> captions; // the label or group box naming each field
        int firstWord = 0;
        QPushButton *ok = nullptr;
        QPushButton *exit = nullptr;
        QRadioButton *internal = nullptr; // last speed from its field
        QRadioButton *svAnalog = nullptr; // last speed from the Sv input
    };

    SetpointDialog(AppContext context, const QSize &clientSize, QWidget *parent = nullptr);

    // "config": fill the fields, preset the radio buttons (sending nothing),
    // then show modally over the main window until closed, the focus on
    // the first control of the tab order.
    void openFor(QWidget *mainWindow);
    void fillFields();
    void presetRadio();
    const Controls &controls() const { return m_controls; }

protected:
    // Called by each dialog once its controls exist.
    void setControls(const Controls &controls);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void guarded(const std::function<void()> &body);
    // Selects the button of the last speed's source without writing it.
    void showLastSpeedSource(bool sv);
    QLineEdit *lastSpeedField() const { return m_controls.fields.isEmpty() ? nullptr : m_controls.fields.last(); }

    AppContext m_context;
    Controls m_controls;
};
