/*
 * Polls the drive and shows the samples as charts, status texts and, on request, a recorded file.
 * Each sample comes in through the poller's callback, goes into a history and, while recording, to
 * the recorder; a redraw timer then draws from the history, so drawing need not keep pace with
 * sampling. The charts on the page and those in the separate window share one view: a span, a
 * right edge and a flag for following the clock. Changes to the view set a dirty flag that
 * refresh() acts on, while showState() derives the texts and buttons from the poller, recorder and
 * history.
 */
#include "monitorpage.h"

#include "chartimage.h"
#include "chartpair.h"
#include "chartwindow.h"
#include "comm.h"
#include "comparedialog.h"
#include "drivelink.h"
#include "drivesession.h"
#include "filechooser.h"
#include "filewriter.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "lineclock.h"
#include "livevalues.h"
#include "main.h"
#include "notifier.h"
#include "parametertable.h"
#include "parameterfiles.h"
#include "pollscheduler.h"
#include "quantitytext.h"
#include "reportdialog.h"
#include "screenfit.h"
#include "sendgate.h"
#include "steptestdialog.h"
#include "timechart.h"
#include "ui_main.h"
#include "warningstrip.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// showState() compares the buttons' texts with these captions before it changes them, so the
// constructor and showState() have to use the same constants.
const QString kStart = QStringLiteral("Start Polling");
const QString kStop = QStringLiteral("Stop Polling");
const QString kRecord = QStringLiteral("Record...");
const QString kStopRecording = QStringLiteral("Stop Recording");

