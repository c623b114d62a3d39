#include "drivelink.h"

#include "comm.h"
#include "handlerguard.h"
#include "lineclock.h"
#include "notifier.h"
#include "replytimer.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcFrames, "bldc.frames", QtWarningMsg)

DriveLink::DriveLink(Comm &comm, ReplyTimer &timer, Notifier &notifier, LineClock &clock)
    : m_comm(comm), m_timer(timer), m_notifier(notifier), m_clock(clock),
      m_replyAction(NoAction()), m_timeoutAction(ReportTimeout())
{
    // Entry points from the event loop: nothing may escape them.
    m_comm.setReceiveHandler([this](const uint8_t *data, int length) {
        ::runGuarded(m_notifier, [&] { Comm1ReceiveData(data, length); });
    });
    m_timer.setTimeoutHandler([this] { ::runGuarded(m_notifier, [this] { Timer1Timer(); }); });
    m_clock.setWakeHandler([this] { ::runGuarded(m_notifier, [this] { lineSilent(); }); });
}

Action DriveLink::NoAction()
{
    return {QStringLiteral("NoAction"), [] {}};
}

Action DriveLink::ReportTimeout()
{
    return {QStringLiteral("ReportTimeout"), [this] {
                m_timer.setEnabled(false);
                m_notifier.message(QStringLiteral("overtime"));
                setGauge(0);
            }};
}

void DriveLink::setGauge(int value)
{
    if (m_hooks.setGauge)
        m_hooks.setGauge(value);
}

void DriveLink::send(const Frame &frame)
{
    qCDebug(lcFrames) << "tx" << frameLogLine(frame);
    m_comm.writeCommData(frame.data(), int(frame.size()));
    m_readInFlight.reset();
    m_replyAction = NoAction();
    m_timeoutAction = ReportTimeout();
}

void DriveLink::ModbusReadMulReg(uint16_t address, uint16_t len)
{
    send(buildReadFrame(m_terminalAddress, address, len));
    m_readInFlight = ReadRequest{address, len};
}

void DriveLink::ModbusSetSigReg(uint16_t address, uint16_t data)
{
    const Frame frame = buildWriteSingleFrame(m_terminalAddress, address, data);
    send(frame);
    if (m_hooks.logLine)
        m_hooks.logLine(frameLogLine(frame));
}

void DriveLink::ModbusWrMulReg(uint16_t address, const uint16_t *datapt, uint16_t len)
{
    send(buildWriteMultipleFrame(m_terminalAddress, address, datapt, len));
}

void DriveLink::resetReceiver()
{
    m_rxState = WaitAddress;
    m_rxLen = 0;
    m_rxRemaining = 0;
    if (m_expiryDeferred) {
        // The reply timer runs on: its next expiry finds a quiet receiver.
        m_expiryDeferred = false;
        m_clock.cancelWake();
    }
}

int64_t DriveLink::frameGapUs() const
{
    const int64_t baud = m_comm.baudRate();
    const int64_t gap = baud > 0 ? 35'000'000 / baud : 0; // 3.5 x 10 bits
    return std::max(gap, kFrameGapFloorUs);
}

bool DriveLink::driveTalking(int64_t now) const
{
    return m_rxState != WaitAddress && now - m_lastChunkUs <= frameGapUs();
}

void DriveLink::Timer1Timer()
{
    const int64_t now = m_clock.nowUs();
    if (driveTalking(now)) {
        m_expiryDeferred = true;
        m_clock.wakeAfter(m_lastChunkUs + frameGapUs() + 1 - now);
        return;
    }
    runTimeoutAction();
}

void DriveLink::lineSilent()
{
    if (!m_expiryDeferred)
        return;
    const int64_t now = m_clock.nowUs();
    if (driveTalking(now)) {
        m_clock.wakeAfter(m_lastChunkUs + frameGapUs() + 1 - now);
        return;
    }
    m_expiryDeferred = false;
    if (m_rxState != WaitAddress)
        resetReceiver(); // silent for a frame gap: that frame will not complete
    // Whatever disabled the timer meanwhile has withdrawn the expiry.
    if (m_timer.isEnabled())
        runTimeoutAction();
}

void DriveLink::runTimeoutAction()
{
    if (m_rxState != WaitAddress)
        resetReceiver(); // silent for a frame gap: that frame will not complete
    if (m_expiryDeferred) {
        m_expiryDeferred = false;
        m_clock.cancelWake();
    }
    // Copy first: the action may replace the slot while it runs.
    const Action action = m_timeoutAction;
    if (action.run)
        action.run();
}

void DriveLink::runGuarded(const Action &action)
{
    if (action.run)
        ::runGuarded(m_notifier, action.run);
}

