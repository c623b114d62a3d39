/*
 * Runs a speed step test on a drive and writes back what it changed. prepare() reads the registers
 * and makes the plan, start() turns the plan into a list of steps, and runStep(), the answer
 * handlers and next() walk that list, a new request going out only when the one before has ended.
 * A running test ends, completed or early, through beginRestore(), which lists the writes owed,
 * and restoreNext() sends them one by one until finish(). keepGains() uses the same list for two
 * gains. m_phase says which of these is going on, and the line is held only meanwhile.
 */
#include "steptest.h"

#include "comm.h"
#include "failurewords.h"
#include "lineclock.h"
#include "linksettings.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "replytimer.h"
#include "units.h"

#include <algorithm>
#include <cmath>

namespace {

QString registerName(int word)
{
    return QStringLiteral("%1 (%2)").arg(registerHex(registerOf(word)), QLatin1String(kRegisterMap[size_t(word)].name));
}

QString warningNames(uint16_t bits)
{
    QStringList names;
    for (const Parameter &p : kParameters)
        if (p.word == WarningStates && p.mask == 1 && (bits >> p.shift & 1))
            names << QLatin1String(p.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

StepTest::StepTest(DriveLink &link) : m_link(link), m_user(link, LinePriority::Sequence) {}

StepTest::~StepTest()
{
    // Gives up the line only: no restore is sent from here, so a test destroyed while running
    // leaves the drive as its last write set it.
    release();
}

void StepTest::setPhase(Phase phase)
{
    // Set before the hook runs, so that the hook reads the new phase; callers fill the plan, the
    // end and the restore list before they come here.
    m_phase = phase;
    if (m_hooks.phaseChanged)
        m_hooks.phaseChanged();
}

void StepTest::take()
{
    m_user.hold();
}

void StepTest::release()
{
    m_user.release();
}

void StepTest::ended(const LineEnd &end, void (StepTest::*answered)(const LineEnd &),
                     void (StepTest::*unanswered)(const DriveLink::Failure &))
{
    // The test's requests all end here. A lost port is sorted out before the other failures, since
    // a repeat could not be sent.
    if (end.answered)
        (this->*answered)(end);
    else if (end.portLost())
        portLost();
    else
        (this->*unanswered)(end.failure);
}

// Another sequence holds the line: the test waits for it to end. Others'
// requests wait for the test, a Soft disable excepted.
static bool lineBusy(const DriveLink &link, const LineUser &user)
{
    return link.queue().held() && !user.holding();
}

void StepTest::prepare(const StepSettings &settings)
{
    if (busy())
        return;
    // Cleared before the checks, so that a refused prepare() leaves no older plan for start() and
    // no older restores for report().
    m_settings = settings;
    m_plan.reset();
    m_runs.clear();
    m_restores.clear();
    m_end = End::None;
    m_endText.clear();
    if (!m_link.comm().isOpen() || lineBusy(m_link, m_user)) {
        m_end = End::Refused;
        m_endText = !m_link.comm().isOpen() ? QStringLiteral("The port is closed: open it first.")
                                            : QStringLiteral("The link is busy with another transaction: try again "
                                                             "when it has ended.");
        setPhase(Phase::Idle);
        if (m_hooks.finished)
            m_hooks.finished();
        return;
    }
    take();
    setPhase(Phase::Reading);
    m_user.send(LineRequest::read(kFirstRegister, kPlanReadCount, LineRequest::Answer::Keep),
                [this](const LineEnd &end) { ended(end, &StepTest::planAnswered, &StepTest::planUnanswered); });
}

void StepTest::planAnswered(const LineEnd &end)
{
    // The line is free while the plan waits for start(), which therefore checks the line, the port
    // and the address again.
    release();
    const Comm &comm = m_link.comm();
    const QString port =
        QStringLiteral("%1 at %2").arg(comm.commName(), lineText(comm.baudRate(), comm.parity(), comm.stopBits()));
    m_plan = makeStepPlan(m_settings, port, m_link.terminalAddress(), end.words);
    setPhase(Phase::Ready);
    if (m_hooks.planReady)
        m_hooks.planReady();
}

void StepTest::planUnanswered(const DriveLink::Failure &failure)
{
    release();
    m_end = End::Refused;
    m_endText = QStringLiteral("The drive at address %1 %2 when asked for its settings: nothing was written.")
                    .arg(m_link.terminalAddress())
                    .arg(driveFailedText(failure));
    setPhase(Phase::Idle);
    if (m_hooks.finished)
        m_hooks.finished();
}

bool StepTest::start()
{
    if (m_phase != Phase::Ready || !m_plan || !m_plan->refusals().isEmpty() || !m_link.comm().isOpen()
        || lineBusy(m_link, m_user) || m_link.terminalAddress() != m_plan->address)
        return false;
    const StepSettings &s = m_plan->settings;
    const uint16_t startSpeed = RpmToSpeed(s.startRpm);
    // The set-point first: switching the input mode makes it the one the
    // drive follows at once.
    m_steps = {{Step::Write, InternalSpeed, startSpeed}};
    if (m_plan->switchesInput())
        m_steps.push_back({Step::Write, InputSelect, kInternalSettingMode});
    if (m_plan->enables())
        m_steps.push_back({Step::Write, WarningStates, 0});
    // A Hold's value tells next() which edge has just been held: 1 for the way up, 0 for the way
    // down.
    const std::vector<Step> run = {{Step::Steady}, {Step::Up}, {Step::Hold, 0, 1}, {Step::Down}, {Step::Hold, 0, 0}};
    m_steps.insert(m_steps.end(), run.begin(), run.end());
    // Removed ramps go to 0 once the motor turns at the start speed, which
    // it reached on the drive's own ramp.
    const std::vector<int> ramps = m_plan->zeroedRamps();
    // Four of the run's five steps lie from here on, so this is the Up step, and the ramps go in
    // between Steady and Up. insert() may move the vector's storage, so the place is taken anew
    // from what it returns; the + 1 keeps the order: Steady, RiseTime 0, DecTime 0, Up, Hold,
    // Down, Hold.
    auto at = m_steps.end() - long(run.size() - 1);
    for (int k : ramps)
        at = m_steps.insert(at, {Step::Write, k, 0}) + 1;
    if (s.secondGains) {
        // Written while the motor turns at the start speed.
        m_steps.push_back({Step::Write, Vp, s.secondGains->vp});
        m_steps.push_back({Step::Write, Vi, s.secondGains->vi});
        m_steps.push_back({Step::NewRun});
        // The second run has no ramp writes: ramps zeroed in the first stay 0 until the restore.
        m_steps.insert(m_steps.end(), run.begin(), run.end());
    }
    m_runs = {StepRun{m_plan->foundGains(), {}, {}, {}, {}, {}, 0}};
    m_runStartUs = m_link.clock().nowUs();
    m_restores.clear();
    m_end = End::None;
    m_endText.clear();
    m_stopRequested = false;
    // These record what was sent, so that beginRestore() owes the drive only that.
    m_wroteAny = m_gainsTouched = m_inputTouched = false;
    m_rampsTouched.clear();
    m_setpointRpm = SpeedToRpm(m_plan->word(InternalSpeed));
    m_step = 0;
    take();
    setPhase(Phase::Running);
    runStep();
    return true;
}

void StepTest::stop()
{
    // Only notes the wish. The request on its way ends first, then next() or readAnswered() sees
    // the flag and starts the restore, so the test's requests do not overlap.
    if (m_phase == Phase::Running)
        m_stopRequested = true;
}

double StepTest::runMs() const
{
    // Starts again near 0 with each run, as NewRun moves m_runStartUs; times of two runs cannot be
    // compared.
    return double(m_link.clock().nowUs() - m_runStartUs) / 1000.0;
}

void StepTest::runStep()
{
    const Step &step = m_steps[m_step];
    const StepSettings &s = m_plan->settings;
    switch (step.kind) {
    case Step::Write:
        sendWrite(step.word, step.value);
        break;
    case Step::Up:
    case Step::Down: {
        // The stamp is taken before the write is sent: measure() parts the samples by it and the
        // hold is timed from the same moment, so both include the write's own trip and any ramp.
        const bool up = step.kind == Step::Up;
        const int rpm = up ? s.targetRpm : s.startRpm;
        (up ? m_runs.back().upMs : m_runs.back().downMs) = runMs();
        m_phaseStartMs = runMs();
        sendWrite(InternalSpeed, RpmToSpeed(rpm));
        break;
    }
    case Step::Steady: {
        m_phaseStartMs = runMs();
        m_steadySinceMs = -1;
        // It may wait for the drive's ramp to the start speed too.
        std::optional<int> reference;
        // Looks back from the newest run for the last sample, as a run just begun has none;
        // without any, VelFeed from the plan's read is used.
        for (auto r = m_runs.rbegin(); r != m_runs.rend() && !reference; ++r)
            if (!r->samples.empty())
                reference = r->samples.back().velFeedRpm;
        const int fromRpm = reference.value_or(SpeedToRpm(m_plan->word(VelFeed)));
        // The longest wait for a steady speed. The found ramp's time is added only while the ramps
        // stand: in a second run with removed ramps m_rampsTouched is not empty and the drive
        // steps at once.
        m_leadInMs = std::min(s.holdMs, kMaxLeadInMs)
                   + (m_rampsTouched.empty() ? m_plan->foundRampMs(fromRpm, s.startRpm) : 0);
        sendRead();
        break;
    }
    case Step::Hold:
        sendRead();
        break;
    case Step::NewRun:
        m_runs.push_back(StepRun{*s.secondGains, {}, {}, {}, {}, {}, 0});
        m_runStartUs = m_link.clock().nowUs();
        next();
        break;
    }
}

void StepTest::next()
{
    const Step &done = m_steps[m_step];
    if (done.kind == Step::Hold)
        measure(m_runs.back(), done.value == 1);
    // Catches a stop asked for during a write; during reads readAnswered() does.
    if (m_stopRequested) {
        fail(End::Stopped, QStringLiteral("Stopped by the user."));
        return;
    }
    if (++m_step >= m_steps.size()) {
        m_end = End::Completed;
        m_endText = QStringLiteral("The test completed.");
        beginRestore();
        return;
    }
    runStep();
}

void StepTest::sendWrite(int word, uint16_t value)
{
    // Counted as written once sent: a write whose acknowledgement is lost
    // may still have reached the drive.
    m_wroteAny = true;
    m_gainsTouched = m_gainsTouched || word == Vp || word == Vi;
    m_inputTouched = m_inputTouched || word == InputSelect;
    if ((word == RiseTime || word == DecTime)
        && std::find(m_rampsTouched.begin(), m_rampsTouched.end(), word) == m_rampsTouched.end())
        m_rampsTouched.push_back(word);
    if (word == InternalSpeed)
        m_setpointRpm = SpeedToRpm(value);
    m_lastWrite = {kWriteSingleRegister, registerOf(word), value};
    m_user.send(LineRequest::write(registerOf(word), value),
                [this](const LineEnd &end) { ended(end, &StepTest::writeAcked, &StepTest::writeLost); });
}

void StepTest::writeAcked(const LineEnd &)
{
    next();
}

void StepTest::writeLost(const DriveLink::Failure &failure)
{
    fail(End::WriteFailed,
         QStringLiteral("The drive %1 for %2.").arg(driveFailedText(failure), requestText(m_lastWrite)));
}

void StepTest::sendRead()
{
    LineRequest read = LineRequest::read(kSpeedsRegister, kSpeedsCount, LineRequest::Answer::Keep);
    read.timeoutMs =
        std::max(kReadGiveUpMs, DriveLink::readTimeoutMs(m_link.comm().baudRate(), kSpeedsCount, m_link.latencyMs()));
    m_user.send(std::move(read),
                [this](const LineEnd &end) { ended(end, &StepTest::readAnswered, &StepTest::readUnanswered); });
}

void StepTest::readAnswered(const LineEnd &end)
{
    const std::vector<uint16_t> &w = end.words;
    // Checked before any indexing; an answer of another length ends the test like a missing one.
    if (w.size() != kSpeedsCount) {
        readUnanswered({});
        return;
    }
    const uint16_t velFeedback = w[VelFeedback - VelFeed];
    StepSample s;
    s.ms = runMs();
    s.setpointRpm = m_setpointRpm;
    s.velFeedRpm = SpeedToRpm(w[0]);
    s.velFeedbackRpm = SpeedToRpm(velFeedback);
    s.warnings = w[WarningStates - VelFeed];
    // Kept and shown before the checks, so the sample that ends the test is part of the run.
    m_runs.back().samples.push_back(s);
    if (m_hooks.sample)
        m_hooks.sample(s);
    if (s.warnings & (kFaultBits | kSoftDisableBit)) {
        fail(End::Warning, QStringLiteral("The drive reported %1.").arg(warningNames(s.warnings)));
        return;
    }
    // Compared in register units, so no rounding to whole RPM can hide a small excess.
    if (velFeedback > m_plan->word(VelocityLimit)) {
        fail(End::OverSpeed, QStringLiteral("The speed feedback, %1, went above the VelocityLimit, %2.")
                                 .arg(rpmText(s.velFeedbackRpm), rpmText(m_plan->limitRpm())));
        return;
    }
    if (m_stopRequested) {
        fail(End::Stopped, QStringLiteral("Stopped by the user."));
        return;
    }
    if (holdOver(s))
        next();
    else
        sendRead();
}

bool StepTest::holdOver(const StepSample &s)
{
    const StepSettings &set = m_plan->settings;
    const double elapsed = s.ms - m_phaseStartMs;
    if (m_steps[m_step].kind == Step::Hold)
        return elapsed >= set.holdMs;
    // The lead-in ends the wait even if the speed never became steady; measureEdge() then leaves
    // out the rise times if the step began too far off.
    if (elapsed >= m_leadInMs)
        return true;
    // Before the step: steady at the start speed, within the settling band.
    const double band = kSettleBand * std::abs(set.targetRpm - set.startRpm);
    // From 0 to 1000 RPM the band is 0.02 × 1000 = 20 RPM. One sample outside it resets the mark
    // to -1, so the steady time must be unbroken.
    if (std::abs(s.velFeedbackRpm - set.startRpm) > band) {
        m_steadySinceMs = -1;
        return false;
    }
    if (m_steadySinceMs < 0)
        m_steadySinceMs = s.ms;
    return s.ms - m_steadySinceMs >= kSteadyBeforeStepMs;
}

void StepTest::readUnanswered(const DriveLink::Failure &failure)
{
    fail(End::ReadUnanswered,
         QStringLiteral("The drive %1 for a read of the speeds.").arg(driveFailedText(failure)));
}

void StepTest::fail(End end, const QString &text)
{
    // Only a running test can fail: a second call during the restore would rebuild the list and
    // overwrite the first reason.
    if (m_phase != Phase::Running)
        return;
    m_end = end;
    m_endText = text;
    beginRestore();
}

void StepTest::beginRestore()
{
    const StepPlan &plan = *m_plan;
    const bool early = m_end != End::Completed;
    const QString stillTurning =
        QStringLiteral("the drive may still follow its last set-point, %1").arg(rpmText(m_setpointRpm));
    // Each entry carries its words for success and for failure, from which report() is made later.
    // A test that wrote nothing owes nothing, and the list stays empty.
    m_restores.clear();
    if (m_wroteAny) {
        // The ramps first: the start speed written back, and InternalSpeed
        // as found, then change the speed on the drive's own ramps.
        for (int k : m_rampsTouched)
            m_restores.push_back({k, plan.word(k),
                                  QStringLiteral("%1 %2 s, as found")
                                      .arg(QLatin1String(kRegisterMap[size_t(k)].name),
                                           shortDecimalText(plan.word(k), 10, QLocale::c())),
                                  QStringLiteral("%1 may still be 0: the drive steps without a ramp")
                                      .arg(QLatin1String(kRegisterMap[size_t(k)].name))});
        // A completed test has already written the start speed; an early end may leave the motor
        // at the target, so it is brought back before the soft disable.
        if (early)
            m_restores.push_back({InternalSpeed, RpmToSpeed(plan.settings.startRpm),
                                  QStringLiteral("the start speed, %1").arg(rpmText(plan.settings.startRpm)),
                                  stillTurning});
        // A drive that is to be disabled is so before its gains and input mode change.
        if (plan.enables() || (early && plan.settings.softDisableWhenStopped))
            m_restores.push_back({WarningStates, kSoftDisableBit, QStringLiteral("64 (soft disable)"),
                                  QStringLiteral("the drive may still be enabled")});
        if (m_gainsTouched) {
            m_restores.push_back({Vp, plan.word(Vp), QStringLiteral("Vp %1, as found").arg(plan.word(Vp)),
                                  QStringLiteral("Vp may still be %1").arg(plan.settings.secondGains->vp)});
            m_restores.push_back({Vi, plan.word(Vi), QStringLiteral("Vi %1, as found").arg(plan.word(Vi)),
                                  QStringLiteral("Vi may still be %1").arg(plan.settings.secondGains->vi)});
        }
        if (m_inputTouched)
            m_restores.push_back({InputSelect, plan.word(InputSelect),
                                  QStringLiteral("input mode %1, as found").arg(inputModeText(plan.word(InputSelect))),
                                  QStringLiteral("the drive may still follow InternalSpeed in input mode %1")
                                      .arg(inputModeText(kInternalSettingMode))});
        // Last, after the input mode: a drive put back to another input no longer follows
        // InternalSpeed, so the found value does not move the motor.
        m_restores.push_back({InternalSpeed, plan.word(InternalSpeed),
                              QStringLiteral("InternalSpeed %1, as found").arg(rpmText(SpeedToRpm(plan.word(InternalSpeed)))),
                              QStringLiteral("InternalSpeed may still be %1").arg(rpmText(m_setpointRpm))});
    }
    for (StepRun &run : m_runs) {
        const double spanMs = run.samples.size() > 1 ? run.samples.back().ms - run.samples.front().ms : 0;
        // Intervals over time: 11 samples across 500 ms make 10 × 1000 / 500 = 20 a second.
        run.samplesPerSecond = spanMs > 0 ? double(run.samples.size() - 1) * 1000.0 / spanMs : 0;
    }
    m_restore = 0;
    setPhase(Phase::Restoring);
    restoreNext();
}

void StepTest::restoreNext()
{
    // With the port closed nothing more is sent; entries not done stay in the list for report().
    if (m_restore >= m_restores.size() || !m_link.comm().isOpen()) {
        finish();
        return;
    }
    const RestoreWrite &w = m_restores[m_restore];
    m_user.send(LineRequest::write(registerOf(w.word), w.value),
                [this](const LineEnd &end) { ended(end, &StepTest::restoreAcked, &StepTest::restoreLost); });
}

void StepTest::restoreAcked(const LineEnd &)
{
    m_restores[m_restore].done = true;
    if (m_phase == Phase::KeepingGains && m_hooks.gainKept)
        m_hooks.gainKept(m_restores[m_restore].word, m_restores[m_restore].value);
    ++m_restore;
    m_attempts = 0;
    restoreNext();
}

void StepTest::restoreLost(const DriveLink::Failure &failure)
{
    // A refusal is the drive's word: sending it again changes nothing.
    const bool refused = failure.kind == DriveLink::Failure::Refused;
    // The count includes the first sending, so one write goes out at most kRestoreAttempts times;
    // m_restore stays put and restoreNext() sends the same entry.
    if (!refused && ++m_attempts < kRestoreAttempts && m_link.comm().isOpen()) {
        restoreNext();
        return;
    }
    m_restores[m_restore].ifMissing += QStringLiteral(" (the drive %1)").arg(driveFailedText(failure));
    m_attempts = 0;
    if (m_phase == Phase::KeepingGains) {
        m_end = End::WriteFailed;
        m_endText = QStringLiteral("The gains were not all written.");
        finish(); // Vi without its Vp would be a set nobody chose
        return;
    }
    // A test's restore goes on past a failed write: the registers after it are still owed.
    ++m_restore;
    restoreNext();
}

bool StepTest::keepGains(const GainSet &gains)
{
    if (busy() || !m_link.comm().isOpen() || lineBusy(m_link, m_user))
        return false;
    // Uses the restore list for the two writes, Vp first, and so replaces what the last test left
    // there: report() and restored() then speak of the gains.
    m_restores = {{Vp, gains.vp, QStringLiteral("Vp %1").arg(gains.vp), QStringLiteral("Vp is not %1").arg(gains.vp)},
                  {Vi, gains.vi, QStringLiteral("Vi %1").arg(gains.vi), QStringLiteral("Vi is not %1").arg(gains.vi)}};
    m_restore = 0;
    m_attempts = 0;
    // The end is set as if both writes succeed; restoreLost() overwrites it if one fails.
    m_end = End::Completed;
    m_endText = QStringLiteral("Vp %1 and Vi %2 written; not stored to EEPROM.").arg(gains.vp).arg(gains.vi);
    take();
    setPhase(Phase::KeepingGains);
    restoreNext();
    return true;
}

void StepTest::portLost()
{
    // The port's loss ended the test's request and its hold on the line.
    const Phase phase = m_phase;
    if (phase == Phase::Reading) {
        release();
        m_end = End::PortLost;
        m_endText = QStringLiteral("The port was lost before the drive answered: nothing was written.");
        setPhase(Phase::Idle);
        if (m_hooks.finished)
            m_hooks.finished();
        return;
    }
    if (phase == Phase::Running) {
        m_end = End::PortLost;
        m_endText = QStringLiteral("The port was lost: %1.").arg(m_link.lostReason());
        beginRestore(); // lists what is owed; with the port closed nothing is sent
        return;
    }
    if (phase == Phase::Restoring || phase == Phase::KeepingGains) {
        // Appended, so the reason the test ended first stays in the text.
        m_endText += QStringLiteral(" Then the port was lost: %1.").arg(m_link.lostReason());
        finish();
    }
}

void StepTest::finish()
{
    // Released before the hook, so that what the hook starts, such as keepGains(), does not find
    // the line still held by the test.
    release();
    setPhase(Phase::Finished);
    if (m_hooks.finished)
        m_hooks.finished();
}

bool StepTest::restored() const
{
    // True for an empty list too: a test that wrote nothing has nothing to put back.
    return std::all_of(m_restores.begin(), m_restores.end(), [](const RestoreWrite &w) { return w.done; });
}

QString StepTest::report() const
{
    QStringList lines{m_endText};
    QStringList written;
    for (const RestoreWrite &w : m_restores)
        if (w.done)
            written << QStringLiteral("%1 to %2").arg(w.what, registerName(w.word));
    if (!written.isEmpty())
        lines << QStringLiteral("Written and acknowledged: %1.").arg(written.join(QStringLiteral("; ")));
    bool missing = false;
    for (const RestoreWrite &w : m_restores) {
        if (w.done)
            continue;
        missing = true;
        lines << QStringLiteral("NOT written: %1 to %2: %3.").arg(w.what, registerName(w.word), w.ifMissing);
    }
    if (missing && m_phase != Phase::KeepingGains && m_end != End::Completed)
        lines << QStringLiteral("The drive keeps its last set-point: only its EN input or its power stops it.");
    else if (missing)
        lines << QStringLiteral("Read the drive to see what it holds.");
    return lines.join(QLatin1Char('\n'));
}

double StepTest::sampleRate() const
{
    size_t intervals = 0;
    double ms = 0;
    // Pooled over the runs, the gap between them left out: 101 samples in 1000 ms and 51 in
    // another 1000 ms give 150 × 1000 / 2000 = 75.
    for (const StepRun &run : m_runs) {
        if (run.samples.size() < 2)
            continue;
        intervals += run.samples.size() - 1;
        ms += run.samples.back().ms - run.samples.front().ms;
    }
    return ms > 0 ? double(intervals) * 1000.0 / ms : 0;
}

void StepTest::measure(StepRun &run, bool upEdge) const
{
    const StepSettings &s = m_plan->settings;
    auto edge = [&](double fromMs, int fromRpm, int toRpm) {
        std::vector<SpeedPoint> points;
        std::optional<double> before;
        for (const StepSample &x : run.samples) {
            // Overwritten by each sample ahead of the write, so before ends as the last of them;
            // the points then count from the write.
            if (x.ms < fromMs)
                before = x.velFeedbackRpm;
            else if (!upEdge || !run.downMs || x.ms < *run.downMs)
                points.push_back({x.ms - fromMs, double(x.velFeedbackRpm)});
        }
        double ramp = m_plan->rampMs(fromRpm, toRpm);
        // A set-point that had not ramped all the way to the target comes
        // back from where it got to.
        const double upRamp = m_plan->rampMs(s.startRpm, s.targetRpm);
        // With an up ramp of 3000 ms and the way back written after 2000 ms, the factor is 2/3 and
        // a down ramp of 1500 ms counts as 1000. The cap of 1 is for an up ramp that had ended.
        if (!upEdge && run.upMs && upRamp > 0)
            ramp *= std::min(1.0, (fromMs - *run.upMs) / upRamp);
        EdgeFigures f = measureEdge(points, fromRpm, toRpm, ramp, before);
        // The way up was measured until the write of the way back.
        if (upEdge && run.downMs)
            f.measuredMs = *run.downMs - fromMs;
        return f;
    };
    if (upEdge && run.upMs)
        run.up = edge(*run.upMs, s.startRpm, s.targetRpm);
    else if (!upEdge && run.downMs)
        run.down = edge(*run.downMs, s.targetRpm, s.startRpm);
}