// showState() runs on status changes and again at the label interval, often with the same texts;
// comparing first leaves an unchanged label alone.
void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// The charts are not built here but at the first show, so code that runs earlier has to expect
// null charts. The poller comes by reference and has to outlive the page, whose destructor still
// calls it.
MonitorPage::MonitorPage(AppContext context, PollScheduler &poller, FileChooser &recordingFiles, LineClock &clock,
                         QWidget *parent)
    : QWidget(parent), m_context(context), m_poller(poller), m_recordingFiles(recordingFiles), m_clock(clock),
      m_compareUser(context.link, LinePriority::User), m_compareRead(m_compareUser)
{
    setObjectName(QStringLiteral("MonitorPage"));
    Controls &c = m_controls;
    c.start = new QPushButton(kStart, this);
    auto *intervalCaption = new QLabel(QStringLiteral("Interval:"), this);
    c.interval = new QSpinBox(this);
    c.interval->setRange(PollScheduler::kMinIntervalMs, PollScheduler::kMaxIntervalMs);
    c.interval->setSingleStep(50);
    c.interval->setSuffix(QStringLiteral(" ms"));
    // Set before valueChanged is connected further down, so taking over the poller's interval does
    // not send it back to the poller.
    c.interval->setValue(m_poller.intervalMs());
    c.interval->setAccessibleName(QStringLiteral("Interval"));
    intervalCaption->setBuddy(c.interval);
    c.record = new QPushButton(kRecord, this);
    c.compare = new QPushButton(QStringLiteral("Compare With File..."), this);
    c.follow = new QPushButton(QStringLiteral("Follow"), this);
    c.follow->setToolTip(QStringLiteral("Scroll with the newest samples again (or double-click a chart)."));
    c.lineSettings = new QPushButton(QStringLiteral("Line Settings..."), this);
    c.lineSettings->setToolTip(QStringLiteral("Parity, stop bits and the adapter's echo."));
    c.findDrive = new QPushButton(QStringLiteral("Find Drive..."), this);
    c.findDrive->setToolTip(QStringLiteral("Look for a drive whose rate, parity or address is not known."));
    c.status = new QLabel(this);
    c.rate = new QLabel(this);
    c.inputs = new QLabel(this);
    c.inputs->setAccessibleName(QStringLiteral("Inputs and Hall states"));
    c.recording = new QLabel(this);
    c.report = new QPushButton(QStringLiteral("Report..."), this);
    c.report->setToolTip(QStringLiteral("Save a report of the drive's settings (PDF, HTML or Markdown)."));
    c.report->setAutoDefault(false);
    // Stays off until setReportFiles() hands over a file chooser, because the click handler
    // dereferences that pointer without a check.
    c.report->setEnabled(false);
    c.chartWindow = new QPushButton(QStringLiteral("Open Charts in Window"), this);
    c.chartWindow->setToolTip(QStringLiteral("The same charts, live, in a window that can be made larger."));
    c.saveImage = new QPushButton(QStringLiteral("Save Chart Image..."), this);
    c.saveImage->setToolTip(QStringLiteral("Save the charts as shown, as a PNG or SVG image."));
    for (QPushButton *b : {c.start, c.record, c.compare, c.follow, c.lineSettings, c.findDrive, c.chartWindow, c.saveImage})
        b->setAutoDefault(false);
    // Once a tab, the main window's does it too; this one serves the page
    // shown alone.
    clickButtonsOnEnter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(c.start);
    buttons->addWidget(intervalCaption);
    buttons->addWidget(c.interval);
    buttons->addWidget(c.record);
    buttons->addWidget(c.compare);
    buttons->addWidget(c.lineSettings);
    buttons->addWidget(c.findDrive);
    buttons->addStretch();
    m_stepTestButton = new QPushButton(QStringLiteral("Step Test..."), this);
    m_stepTestButton->setToolTip(QStringLiteral("Step the motor's speed and measure how the speed loop answers."));
    m_stepTestButton->setAutoDefault(false);
    // The dialog is built at the first click and kept, so later clicks bring the same one back to
    // the front.
    connect(m_stepTestButton, &QPushButton::clicked, this, [this] {
        if (!m_stepTest)
            m_stepTest = new StepTestDialog(m_context, this);
        m_stepTest->show();
        m_stepTest->raise();
    });
    buttons->addWidget(c.follow);
    auto *state = new QHBoxLayout;
    state->addWidget(c.status);
    state->addSpacing(12);
    state->addWidget(c.rate);
    state->addSpacing(12);
    state->addWidget(c.inputs);
    state->addStretch();
    state->addWidget(c.recording);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(3);
    layout->addLayout(buttons);
    layout->addLayout(state);
    auto *chartButtons = new QHBoxLayout;
    chartButtons->addWidget(c.chartWindow);
    chartButtons->addWidget(c.saveImage);
    // The top row is full: the step test sits with the charts it draws on.
    chartButtons->addWidget(m_stepTestButton);
    chartButtons->addStretch();
    chartButtons->addWidget(c.report);
    layout->addLayout(chartButtons);

    connect(c.start, &QPushButton::clicked, this, [this] { guarded([this] { startClicked(); }); });
    connect(c.record, &QPushButton::clicked, this, [this] { guarded([this] { recordClicked(); }); });
    connect(c.compare, &QPushButton::clicked, this, [this] { guarded([this] { compareClicked(); }); });
    connect(c.follow, &QPushButton::clicked, this, [this] { follow(); });
    connect(c.report, &QPushButton::clicked, this, [this] {
        if (!m_report)
            m_report = new ReportDialog(m_context, *m_reportFiles, this);
        m_report->show();
        m_report->raise();
    });
    connect(c.chartWindow, &QPushButton::clicked, this, [this] { guarded([this] { openChartWindow(); }); });
    connect(c.saveImage, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (m_charts)
                saveChartImage(*m_charts);
        });
    });
    // The status text quotes the interval, so it is renewed at once. If the poller holds another
    // value than the one entered, showState() puts the poller's back in the box.
    connect(c.interval, &QSpinBox::valueChanged, this, [this](int ms) {
        m_poller.setIntervalMs(ms);
        showState();
    });

    // The poller has one slot for each of these events, so a second page on the same poller would
    // cut this one off. Both lambdas hold a bare this, which is why the destructor clears them.
    m_poller.onSample = [this](const PollSample &sample) { sampleTaken(sample); };
    m_poller.onStatusChanged = [this] { showState(); };
    m_redraw.setInterval(kRedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, [this] { refresh(); });
    // The recorder's constant is in microseconds and the timer wants milliseconds: 2000000 would
    // give a tick every 2000 ms.
    m_flush.setInterval(int(SampleRecorder::kFlushEveryUs / 1000));
    connect(&m_flush, &QTimer::timeout, this, [this] {
        // A false return alone does not end the recording; there has to be an error text as well.
        if (!m_recorder.flushIfDue(m_clock.nowUs()) && !m_recorder.error().isEmpty())
            stopRecording(m_recorder.error());
    });
    showState();
}

