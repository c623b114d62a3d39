/*
 * Walks a plan of line settings and addresses, asking each for one register and recording whoever
 * answers or refuses. A start leads to a tick, which repeats until the line's queue is idle and
 * can be held; from then on each try's ending sends the next, without the ticks. The index into
 * the plan, the finds and the end state carry the search between these callbacks. Every ending
 * goes through one function, which releases the line before telling the listener.
 */
#include "drivesearch.h"

#include "apperror.h"
#include "drivelink.h"
#include "replytimer.h"

namespace {
constexpr uint16_t kFirstRegister = 0x8000;
constexpr int kRequestBytes = 8;
constexpr int kAnswerBytes = 7; // one register
} // namespace

DriveSearch::DriveSearch(DriveLink &link, ReplyTimer &ticks)
    : m_link(link), m_user(link, LinePriority::Search), m_ticks(ticks)
{
    m_ticks.setTimeoutHandler([this] { tick(); });
}

DriveSearch::~DriveSearch()
{
    m_ticks.setEnabled(false);
    m_ticks.setTimeoutHandler(nullptr);
}

int DriveSearch::tryWaitMs(const ScanPlan::Line &line, int latencyMs)
{
    // Start bit, 8 data bits, optional parity bit and one stop bit. The division below rounds up:
    // at 9600 baud without parity, 15 bytes of 10 bits take 15.6 ms and count as 16.
    const int bits = 1 + 8 + (line.parity == Comm::Parity::None ? 0 : 1) + 1;
    const int64_t lineMs =
        line.baud > 0 ? (int64_t(kRequestBytes + kAnswerBytes) * bits * 1000 + line.baud - 1) / line.baud : 0;
    return int(lineMs) + kTurnaroundMs + latencyMs;
}

int DriveSearch::waitMs(const ScanPlan::Line &line) const
{
    return m_fixedWaitMs > 0 ? m_fixedWaitMs : tryWaitMs(line, m_link.latencyMs());
}

int64_t DriveSearch::remainingUs() const
{
    // A search that has ended counts from the end of the plan, so no tries remain.
    const size_t from = m_end == End::Running ? m_index : m_plan.size();
    return m_plan.remainingUs(from, [&](const ScanPlan::Line &line) { return int64_t(waitMs(line)) * 1000; });
}

void DriveSearch::start(ScanPlan plan, bool stopAtFirst, std::optional<ScanPlan::Line> portLine)
{
    m_plan = std::move(plan);
    m_stopAtFirst = stopAtFirst;
    m_portLine = portLine;
    m_index = 0;
    m_found.clear();
    m_error.clear();
    m_started = false;
    m_end = End::Running;
    if (m_plan.size() == 0) {
        finish(End::Completed);
        return;
    }
    tick();
}

void DriveSearch::tick()
{
    // Once the line is held, a late tick must not send a second try beside the running one.
    if (m_end != End::Running || m_started)
        return;
    // It moves the port's line and address: only once nobody else has a
    // request on the line or waiting for it (a read retrying, a download).
    if (!m_link.queue().idle() || !m_user.hold()) {
        m_ticks.setInterval(kWaitForLineMs);
        m_ticks.setEnabled(true);
        return;
    }
    m_ticks.setEnabled(false);
    m_started = true;
    sendTry();
}

void DriveSearch::sendTry()
{
    const ScanPlan::Try at = m_plan.at(m_index);
    if (!m_portLine || !(*m_portLine == at.line)) {
        try {
            if (m_hooks.setLine)
                m_hooks.setLine(at.line);
        } catch (const AppError &e) {
            fail(e.message());
            return;
        }
        // Set only after the hook returned without throwing, so that later tries on the same line
        // skip the switch.
        m_portLine = at.line;
    }
    m_askedAgain = false;
    m_link.setTerminalAddress(at.address);
    if (m_hooks.progress)
        m_hooks.progress();
    if (m_end != End::Running)
        return; // ended by whoever was told
    ask();
}

void DriveSearch::ask()
{
    LineRequest read = LineRequest::read(kFirstRegister, 1, LineRequest::Answer::Keep);
    read.timeoutMs = waitMs(m_plan.at(m_index).line);
    m_user.send(std::move(read), [this](const LineEnd &end) {
        if (end.answered)
            answered(end.words);
        else if (end.portLost())
            fail(m_link.lostReason().isEmpty() ? QStringLiteral("The port closed.") : m_link.lostReason());
        else
            unanswered(end.failure);
    });
}

void DriveSearch::answered(const std::vector<uint16_t> &words)
{
    // Keeps the high byte of the register, so 0x1234 gives 0x12; -1 stands for a find without a
    // value.
    m_found.push_back({m_plan.at(m_index), words.empty() ? -1 : words.front() >> 8});
    if (m_hooks.found)
        m_hooks.found(m_found.back());
    next();
}

void DriveSearch::unanswered(const DriveLink::Failure &failure)
{
    if (failure.kind == DriveLink::Failure::Refused) {
        // A drive that refuses the read is still a drive.
        m_found.push_back({m_plan.at(m_index), -1});
        if (m_hooks.found)
            m_hooks.found(m_found.back());
        next();
        return;
    }
    // A gateway's word that the unit did not answer is final for this try.
    if (failure.kind != DriveLink::Failure::GatewaySilent && !m_askedAgain
        && m_link.latencyJitterMs() > kSteadyJitterMs) {
        // One repeat per try, and only where the measured latency varies by more than
        // kSteadyJitterMs: there an answer may merely have come late.
        m_askedAgain = true;
        ask();
        return;
    }
    next();
}

void DriveSearch::next()
{
    // The found hook runs just before this and may have cancelled the search.
    if (m_end != End::Running)
        return;
    if (m_stopAtFirst && !m_found.empty()) {
        finish(End::FirstFound);
        return;
    }
    if (++m_index >= m_plan.size()) {
        finish(End::Completed);
        return;
    }
    sendTry();
}

void DriveSearch::cancel()
{
    if (m_end != End::Running)
        return;
    // A read on the line ends at its answer or timeout, with nothing to run.
    m_user.cancel();
    finish(End::Cancelled);
}

void DriveSearch::fail(const QString &reason)
{
    if (m_end != End::Running)
        return;
    // Stored before finishing, so that the finished hook can already read it.
    m_error = reason;
    m_user.cancel();
    finish(End::Failed);
}

void DriveSearch::finish(End end)
{
    m_ticks.setEnabled(false);
    m_user.release();
    m_end = end;
    m_started = false;
    // Comes last: the line is free and the state settled, so the listener may start another search
    // from here.
    if (m_hooks.finished)
        m_hooks.finished();
}
