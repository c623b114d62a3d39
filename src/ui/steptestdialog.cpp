/*
 * Lets the user plan, run and judge a speed step test. The work on the drive is left to m_test,
 * which reports back through hooks; the dialog turns fields into settings, shows the plan, and
 * charts and tabulates the runs. The usual path is readClicked, planReady, startClicked, then
 * finished. m_planFresh ties Start to the plan on show: planReady sets it, and a changed field or
 * a start clears it. showState derives from the test's phase and that flag which controls are on,
 * so it has to follow each change to either. Closing during a test is put off until finished.
 */
#include "steptestdialog.h"

#include "comm.h"
#include "drivelink.h"
#include "drivesession.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "notifier.h"
#include "stepchart.h"
#include "units.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Stands in the plan box until a plan is read, and again when a changed field makes the plan
// stale.
const QString kReadFirst = QStringLiteral("Read the drive to see the plan: what the test writes, what it writes back, "
                                          "and how to stop it.");

QSpinBox *spin(QWidget *parent, int max, int value, const QString &suffix, const QString &name)
{
    // The range goes in before the value: a new QSpinBox ends at 99 and would cut a start value of
    // 500 down to that.
    auto *s = new QSpinBox(parent);
    s->setRange(0, max);
    s->setValue(value);
    s->setSuffix(suffix);
    s->setAccessibleName(name);
    return s;
}

} // namespace

