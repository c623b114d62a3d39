#include "drivelink.h"

#include "comm.h"
#include "failurewords.h"
#include "handlerguard.h"
#include "lineclock.h"
#include "linequeue.h"
#include "notifier.h"
#include "replytimer.h"

#include <QLoggingCategory>
#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcFrames, "bldc.frames", QtCriticalMsg)

namespace {
// Read in a write's place to learn whether the adapter echoes: the first
// register, which every drive of the family has.
constexpr uint16_t kProbeRegister = 0x8000;
} // namespace

DriveLink::DriveLink(Comm &comm, ReplyTimer &timer, Notifier &notifier, LineClock &clock)
    : m_comm(comm), m_timer(timer), m_notifier(notifier), m_clock(clock),
      m_replyAction(NoAction()), m_timeoutAction(ReportTimeout()), m_queue(std::make_unique<LineQueue>(*this))
{
    // Entry points from the event loop: nothing may escape them.
    m_comm.setReceiveHandler([this](const uint8_t *data, int length) {
        ::runGuarded(m_notifier, [&] { Comm1ReceiveData(data, length); });
    });
    m_timer.setTimeoutHandler([this] { ::runGuarded(m_notifier, [this] { Timer1Timer(); }); });
    m_clock.setWakeHandler([this] { ::runGuarded(m_notifier, [this] { lineSilent(); }); });
    m_comm.setLostHandler([this](const QString &reason) { ::runGuarded(m_notifier, [&] { portLost(reason); }); });
}

DriveLink::~DriveLink() = default;

Action DriveLink::NoAction()
{
    return {QStringLiteral("NoAction"), [] {}};
}

QString requestText(const Request &request)
{
    const auto hex = [](int reg) { return QStringLiteral("0x") + QString::number(reg, 16).toUpper(); };
    const int last = request.start + request.value - 1;
    switch (request.function) {
    case kReadHoldingRegisters:
        return request.value == 1 ? QStringLiteral("the read of register %1").arg(hex(request.start))
                                  : QStringLiteral("the read of registers %1 to %2").arg(hex(request.start), hex(last));
    case kWriteSingleRegister:
        return QStringLiteral("the write of %1 to register %2").arg(request.value).arg(hex(request.start));
    default:
        return QStringLiteral("the write of registers %1 to %2").arg(hex(request.start), hex(last));
    }
}

Action DriveLink::ReportTimeout()
{
    return {QStringLiteral("ReportTimeout"), [this] {
                m_timer.setEnabled(false);
                if (const QString text = unansweredText(m_inFlight, m_failure); !text.isEmpty())
                    m_notifier.message(text);
            }};
}

Action DriveLink::ReportWriteLost(const Request &request)
{
    return {QStringLiteral("ReportWriteLost"), [this, request] {
                m_timer.setEnabled(false);
                if (const QString text = writeLostText(m_failure); !text.isEmpty())
                    m_notifier.message(text);
            }};
}

namespace {
int exchangeTimeoutMs(int32_t baud, int bytes, int latencyMs)
{
    const int64_t lineMs = baud > 0 ? (int64_t(bytes) * 10 * 1000 + baud - 1) / baud : 0;
    return int(std::max<int64_t>(lineMs + DriveLink::kWriteTurnaroundMs + std::max(latencyMs, DriveLink::kUsbLatencyMs),
                                 DriveLink::kMinWriteTimeoutMs));
}

} // namespace

int DriveLink::writeTimeoutMs(int32_t baud, int requestBytes, int latencyMs)
{
    constexpr int kAckBytes = 8;
    return exchangeTimeoutMs(baud, requestBytes + kAckBytes, latencyMs);
}

int DriveLink::readTimeoutMs(int32_t baud, int count, int latencyMs)
{
    constexpr int kRequestBytes = 8;
    return exchangeTimeoutMs(baud, kRequestBytes + 5 + 2 * count, latencyMs);
}