void DriveLink::Comm1ReceiveData(const uint8_t *buffer, int length)
{
    if (length <= 0)
        return;
    const int64_t now = m_clock.nowUs();
    // A partial frame followed by a silence longer than the frame gap was cut
    // short; its bytes must not swallow the start of this reply.
    if (m_rxState != WaitAddress && now - m_lastChunkUs > frameGapUs()) {
        if (m_expiryDeferred)
            lineSilent(); // its wake-up is late: the expiry goes first
        else
            resetReceiver();
    }
    m_lastChunkUs = now;
    // Every chunk arms the timer; a running timer goes on undisturbed.
    m_timer.setEnabled(true);
    m_pending.insert(m_pending.end(), buffer, buffer + length);
    // The innermost call takes every queued byte; the outermost one empties
    // the queue, also when an error unwinds it.
    struct Depth {
        DriveLink &link;
        explicit Depth(DriveLink &l) : link(l) { ++link.m_receiveDepth; }
        ~Depth()
        {
            if (--link.m_receiveDepth == 0) {
                link.m_pending.clear();
                link.m_pendingPos = 0;
            }
        }
    } depth(*this);
    while (m_pendingPos < m_pending.size())
        takeByte(m_pending[m_pendingPos++]);
}

void DriveLink::takeByte(uint8_t b)
{
    switch (m_rxState) {
    case WaitAddress:
        if (b == m_terminalAddress) {
            m_rxFrame[0] = b;
            m_rxState = WaitFunction;
        }
        return;
    case WaitFunction:
        m_rxFrame[1] = b;
        m_rxState = (b == kReadHoldingRegisters || b == kWriteSingleRegister || b == kWriteMultipleRegisters)
            ? WaitThird
            : WaitAddress;
        return;
    case WaitThird:
        m_rxFrame[2] = b;
        m_rxLen = 3;
        m_rxRemaining = m_rxFrame[1] == kReadHoldingRegisters ? b + 2 : 5;
        // A read reply longer than the buffer can never be accepted; its
        // remaining bytes are skipped, not stored.
        m_rxState = m_rxLen + m_rxRemaining > kMaxFrameBytes ? Skipping : Collecting;
        return;
    case Skipping:
        if (--m_rxRemaining == 0) {
            m_timer.setEnabled(false);
            resetReceiver();
        }
        return;
    case Collecting:
        m_rxFrame[m_rxLen++] = b;
        if (--m_rxRemaining > 0)
            return;
        m_timer.setEnabled(false);
        // Take the frame out before handling it, so that bytes arriving in a
        // nested event loop start a new frame and this one runs once only.
        {
            const std::array<uint8_t, kMaxFrameBytes> frame = m_rxFrame;
            const int len = m_rxLen;
            resetReceiver();
            ProcessReply(frame.data(), len);
        }
        return;
    }
}

bool DriveLink::storeReadReply(const uint8_t *frame)
{
    const int byteCount = frame[2];
    int firstWord = 0;
    int count = 0;
    if (byteCount == 2 * kImageWords) {
        count = kImageWords;
    } else if (m_readInFlight && m_readInFlight->count > 0 && byteCount == 2 * m_readInFlight->count) {
        // The answer to a shorter read: its words go where it asked for them.
        firstWord = int(m_readInFlight->start) - 0x8000;
        count = m_readInFlight->count;
        if (firstWord < 0 || firstWord + count > kImageWords)
            return false;
    } else {
        return false;
    }
    std::vector<uint16_t> words(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        words[size_t(i)] = uint16_t(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]);
    if (m_hooks.storeWords)
        m_hooks.storeWords(firstWord, words);
    return true;
}

void DriveLink::ProcessReply(const uint8_t *frame, int length)
{
    if (frame[0] != m_terminalAddress)
        return;
    const bool crcOk = ModbusCrc16(frame, uint16_t(length)) == 0;
    switch (frame[1]) {
    case kReadHoldingRegisters:
        if (!crcOk || !storeReadReply(frame))
            return; // dropped silently
        setGauge(100);
        if (m_hooks.fullDisplay)
            m_hooks.fullDisplay();
        break;
    case kWriteMultipleRegisters:
        if (!crcOk) {
            m_notifier.message(QStringLiteral("crc error"));
            return;
        }
        setGauge(100);
        break;
    case kWriteSingleRegister:
        if (!crcOk) {
            m_notifier.message(QStringLiteral("feedback format error!"));
            return;
        }
        setGauge(100);
        break;
    default:
        return;
    }
    // Copy first: the action may replace the slot while it runs. An error in
    // it is its own; the receiver goes on with the bytes after this frame.
    const Action action = m_replyAction;
    runGuarded(action);
}