StepTestDialog::StepTestDialog(AppContext context, QWidget *parent)
    : QDialog(parent), m_context(context), m_test(context.link)
{
    setWindowTitle(QStringLiteral("Speed Step Test"));
    setWindowModality(Qt::ApplicationModal);
    Controls &c = m_controls;
    c.startRpm = spin(this, kMaxRpm, 500, QStringLiteral(" RPM"), QStringLiteral("Start speed"));
    c.targetRpm = spin(this, kMaxRpm, 1500, QStringLiteral(" RPM"), QStringLiteral("Target speed"));
    c.holdS = new QDoubleSpinBox(this);
    // The settings count in milliseconds and the field in seconds; settings() converts back.
    c.holdS->setRange(StepSettings::kMinHoldMs / 1000.0, StepSettings::kMaxHoldMs / 1000.0);
    c.holdS->setDecimals(1);
    c.holdS->setSingleStep(0.5);
    c.holdS->setValue(2.0);
    c.holdS->setSuffix(QStringLiteral(" s"));
    c.holdS->setAccessibleName(QStringLiteral("Hold time"));
    c.compare = new QCheckBox(QStringLiteral("Also run with Vp"), this);
    c.vp = spin(this, 65535, 300, QString(), QStringLiteral("Second Vp"));
    c.vi = spin(this, 65535, 50, QString(), QStringLiteral("Second Vi"));
    c.softDisable = new QCheckBox(QStringLiteral("Soft disable when stopped"), this);
    c.softDisable->setChecked(true);
    c.softDisable->setToolTip(QStringLiteral("When the test ends before it completes, write 64 to 0x800C."));
    c.removeRamps = new QCheckBox(QStringLiteral("Remove ramps for this test"), this);
    c.removeRamps->setToolTip(QStringLiteral("Set RiseTime and DecTime to 0 while the motor steps; at every end they "
                                             "are written back first, before the start speed."));
    c.read = new QPushButton(QStringLiteral("Read Drive"), this);
    c.start = new QPushButton(QStringLiteral("Start"), this);
    c.stop = new QPushButton(QStringLiteral("Stop"), this);
    c.stop->setToolTip(QStringLiteral("Or Escape: the start speed is written back, then everything the test changed."));
    c.disable = new QPushButton(QStringLiteral("Soft disable"), this);
    c.disable->setToolTip(QStringLiteral("Stop the test and write 64 to 0x800C, whatever the test's own stop does."));
    c.keep = new QPushButton(QStringLiteral("Keep These Gains"), this);
    c.keep->setToolTip(QStringLiteral("Write the second Vp and Vi to the drive (not to its EEPROM)."));
    // A QDialog makes its push buttons auto-default, so Enter in a number field could otherwise
    // click one of them.
    for (QPushButton *b : {c.read, c.start, c.stop, c.disable, c.keep})
        b->setAutoDefault(false);
    // Enter, pressed to dismiss the dialog, must not move the motor: the
    // plan (never off, as the fields are while the drive is read) has the
    // focus as the dialog opens and after a run.
    markSendingButton(c.start);
    markSendingButton(c.keep);
    markSendingButton(c.disable); // a stop, but a write all the same: pressed on purpose only
    clickButtonsOnEnter(this);
    c.plan = new QPlainTextEdit(this);
    c.plan->setReadOnly(true);
    c.plan->setAccessibleName(QStringLiteral("Plan"));
    c.plan->setPlainText(kReadFirst);
    c.outcome = new QLabel(this);
    c.outcome->setWordWrap(true);
    c.outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Five rows for each of the two edges and one for the sample rate. showFigures fills the rows
    // by position, so the labels must keep the order in which it builds its cells.
    c.figures = new QTableWidget(11, 2, this);
    c.figures->setAccessibleName(QStringLiteral("Figures"));
    c.figures->setVerticalHeaderLabels({"Up: 10 %", "Up: 90 %", "Up: overshoot", "Up: settled (2 %)", "Up: ripple",
                                        "Down: 10 %", "Down: 90 %", "Down: overshoot", "Down: settled (2 %)",
                                        "Down: ripple", "Samples a second"});
    c.figures->setHorizontalHeaderLabels({"Run 1", "Run 2"});
    c.figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.figures->setTabKeyNavigation(false); // Tab goes on to the other controls
    c.figures->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    c.figures->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    c.measuredFrom = new QLabel(this);
    c.measuredFrom->setWordWrap(true);
    c.measuredFrom->setTextInteractionFlags(Qt::TextSelectableByMouse);
    c.chart = new StepChart(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Start speed:"), c.startRpm);
    form->addRow(QStringLiteral("Target speed:"), c.targetRpm);
    form->addRow(QStringLiteral("Hold each:"), c.holdS);
    auto *gains = new QHBoxLayout;
    gains->addWidget(c.compare);
    gains->addWidget(c.vp);
    gains->addWidget(new QLabel(QStringLiteral("and Vi"), this));
    gains->addWidget(c.vi);
    form->addRow(QStringLiteral("Second gains:"), gains);
    form->addRow(QString(), c.softDisable);
    form->addRow(QString(), c.removeRamps);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {c.read, c.start, c.stop, c.disable})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(c.keep);
    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(c.plan, 1);
    left->addLayout(buttons);
    left->addWidget(c.outcome);
    auto *right = new QVBoxLayout;
    right->addWidget(c.chart, 3);
    right->addWidget(c.figures, 2);
    right->addWidget(c.measuredFrom);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(c.read, &QPushButton::clicked, this, [this] { readClicked(); });
    connect(c.start, &QPushButton::clicked, this, [this] { startClicked(); });
    connect(c.stop, &QPushButton::clicked, this, [this] { m_test.stop(); });
    // Takes the same command as the main window's button, and so also reaches the work registered
    // with addWork below.
    connect(c.disable, &QPushButton::clicked, this,
            [this] { runGuarded(m_context.notifier, [this] { m_context.session.commands().Button4Click(); }); });
    connect(c.keep, &QPushButton::clicked, this, [this] { keepClicked(); });
    // Connected only after the starting values are set, so setting them does not run
    // settingsChanged on a half-built dialog.
    for (QSpinBox *s : {c.startRpm, c.targetRpm, c.vp, c.vi})
        connect(s, &QSpinBox::valueChanged, this, [this] { settingsChanged(); });
    connect(c.holdS, &QDoubleSpinBox::valueChanged, this, [this] { settingsChanged(); });
    for (QCheckBox *b : {c.compare, c.softDisable, c.removeRamps})
        connect(b, &QCheckBox::toggled, this, [this] { settingsChanged(); });

    // Soft disable stops a test under way; its own stop writes back what it
    // changed (and soft-disables, if its plan says so) before the disable.
    m_context.session.commands().addWork(&m_test, {[this] { return m_test.phase() == StepTest::Phase::Running; }, [this] {
                                                       m_test.stop();
                                                       return QStringLiteral("Soft disable stopped the step test: it "
                                                                             "writes back what it changed first.");
                                                   }});
    // The hooks capture this, so the destructor has to clear them.
    m_test.hooks().planReady = [this] { planReady(); };
    m_test.hooks().finished = [this] { finished(); };
    m_test.hooks().phaseChanged = [this] { showState(); };
    // The kept gains are the drive's now: the settings page shows them, and
    // a file saved next holds them.
    m_test.hooks().gainKept = [this](int word, uint16_t value) {
        // The image is changed and marked before the news goes out, so that whoever answers the
        // news finds the new value there.
        ParameterImage &image = m_context.session.image();
        image.setWord(word, value);
        image.markFromDrive(word, 1);
        m_context.session.news().announce({word, 1, false});
    };
    // Samples come hundreds of times a second; the chart follows at ten.
    m_test.hooks().sample = [this](const StepSample &) {
        // A running timer is left alone: restarting it at each sample would push the redraw back
        // for as long as samples keep coming.
        if (!m_redraw.isActive())
            m_redraw.start();
    };
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(100);
    connect(&m_redraw, &QTimer::timeout, this, [this] { m_controls.chart->setRuns(m_test.runs()); });
    if (parent) {
        // Watched so that eventFilter can hold back a close of the main window during a test.
        // Without a parent there is no window to watch, and m_mainWindow stays null.
        m_mainWindow = parent->window();
        m_mainWindow->installEventFilter(this);
    }
    // Sets the first state: with no plan read yet, Start, Stop and Keep are off.
    showState();
}

