#pragma once

#include "linksettings.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;

// "Line Settings...": parity, stop bits and whether the adapter echoes.
// Holds no settings of its own: it shows what it is given, and its owner
// takes the choice back when it is accepted.
class LineSettingsDialog : public QDialog {
public:
    struct Controls {
        QComboBox *parity;   // None, Even, Odd
        QComboBox *stopBits; // 1, 2
        QComboBox *echo;     // Auto, On, Off
        QDialogButtonBox *buttons;
    };

    explicit LineSettingsDialog(QWidget *parent = nullptr);

    void showFor(const LineSettings &settings);
    // The shown settings with the choices of the lists.
    LineSettings chosen() const;
    const Controls &controls() const { return m_controls; }

private:
    Controls m_controls{};
    LineSettings m_shown;
};