// The callbacks go before stop(), so that a status change reported while stopping cannot call
// showState() on a page that is being torn down.
MonitorPage::~MonitorPage()
{
    m_poller.onSample = nullptr;
    m_poller.onStatusChanged = nullptr;
    m_poller.stop();
}

// The two connections have the window as their context, so Qt drops them when either the window or
// the button is destroyed.
void MonitorPage::addTo(TForm1 &window)
{
    window.ui()->PageControl1->addTab(this, QStringLiteral("Monitor"));
    connect(m_controls.lineSettings, &QPushButton::clicked, &window, [&window] { window.showLineSettings(); });
    connect(m_controls.findDrive, &QPushButton::clicked, &window, [&window] { window.showFindDrive(); });
    // The chart window closes with the main window, keeping its place.
    window.installEventFilter(this);
}

// The close is noticed here and passed on, not consumed, so the main window's own closeEvent()
// still runs, after the chart window has been told to close.
bool MonitorPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && m_chartWindow && watched == window())
        m_chartWindow->close();
    return QWidget::eventFilter(watched, event);
}

// Qt does not support exceptions that leave a slot and pass through its event loop, so handlers
// that deal with files or the drive run inside this.
void MonitorPage::guarded(const std::function<void()> &body)
{
    runGuarded(m_context.notifier, body);
}

// Null until makeCharts() has run at the first show; the same holds for powerChart() and
// warningStrip(), so callers have to check.
TimeChart *MonitorPage::speedChart() const
{
    return m_charts ? m_charts->speedChart() : nullptr;
}

TimeChart *MonitorPage::powerChart() const
{
    return m_charts ? m_charts->powerChart() : nullptr;
}

WarningStrip *MonitorPage::warningStrip() const
{
    return m_charts ? m_charts->warningStrip() : nullptr;
}

void MonitorPage::makeCharts()
{
    if (m_charts)
        return;
    m_charts = new ChartPair(this);
    m_charts->setViewControls([this](double at, int steps) { zoom(at, steps); }, [this](double share) { pan(share); },
                              [this] { follow(); });
    // Above the row of the chart buttons, and between them in Tab's order.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The layout holds three rows here (buttons, state, chart buttons), so count() - 1 is 2 and
    // the charts land before the last one. The stretch of 1 gives them the spare height. Another
    // row added at the bottom would shift this position.
    layout->insertWidget(layout->count() - 1, m_charts, 1);
    // setTabOrder() puts its second widget right after its first, so the pairs have to run from
    // the front of the chain to its end.
    setTabOrder(m_controls.findDrive, m_charts->speedChart());
    setTabOrder(m_charts->speedChart(), m_charts->powerChart());
    setTabOrder(m_charts->powerChart(), m_controls.chartWindow);
    setTabOrder(m_controls.chartWindow, m_controls.saveImage);
    setTabOrder(m_controls.saveImage, m_stepTestButton);
    setTabOrder(m_stepTestButton, m_controls.report);
    m_dirty = true;
}

void MonitorPage::openChartWindow()
{
    if (!m_chartWindow) {
        m_chartWindow = new ChartWindow(m_context.settingsFolder, this);
        // The same handlers as for the page's charts: a zoom or pan in either place changes the
        // one shared view, and both follow it.
        m_chartWindow->charts()->setViewControls([this](double at, int steps) { zoom(at, steps); },
                                                 [this](double share) { pan(share); }, [this] { follow(); });
        connect(m_chartWindow->followButton(), &QPushButton::clicked, this, [this] { follow(); });
        connect(m_chartWindow->saveButton(), &QPushButton::clicked, this,
                [this] { guarded([this] { saveChartImage(*m_chartWindow->charts()); }); });
        m_chartWindow->onShownChanged = [this] { chartsShownChanged(); };
        // The new window's Follow button has not yet been matched to the view; without this it
        // could be enabled while the charts already follow.
        showState();
    }
    m_chartWindow->show();
    m_chartWindow->raise();
    m_chartWindow->activateWindow();
}