StepTestDialog::~StepTestDialog()
{
    // Both the session's entry and the hooks hold this dialog's pointer. They go before the
    // members are destroyed, so that neither can call into a dialog that is half gone.
    m_context.session.commands().removeWork(&m_test);
    m_test.hooks() = {};
}

StepSettings StepTestDialog::settings() const
{
    const Controls &c = m_controls;
    StepSettings s;
    s.startRpm = c.startRpm->value();
    s.targetRpm = c.targetRpm->value();
    // Rounded, not cut, so that a product just under a whole number does not lose a millisecond;
    // 2.5 s gives 2500.
    s.holdMs = int(std::lround(c.holdS->value() * 1000));
    // Left empty when the box is not ticked, which is how the rest of the dialog knows that there
    // is no second run.
    if (c.compare->isChecked())
        s.secondGains = GainSet{uint16_t(c.vp->value()), uint16_t(c.vi->value())};
    s.softDisableWhenStopped = c.softDisable->isChecked();
    s.removeRamps = c.removeRamps->isChecked();
    return s;
}

void StepTestDialog::settingsChanged()
{
    // The plan shown must be the one that runs: a changed field needs a new one.
    if (m_planFresh)
        m_controls.plan->setPlainText(kReadFirst);
    m_planFresh = false;
    showState();
}

void StepTestDialog::readClicked()
{
    m_controls.outcome->clear();
    // The answer comes later, through the planReady hook.
    m_test.prepare(settings());
}

void StepTestDialog::planReady()
{
    // Not checked for being empty: this runs only from the test's planReady hook.
    const StepPlan &plan = *m_test.plan();
    const StepSettings shown = settings();
    const StepSettings &read = plan.settings;
    // A field changed while the drive was being read: the plan must be for what is shown.
    if (shown.startRpm != read.startRpm || shown.targetRpm != read.targetRpm || shown.holdMs != read.holdMs
        || !(shown.secondGains == read.secondGains) || shown.softDisableWhenStopped != read.softDisableWhenStopped
        || shown.removeRamps != read.removeRamps) {
        // The new read ends in this method again, so it repeats until plan and fields agree. Until
        // then m_planFresh is not set and Start stays off.
        m_test.prepare(shown);
        return;
    }
    QString text = plan.text(QLocale());
    const QStringList refusals = plan.refusals();
    // A refused plan is still shown in full below its reasons and counts as fresh; showState keeps
    // Start off because the refusals are not empty.
    if (!refusals.isEmpty())
        text = QStringLiteral("NOT STARTED:\n%1\n\n%2").arg(refusals.join(QLatin1Char('\n')), text);
    m_controls.plan->setPlainText(text);
    m_planFresh = true;
    showState();
}

