#pragma once

#include "appcontext.h"
#include "blockread.h"
#include "linequeue.h"
#include "samplehistory.h"
#include "samplerecorder.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class ChartPair;
class ChartWindow;
class CompareDialog;
class FileChooser;
class LineClock;
class PollScheduler;
class QLabel;
class QPushButton;
class QSpinBox;
class ReportDialog;
class StepTestDialog;
class TForm1;
class TimeChart;
class WarningStrip;

// The "Monitor" page: polls the live values at a chosen interval and plots
// the last ten minutes of them (speeds; current and voltages; the warnings
// as bands), records them to a CSV file, and compares the drive with a
// parameter file. The charts are made when the page first shows and redrawn
// at most ten times a second while it shows.
class MonitorPage : public QWidget {
public:
    static constexpr int kRedrawIntervalMs = 100;
    static constexpr int64_t kMinSpanUs = 2'000'000;
    static constexpr int64_t kLabelIntervalUs = 500'000;

    struct Controls {
        QPushButton *start;
        QSpinBox *interval;
        QPushButton *record;
        QPushButton *compare;
        QPushButton *follow;
        QPushButton *lineSettings; // the window's "Line Settings..." dialog, once a tab
        QPushButton *findDrive;    // the window's "Find Drive..." dialog, likewise
        QLabel *status;
        QLabel *rate;
        QLabel *inputs;
        QLabel *recording;
        QPushButton *report; // "Report...", once there is a chooser of report files
        QPushButton *chartWindow; // the charts again, in a window of their own
        QPushButton *saveImage;
    };

    MonitorPage(AppContext context, PollScheduler &poller, FileChooser &recordingFiles, LineClock &clock,
                QWidget *parent = nullptr);
    ~MonitorPage() override;

    // Becomes the window's last tab, "Monitor"; "Line Settings..." opens
    // the window's dialog.
    void addTo(TForm1 &window);

    const Controls &controls() const { return m_controls; }
    PollScheduler &poller() { return m_poller; }
    SampleHistory &history() { return m_history; }
    SampleRecorder &recorder() { return m_recorder; }
    const LineClock &clock() const { return m_clock; }
    // Null until the page has shown.
    ChartPair *charts() const { return m_charts; }
    TimeChart *speedChart() const;
    TimeChart *powerChart() const;
    WarningStrip *warningStrip() const;
    // Null until first opened; closed, it is kept for the next opening.
    ChartWindow *chartWindow() const { return m_chartWindow; }
    // "Open Charts in Window": shows it, fed from this page's history and
    // view; on the first opening at the place it had when last closed.
    void openChartWindow();
    // "Save Chart Image...": a PNG or SVG of the charts as a pair shows them.
    void saveChartImage(const ChartPair &charts);
    CompareDialog *compareDialog() const { return m_compare; }
    // Where "Report..." saves; the button is enabled once it is given.
    void setReportFiles(FileChooser &files);
    ReportDialog *reportDialog() const { return m_report; }
    // "Step Test...", and its dialog once opened.
    QPushButton *stepTestButton() const { return m_stepTestButton; }
    StepTestDialog *stepTestDialog() const { return m_stepTest; }

    bool following() const { return m_following; }
    int64_t spanUs() const { return m_spanUs; }
    // As the wheel does: kMinSpanUs to ten minutes.
    void setSpanUs(int64_t us);
    // The time range the charts show now.
    std::pair<int64_t, int64_t> shownRange() const;
    // Redraws the charts shown (the page's, the chart window's) when the
    // view changed, or while polling, once it has moved on by a pixel
    // column; the page's timer calls it at most ten times a second while
    // either shows.
    void refresh();
    int redraws() const { return m_redraws; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeCharts();
    void startClicked();
    void recordClicked();
    void compareClicked();
    void sampleTaken(const PollSample &sample);
    void showState();
    void zoom(double at, int steps);
    void pan(double share);
    void follow();
    void chartsShownChanged();
    void stopRecording(const QString &why);
    void guarded(const std::function<void()> &body);

    AppContext m_context;
    PollScheduler &m_poller;
    FileChooser &m_recordingFiles;
    LineClock &m_clock;
    SampleHistory m_history;
    SampleRecorder m_recorder;
    LineUser m_compareUser;
    BlockRead m_compareRead;
    Controls m_controls{};
    ChartPair *m_charts = nullptr;
    ChartWindow *m_chartWindow = nullptr; // a window of the page's: made on first use
    CompareDialog *m_compare = nullptr; // a child: made on first use
    FileChooser *m_reportFiles = nullptr;
    ReportDialog *m_report = nullptr; // likewise
    QPushButton *m_stepTestButton = nullptr;
    StepTestDialog *m_stepTest = nullptr; // likewise
    QTimer m_redraw;
    QTimer m_flush;
    bool m_following = true;
    int64_t m_spanUs = SampleHistory::kKeepUs;
    int64_t m_endUs = 0; // right edge while paused
    bool m_dirty = false;      // redraw at the next refresh
    bool m_newSamples = false; // samples not drawn yet
    int64_t m_drawnUs = 0;
    int64_t m_labelsShownUs = 0;
    int m_redraws = 0;
};