int DriveLink::latencyMs() const
{
    if (m_recentLatencyUs.empty()) {
        const int64_t connectUs = m_comm.connectRoundTripUs();
        if (connectUs < 0)
            return kUsbLatencyMs;
        if (!m_endedSinceOpen)
            return kFirstNetworkWaitMs;
        return std::max(int((2 * connectUs + 999) / 1000), kUsbLatencyMs);
    }
    // A few answers show little of how far a network varies: half the
    // slowest at least, the spread seen when it is more. A serial line's
    // steady delay keeps a search of silent addresses short.
    const auto [low, high] = std::minmax_element(m_recentLatencyUs.begin(), m_recentLatencyUs.end());
    const int64_t spread = std::max(*high - *low, networkLink() ? *high / 2 : int64_t(0));
    return std::max(int((*high + spread + 999) / 1000), kUsbLatencyMs);
}

bool DriveLink::networkLink() const
{
    return m_comm.connectRoundTripUs() >= 0;
}

int DriveLink::latencyJitterMs() const
{
    if (m_recentLatencyUs.size() < 2)
        return 0;
    const auto [low, high] = std::minmax_element(m_recentLatencyUs.begin(), m_recentLatencyUs.end());
    return int((*high - *low + 999) / 1000);
}

QString DriveLink::failureText(const Failure &failure)
{
    return driveFailedText(failure);
}

const QString &DriveLink::echoOffText()
{
    return ::echoOffText();
}

void DriveLink::setTerminalAddress(uint8_t address)
{
    const bool changed = address != m_terminalAddress;
    if (changed) {
        m_inFlight.reset();
        m_awaiting = false;
        m_probing = false;
        m_heldWrite.reset();
        m_timer.setEnabled(false);
    }
    m_terminalAddress = address;
    if (changed)
        m_queue->abandonCurrent();
}

void DriveLink::setEchoMode(EchoMode mode)
{
    m_echoMode = mode;
    m_writeChecked = false; // the next write checks the adapter against the new word
    if (mode != EchoMode::Auto)
        m_echo = mode == EchoMode::On ? Echo::Echoes : Echo::None;
    else if (!m_sentSinceOpen)
        m_echo = Echo::Unknown;
}

void DriveLink::dropDeferredExpiry()
{
    if (m_expiryDeferred) {
        m_expiryDeferred = false;
        m_clock.cancelWake();
    }
}

void DriveLink::send(const Frame &frame, const Request &request)
{
    qCDebug(lcFrames) << "tx" << frameLogLine(frame);
    m_receiver.flushSkipped();
    record(TrafficRecord::Direction::Sent, frame.data(), frame.size(), TrafficRecord::Mark::None);
    m_comm.writeCommData(frame.data(), int(frame.size()));
    // An expiry still waiting belongs to the transaction this one replaces.
    dropDeferredExpiry();
    ++m_transaction;
    m_inFlight = request;
    m_inFlightSlave = frame[0];
    m_pollInFlight = false;
    m_queryInFlight = false;
    m_answerWords.clear();
    m_awaiting = true;
    m_sentUs = m_clock.nowUs();
    m_failure = {};
    m_replyAction = NoAction();
    m_timeoutAction = ReportTimeout();
    m_probing = false;
    m_heldWrite.reset();
    m_sentSinceOpen = true;
    m_receiver.sent(frame, m_echo != Echo::None);
}

void DriveLink::armReplyTimer(int intervalMs)
{
    // A full period from now, whatever ran before.
    m_timer.setEnabled(false);
    m_timer.setInterval(intervalMs);
    m_timer.setEnabled(true);
}

void DriveLink::armWriteTimeout(const Frame &frame, const Request &request)
{
    armReplyTimer(writeTimeoutMs(m_comm.baudRate(), int(frame.size()), latencyMs()));
    m_timeoutAction = ReportWriteLost(request);
}

void DriveLink::ModbusReadMulReg(uint16_t address, uint16_t len)
{
    send(buildReadFrame(m_terminalAddress, address, len), {kReadHoldingRegisters, address, len});
    armReplyTimer(readTimeoutMs(m_comm.baudRate(), len, latencyMs()));
}

void DriveLink::pollRead(uint16_t address, uint16_t len)
{
    send(buildReadFrame(m_terminalAddress, address, len), {kReadHoldingRegisters, address, len});
    m_timer.setEnabled(false);
    m_pollInFlight = true;
}