void StepTestDialog::startClicked()
{
    // Start runs only the plan on show, never one that a changed field or an earlier start has
    // used up.
    if (!m_planFresh)
        return;
    // The results of the run before are cleared first, so they cannot be taken for those of the
    // new one.
    m_controls.outcome->clear();
    m_controls.measuredFrom->clear();
    m_controls.chart->setRuns({});
    if (!m_test.start())
        m_controls.outcome->setText(QStringLiteral("Not started: the link is busy, or the drive changed. Read the "
                                                   "drive again."));
    m_planFresh = false; // one start per plan read
    showState();
}

void StepTestDialog::keepClicked()
{
    // showState turns Keep on only when there is a plan with second gains, so the plan is there to
    // be read. The session's image is brought up to date in the gainKept hook, not here.
    const StepPlan &plan = *m_test.plan();
    if (!plan.settings.secondGains || !m_test.keepGains(*plan.settings.secondGains))
        return;
    showState();
}

void StepTestDialog::finished()
{
    // A redraw may still be waiting. The chart is drawn here at once instead, with the samples
    // that came since the last one.
    m_redraw.stop();
    m_controls.chart->setRuns(m_test.runs());
    showFigures();
    // Says whether the drive got back what the test changed; if not, the outcome turns bold red
    // and, for a finished test, is also sent to the notifier.
    const bool failed = !m_test.restored();
    QString report = m_test.phase() == StepTest::Phase::Finished ? m_test.report() : m_test.endText();
    m_controls.outcome->setText(report);
    m_controls.outcome->setStyleSheet(failed ? QStringLiteral("color: #b71c1c; font-weight: bold") : QString());
    showState();
    // Comes after showState, which has just turned Stop off: Qt moves the focus from a disabled
    // widget to another one, and that could be a button that writes to the drive.
    keepFocusOffSendingButtons(this, m_controls.plan);
    if (failed && m_test.phase() == StepTest::Phase::Finished)
        m_context.notifier.message(report);
    // Takes up a close that was put off during the test. The flag is cleared before close() so
    // that one request closes only once, and the test is no longer busy, so this time the close
    // goes through.
    if (m_closeMainWhenDone && m_mainWindow) {
        m_closeMainWhenDone = false;
        m_mainWindow->close();
    } else if (m_closeWhenDone) {
        m_closeWhenDone = false;
        close();
    }
}