// Callers wrap this in guarded(). A cancelled dialog gives an empty name and ends quietly; a
// failed write is told with the path from chartImageFile(), not the name as typed.
void MonitorPage::saveChartImage(const ChartPair &charts)
{
    QString chosenType;
    const QString typed = m_context.files.saveFileName(chartImageTypes(), &chosenType);
    if (typed.isEmpty())
        return;
    const ChartImageFile file = chartImageFile(typed, chosenType);
    QString error;
    if (!writeChartImage(charts, file, FileWriter::standard(), &error))
        m_context.notifier.message(QStringLiteral("Cannot save the chart image to %1: %2.").arg(file.path, error));
}

// One timer serves both places, so both are tested on each change: closing the chart window must
// not stop the drawing of a page still in view, nor the other way round.
void MonitorPage::chartsShownChanged()
{
    const bool page = m_charts && isVisible();
    const bool window = m_chartWindow && m_chartWindow->isVisible();
    if (page || window) {
        m_dirty = true; // once laid out: the page's timer draws it
        m_redraw.start();
    } else {
        m_redraw.stop(); // nothing to draw for
    }
}

void MonitorPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Has to come before chartsShownChanged(), which counts the page only once m_charts exists;
    // the other way round, the first show would not start the redraw timer.
    makeCharts();
    chartsShownChanged();
}

void MonitorPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    chartsShownChanged();
}

// This is a toggle: recordClicked() calls it too, but only after checking that the poller is
// stopped, as it would otherwise end the polling.
void MonitorPage::startClicked()
{
    if (m_poller.running()) {
        m_poller.stop();
    } else {
        m_poller.start();
    }
    showState();
}

void MonitorPage::recordClicked()
{
    if (m_recorder.recording()) {
        stopRecording(QString());
        return;
    }
    const QString name = m_recordingFiles.saveFileName();
    if (name.isEmpty())
        return;
    // The recorder starts before the poller, so that the first sample polled is recorded too.
    // Ending the recording later leaves the polling running.
    m_recorder.start(name, m_clock.nowUs());
    m_flush.start();
    if (!m_poller.running())
        startClicked();
    showState();
}

// stop() stands first in the condition so that it runs even when a reason is given; swapped, a
// recording ended by an error would not be stopped. A given reason wins over the error from
// stop(), and with neither nothing is told.
void MonitorPage::stopRecording(const QString &why)
{
    // The last rows are written here; their failure is told as well.
    const QString told = !m_recorder.stop() && why.isEmpty() ? m_recorder.error() : why;
    // Timer and labels are settled before the message, so that no flush tick comes back here while
    // it is being shown.
    m_flush.stop();
    showState();
    if (!told.isEmpty())
        m_context.notifier.message(told);
}

void MonitorPage::compareClicked()
{
    // Checked before the file dialog, so that nobody picks a file for a comparison that cannot be
    // made now.
    if (refusedToSend(m_context.link))
        return;
    const QString name = m_context.files.openFileName();
    if (name.isEmpty())
        return;
    const ParameterImage &image = m_context.session.image();
    // The image's variant code counts only when that word was read from the drive; otherwise
    // kVariantOfWords is passed in its place.
    const int variant = image.fromDrive(DriveVariant) ? image.driveVariantCode() : kVariantOfWords;
    const ParameterFileRead file = readParameterFile(name, {}, variant);
    // Name and file are captured by value, because the answer may come after this method has
    // returned.
    m_compareRead.start([this, name, file](bool answered) {
        if (!answered) {
            m_context.notifier.message(QStringLiteral("The drive did not answer, so %1 was not compared with it.")
                                           .arg(QFileInfo(name).fileName()));
            return;
        }
        if (!m_compare)
            m_compare = new CompareDialog(m_context.session, m_context.notifier, this);
        // What a text file does not say is the drive's, as just read.
        m_compare->showComparison(name, file.over(m_context.session.image().words()));
        fitToScreen(m_compare, this);
        m_compare->show();
        m_compare->raise();
    });
}