void DriveLink::queryRead(uint16_t address, uint16_t len, std::optional<uint8_t> slave)
{
    send(buildReadFrame(slave.value_or(m_terminalAddress), address, len), {kReadHoldingRegisters, address, len});
    armReplyTimer(readTimeoutMs(m_comm.baudRate(), len, latencyMs()));
    m_queryInFlight = true;
}

void DriveLink::ModbusSetSigReg(uint16_t address, uint16_t data)
{
    sendWrite(buildWriteSingleFrame(m_terminalAddress, address, data), {kWriteSingleRegister, address, data});
}

void DriveLink::ModbusWrMulReg(uint16_t address, const uint16_t *datapt, uint16_t len)
{
    sendWrite(buildWriteMultipleFrame(m_terminalAddress, address, datapt, len),
              {kWriteMultipleRegisters, address, len});
}

void DriveLink::sendWrite(const Frame &frame, const Request &request)
{
    // Through an adapter that echoes, the copy of a write-single request
    // would pass for its acknowledgement: a read tells first, as its echo
    // cannot pass for its answer. A closed port sends nothing to learn from.
    if (probeNeeded() && m_comm.isOpen()) {
        send(buildReadFrame(m_terminalAddress, kProbeRegister, 1), {kReadHoldingRegisters, kProbeRegister, 1});
        // With Echo Off too: only a copy seen tells that the word is wrong.
        m_receiver.watchEcho();
        m_probing = true;
        m_heldWrite = HeldWrite{frame, request};
        // The read waits as long as the write would; unanswered, the write is.
        armWriteTimeout(frame, request);
        return;
    }
    send(frame, request);
    armWriteTimeout(frame, request);
}

bool DriveLink::probeNeeded() const
{
    // Auto learns from any read; On and Off are checked once an opening,
    // Off because a wrong word would let a copy pass for success.
    return m_echoMode == EchoMode::Auto ? m_echo == Echo::Unknown : !m_writeChecked;
}

void DriveLink::probeTold()
{
    learnEcho();
    if (!m_heldWrite)
        return; // given up on already
    if (m_echoMode == EchoMode::Off && m_receiver.echoSeen()) {
        ++m_transaction;
        m_failure = {Failure::Echoed, 0};
        runTimeoutAction(); // the write's own, which tells why nothing was written
        return;
    }
    m_writeChecked = true;
    probeAnswered();
}

void DriveLink::probeAnswered()
{
    const HeldWrite write = std::move(*m_heldWrite);
    m_heldWrite.reset();
    // The caller's actions were installed for the write: they stay.
    const Action reply = m_replyAction;
    const Action timeout = m_timeoutAction;
    send(write.frame, write.request);
    m_replyAction = reply;
    m_timeoutAction = timeout;
    // A full period from now, as long as the caller chose for the write.
    m_timer.setEnabled(false);
    m_timer.setEnabled(true);
}

void DriveLink::resetReceiver()
{
    m_receiver.reset();
    m_echo = m_echoMode == EchoMode::On ? Echo::Echoes : m_echoMode == EchoMode::Off ? Echo::None : Echo::Unknown;
    m_sentSinceOpen = false;
    m_writeChecked = false;
    m_recentLatencyUs.clear(); // another opening may be another link
    m_lastRoundTripUs = -1;
    m_endedSinceOpen = false;
    m_pausesSeen = false;
    dropDeferredExpiry(); // the reply timer runs on: its next expiry finds a quiet receiver
    // A closed port has nothing to wait for, nor has the next opening.
    if (!m_comm.isOpen()) {
        m_awaiting = false;
        m_heldWrite.reset();
        m_queue->portClosed(false);
    }
}

void DriveLink::portLost(const QString &reason)
{
    m_lostReason = reason;
    // Told first: the work's own state ends with the port.
    if (m_hooks.portLosing)
        m_hooks.portLosing(reason);
    // Nothing outstanding survives the port: no retry, no second message.
    m_timer.setEnabled(false);
    resetReceiver();
    m_inFlight.reset();
    m_probing = false;
    m_heldWrite.reset();
    m_awaiting = false;
    m_replyAction = NoAction();
    m_timeoutAction = ReportTimeout();
    m_queue->portClosed(true);
    if (m_hooks.portLost)
        m_hooks.portLost(reason);
}

