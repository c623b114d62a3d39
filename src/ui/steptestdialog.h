#pragma once

#include "appcontext.h"
#include "steptest.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class StepChart;

// The speed step test in the window: its settings, the plan read afresh
// from the drive, an explicit Start, Stop (or Escape), the runs charted
// over one another with their figures side by side, and "Keep These Gains"
// for the second set. Modal to the whole program while it is open: no other
// command, set-point dialog, download or change of port or address reaches
// the link while a test may run; closing it or the main window during a
// test ends the test first, and the window closes once the drive has what
// the test found.
class StepTestDialog : public QDialog {
public:
    struct Controls {
        QSpinBox *startRpm;
        QSpinBox *targetRpm;
        QDoubleSpinBox *holdS;
        QCheckBox *compare;
        QSpinBox *vp;
        QSpinBox *vi;
        QCheckBox *softDisable;
        QCheckBox *removeRamps;
        QPushButton *read;
        QPushButton *start;
        QPushButton *stop;
        QPushButton *disable; // the main window's Soft disable, reachable while this modal dialog is open
        QPushButton *keep;
        QPlainTextEdit *plan;
        QLabel *outcome;
        QTableWidget *figures;
        QLabel *measuredFrom; // where the figures count from: the write, or a ramp's end
        StepChart *chart;
    };

    StepTestDialog(AppContext context, QWidget *parent);
    ~StepTestDialog() override;

    const Controls &controls() const { return m_controls; }
    StepTest &test() { return m_test; }
    StepSettings settings() const;

protected:
    void reject() override; // Escape: stops a running test, else closes
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override; // reads the drive afresh for the plan
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readClicked();
    void startClicked();
    void keepClicked();
    void planReady();
    void finished();
    void settingsChanged();
    void showState();
    void showFigures();

    AppContext m_context;
    StepTest m_test;
    Controls m_controls{};
    QTimer m_redraw;
    bool m_planFresh = false;
    bool m_closeWhenDone = false;
    QPointer<QWidget> m_mainWindow; // closed once a test it cut short has ended
    bool m_closeMainWhenDone = false;
};