// Only the address is kept, so the chooser has to live as long as the report can be opened.
void MonitorPage::setReportFiles(FileChooser &files)
{
    m_reportFiles = &files;
    m_controls.report->setEnabled(true);
}

void MonitorPage::sampleTaken(const PollSample &sample)
{
    // The history takes the sample whatever the recorder does: a failed write ends the recording,
    // while the charts and the polling go on.
    m_history.add(sample);
    if (m_recorder.recording() && !m_recorder.add(sample))
        stopRecording(m_recorder.error());
    // A following chart takes them in as it moves on; a paused one need not
    // redraw for samples beyond its right edge.
    if (m_following)
        m_newSamples = true;
    else if (sample.us <= m_endUs)
        m_dirty = true;
}

// While following, the right edge is the clock and not the last sample, so the charts keep moving
// when samples stop coming. Two calls can then differ; take the range once for one calculation.
std::pair<int64_t, int64_t> MonitorPage::shownRange() const
{
    const int64_t to = m_following ? m_clock.nowUs() : m_endUs;
    return {to - m_spanUs, to};
}

void MonitorPage::zoom(double at, int steps)
{
    // A positive step narrows the view and a negative one widens it: from 60 s, one step gives 48
    // s and minus one gives 75 s, within the limits. While following, the right edge stays at the
    // clock and the pointer's place is not used.
    const auto [from, to] = shownRange();
    const int64_t span = std::clamp<int64_t>(int64_t(double(m_spanUs) * std::pow(0.8, steps)), kMinSpanUs,
                                             SampleHistory::kKeepUs);
    if (!m_following) {
        // The time under the pointer stays where it is.
        const int64_t pivot = from + int64_t(at * double(to - from));
        // With 100 s to 160 s shown and the pointer at 0.25, the pivot is 115 s. One step in gives
        // a span of 48 s and an edge of 115 + 0.75 * 48 = 151 s; the view starts at 103 s, and 115
        // s is still a quarter of the way across.
        m_endUs = pivot + int64_t((1 - at) * double(span));
    }
    m_spanUs = span;
    m_dirty = true;
    refresh();
}

// Keeps the same limits as zoom() but leaves the drawing to the next refresh(). The right edge
// stays, so the left one moves.
void MonitorPage::setSpanUs(int64_t us)
{
    m_spanUs = std::clamp<int64_t>(us, kMinSpanUs, SampleHistory::kKeepUs);
    m_dirty = true;
}

void MonitorPage::pan(double share)
{
    const auto [from, to] = shownRange();
    Q_UNUSED(from);
    // While following, the edge is already the present time and becomes the limit. When paused it
    // is the later of the last sample and the current edge, so an edge frozen beyond the last
    // sample is not pulled back.
    const int64_t newest = m_history.empty() ? m_clock.nowUs() : std::max(m_history.last().us, to);
    const int64_t oldest = m_history.empty() ? newest : m_history.at(0).us;
    // Stays off even if the pan ends at the newest time; follow() turns it on again.
    m_following = false;
    // With samples from 10 s to 100 s and a span of 30 s, the edge stays within 40 s to 100 s:
    // from 90 s, half a span back gives 75 s, and two spans back give 40 s, not 30 s. If the
    // history is shorter than the span, the inner min makes both limits equal, since std::clamp
    // needs the lower one not to exceed the upper; the view then stays at the newest time.
    m_endUs = std::clamp<int64_t>(to + int64_t(share * double(m_spanUs)), std::min(oldest + m_spanUs, newest), newest);
    m_dirty = true;
    showState();
    refresh();
}

void MonitorPage::follow()
{
    m_following = true;
    m_dirty = true;
    showState();
    refresh();
}