void StepTestDialog::showFigures()
{
    QTableWidget *t = m_controls.figures;
    const QLocale locale;
    const std::vector<StepRun> &runs = m_test.runs();
    QStringList headers;
    QStringList measuredFrom;
    for (int col = 0; col < 2; ++col) {
        // Null when this column has no run; its cells are then written empty, which wipes the
        // figures of an earlier test.
        const StepRun *run = size_t(col) < runs.size() ? &runs[size_t(col)] : nullptr;
        headers << (run ? QStringLiteral("Vp %1, Vi %2").arg(run->gains.vp).arg(run->gains.vi)
                        : QStringLiteral("Run %1").arg(col + 1));
        int row = 0;
        // The order of the edges, up then down, gives rows 0 to 4 and 5 to 9; the sample rate
        // lands in row 10.
        for (const auto &[edge, kind] : {std::pair{run ? &run->up : nullptr, StepEdge::Up},
                                         std::pair{run ? &run->down : nullptr, StepEdge::Down}}) {
            QStringList cells;
            // The pointer is null without a run, and the optional behind it is empty when the edge
            // has no figures.
            if (edge && *edge) {
                const EdgeFigures &f = **edge;
                cells = {timeFigureText(f.t10Ms, f.t10Missing, f, kind, locale),
                         timeFigureText(f.t90Ms, f.t90Missing, f, kind, locale),
                         QStringLiteral("%1 RPM (%2 %)")
                             .arg(locale.toString(f.overshootRpm, 'f', 0), locale.toString(f.overshootPercent, 'f', 1)),
                         timeFigureText(f.settlingMs, f.settlingMissing, f, kind, locale), rippleText(f, locale)};
                // Both runs ramp alike: the first one measured says it.
                if (f.rampMs > 0 && measuredFrom.size() < 2)
                    measuredFrom << QStringLiteral("%1: %2.").arg(kind == StepEdge::Up ? QStringLiteral("Up")
                                                                                       : QStringLiteral("Down"),
                                                                  measuredFromText(f, locale));
            } else {
                // As many blanks as there are figures for an edge, so the rows after them keep
                // their places.
                cells = QStringList(5, QString());
            }
            for (const QString &cell : cells) {
                auto *item = new QTableWidgetItem(cell);
                item->setToolTip(cell); // a reason may be wider than its column
                // The table owns the item and deletes the one it replaces.
                t->setItem(row++, col, item);
            }
        }
        t->setItem(row, col, new QTableWidgetItem(run ? locale.toString(run->samplesPerSecond, 'f', 0) : QString()));
    }
    t->setHorizontalHeaderLabels(headers);
    measuredFrom.removeDuplicates();
    m_controls.measuredFrom->setText(measuredFrom.join(QLatin1Char(' ')));
}

void StepTestDialog::showState()
{
    Controls &c = m_controls;
    const bool busy = m_test.busy();
    // All of these must hold: the test is ready, its plan matches the fields, and the plan has no
    // refusals.
    const bool ready = m_test.phase() == StepTest::Phase::Ready && m_planFresh && m_test.plan()
                    && m_test.plan()->refusals().isEmpty();
    for (QWidget *w : std::initializer_list<QWidget *>{c.startRpm, c.targetRpm, c.holdS, c.compare, c.vp, c.vi,
                                                       c.softDisable, c.removeRamps, c.read})
        w->setEnabled(!busy);
    // Must follow the loop above, which has just turned both gain fields on without regard to the
    // check box.
    c.vp->setEnabled(!busy && c.compare->isChecked());
    c.vi->setEnabled(!busy && c.compare->isChecked());
    c.start->setEnabled(ready && !busy);
    c.stop->setEnabled(m_test.phase() == StepTest::Phase::Running);
    // Two runs are asked for as well as the second gains, so Keep offers only gains that have been
    // run on the motor.
    const bool completedWithSecond = m_test.phase() == StepTest::Phase::Finished && m_test.end() == StepTest::End::Completed
                                  && m_test.plan() && m_test.plan()->settings.secondGains && m_test.runs().size() == 2;
    c.keep->setEnabled(completedWithSecond && !busy);
}

void StepTestDialog::reject()
{
    // Escape during a test only stops it. Unlike closeEvent, this leaves m_closeWhenDone alone, so
    // the dialog stays open to show the outcome.
    if (m_test.busy()) {
        m_test.stop();
        return;
    }
    QDialog::reject();
}

void StepTestDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    keepFocusOffSendingButtons(this, m_controls.plan);
    // With the port closed nothing is read, and Start stays off until Read Drive brings a plan.
    if (!m_test.busy() && !m_planFresh && m_context.link.comm().isOpen())
        readClicked();
}

void StepTestDialog::closeEvent(QCloseEvent *event)
{
    if (m_test.busy()) {
        // Closed when the drive has what the test found.
        m_test.stop();
        // Makes finished() call close() again once the test has ended.
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    // QDialog's own handler calls reject(), which closes here because the test is not busy.
    QDialog::closeEvent(event);
}

bool StepTestDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A close of the main window is swallowed while the test is busy: ignoring the event keeps the
    // window open, and returning true keeps the event from reaching it. finished() closes the
    // window later.
    if (watched == m_mainWindow && event->type() == QEvent::Close && m_test.busy()) {
        m_test.stop();
        m_closeMainWhenDone = true;
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