int64_t DriveLink::charUs() const
{
    const int64_t baud = m_comm.baudRate();
    return baud > 0 ? int64_t(m_comm.bitsPerChar()) * 1'000'000 / baud : 0;
}

int64_t DriveLink::frameGapUs() const
{
    const int64_t baud = m_comm.baudRate();
    const int64_t gap = baud > 0 ? int64_t(m_comm.bitsPerChar()) * 3'500'000 / baud : 0; // 3.5 characters
    return std::max(gap, kFrameGapFloorUs);
}

int64_t DriveLink::pauseAllowanceUs() const
{
    return m_pausesSeen || networkLink() ? std::max(frameGapUs(), kPauseAllowanceUs) : frameGapUs();
}

bool DriveLink::driveTalking(int64_t now) const
{
    return partialFrame() && now - m_lastChunkUs <= pauseAllowanceUs();
}

void DriveLink::Timer1Timer()
{
    // Bytes that came while this program was busy are talk, not silence;
    // they may even complete the answer, whose action may have sent the next
    // request: this expiry then belongs to nothing.
    const uint64_t transaction = m_transaction;
    if (m_comm.receivePending() && (m_transaction != transaction || !m_timer.isEnabled()))
        return;
    if (!m_awaiting) {
        m_timer.setEnabled(false);
        return;
    }
    const int64_t now = m_clock.nowUs();
    if (driveTalking(now)) {
        m_expiryDeferred = true;
        m_clock.wakeAfter(m_lastChunkUs + pauseAllowanceUs() + 1 - now);
        return;
    }
    runTimeoutAction();
}

void DriveLink::lineSilent(bool takeWaitingBytes)
{
    if (!m_expiryDeferred)
        return;
    const uint64_t transaction = m_transaction;
    if (takeWaitingBytes)
        m_comm.receivePending(); // bytes that came while this program was busy
    if (m_transaction != transaction || !m_expiryDeferred)
        return;
    const int64_t now = m_clock.nowUs();
    if (driveTalking(now)) {
        m_clock.wakeAfter(m_lastChunkUs + pauseAllowanceUs() + 1 - now);
        return;
    }
    m_expiryDeferred = false;
    if (partialFrame())
        m_receiver.dropPartialFrame(); // silent for a frame gap: that frame will not complete
    // Whatever disabled the timer meanwhile has withdrawn the expiry.
    if (m_timer.isEnabled())
        runTimeoutAction();
}

void DriveLink::runTimeoutAction()
{
    // The read in a write's place came back as its own copy only: with Echo
    // Off, that copy, not silence, is why the write is not sent.
    if (m_heldWrite && m_echoMode == EchoMode::Off && m_receiver.echoSeen() && m_failure.kind == Failure::NoAnswer)
        m_failure = {Failure::Echoed, 0};
    const Frame differed = m_receiver.takeCollision();
    if (!differed.empty() && m_failure.kind == Failure::NoAnswer) {
        m_failure = {Failure::Collision, 0};
        record(TrafficRecord::Direction::Received, differed.data(), differed.size(), TrafficRecord::Mark::Collision);
    }
    if (partialFrame())
        m_receiver.dropPartialFrame(); // silent for a frame gap: that frame will not complete
    dropDeferredExpiry();
    m_awaiting = false; // given up on; the action may send again
    m_endedSinceOpen = true;
    m_heldWrite.reset(); // a write whose read went unanswered was never sent
    // Copy first: the action may replace the slot while it runs.
    const Action action = m_timeoutAction;
    if (action.run)
        action.run();
    // Nothing waits for an answer: nothing to time.
    if (!m_awaiting)
        m_timer.setEnabled(false);
    pauseIfIdle();
}

void DriveLink::pauseIfIdle()
{
    if (m_awaiting)
        return;
    if (m_hooks.idle)
        m_hooks.idle();
}

void DriveLink::runGuarded(const Action &action)
{
    if (action.run)
        ::runGuarded(m_notifier, action.run);
}