// Runs on each tick of the redraw timer and directly after a zoom, pan or follow, so most of it
// decides whether drawing is needed at all.
void MonitorPage::refresh()
{
    const int64_t now = m_clock.nowUs();
    // The rate and the inputs change with every sample: read at a glance
    // twice a second, not repainted ten times.
    if (now - m_labelsShownUs >= kLabelIntervalUs) {
        m_labelsShownUs = now;
        showState();
    }
    std::vector<ChartPair *> shown;
    if (m_charts && isVisible())
        shown.push_back(m_charts);
    if (m_chartWindow && m_chartWindow->isVisible())
        shown.push_back(m_chartWindow->charts());
    // The dirty flag is left as it is, so a change made while no chart is visible is still drawn
    // later.
    if (shown.empty())
        return;
    for (const ChartPair *pair : shown)
        m_dirty = m_dirty || pair->resized();
    if (!m_dirty) {
        // m_newSamples covers samples that came in after the last drawing when the polling has
        // stopped since.
        if (!(m_poller.running() || m_newSamples))
            return;
        // The view moves on a pixel column of the widest chart at a time;
        // each move also brings in the samples since the last one. A paused
        // view moves too: its times are counted back from now.
        int columns = 1;
        // Starting from 1 keeps the division below valid when a chart has no plot width yet. A
        // span of 60 s over 600 columns gives one redraw per 100 ms.
        for (const ChartPair *pair : shown)
            columns = std::max(columns, pair->plotColumns());
        if (now - m_drawnUs < m_spanUs / columns)
            return;
    }
    m_dirty = false;
    m_newSamples = false;
    m_drawnUs = now;
    ++m_redraws;
    // The same now for the edges and for the marks counted back from it.
    const int64_t to = m_following ? now : m_endUs;
    const int64_t from = to - m_spanUs;
    for (ChartPair *pair : shown)
        pair->redraw(m_history, now, from, to);
}

// Works out the texts and button states afresh from the current state, so it can be called after
// any change, in any order and more than once.
void MonitorPage::showState()
{
    const Controls &c = m_controls;
    const QLocale locale;
    const QString every = QStringLiteral("every %1 ms").arg(m_poller.intervalMs());
    QString status;
    switch (m_poller.status()) {
    case PollScheduler::Status::Stopped:
        status = QStringLiteral("Polling stopped.");
        break;
    case PollScheduler::Status::Polling:
        status = QStringLiteral("Polling %1.").arg(every);
        break;
    case PollScheduler::Status::NoAnswer:
        status = QStringLiteral("Drive: no answer; trying again %1.").arg(every);
        break;
    case PollScheduler::Status::UserFirst:
        status = QStringLiteral("Waiting for a command to finish.");
        break;
    case PollScheduler::Status::PortClosed:
        status = QStringLiteral("Port closed: open it on \"Parameter settings\".");
        break;
    }
    setText(c.status, status);
    setText(c.rate, m_poller.running()
                        ? QStringLiteral("%1 samples/s").arg(locale.toString(m_poller.sampleRate(), 'f', 1))
                        : QString());
    QString inputs;
    // The inputs come from the last sample kept, so they stay on show after polling stops and are
    // blank before the first sample.
    if (!m_history.empty()) {
        const RegisterBlock &w = m_history.last().words;
        const auto text = [&](const char *name) {
            const Parameter &p = parameterNamed(name);
            return quantityText(p, w[size_t(p.word)], locale);
        };
        inputs = QStringLiteral("EN %1  BK %2  FR %3  X1X2X3 %4  Hall %5")
                     .arg(text("EnPin"), text("BkPin"), text("FrPin"), text("X1X2X3"), text("HallStates"));
    }
    setText(c.inputs, inputs);
    setText(c.recording, m_recorder.recording() ? QStringLiteral("Recording to %1 (%2 rows)")
                                                       .arg(QFileInfo(m_recorder.fileName()).fileName())
                                                       .arg(m_recorder.rows())
                                                 : QString());
    if (c.start->text() != (m_poller.running() ? kStop : kStart))
        c.start->setText(m_poller.running() ? kStop : kStart);
    if (c.record->text() != (m_recorder.recording() ? kStopRecording : kRecord))
        c.record->setText(m_recorder.recording() ? kStopRecording : kRecord);
    c.follow->setEnabled(!m_following);
    if (m_chartWindow)
        m_chartWindow->followButton()->setEnabled(!m_following);
    if (c.interval->value() != m_poller.intervalMs()) {
        // Without the blocker, setValue() would fire valueChanged, which sets the poller's
        // interval and calls showState() again from inside itself.
        const QSignalBlocker block(c.interval);
        c.interval->setValue(m_poller.intervalMs());
    }
}
