#include "drivelink.h"

#include "comm.h"
#include "notifier.h"
#include "replytimer.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFrames, "bldc.frames", QtWarningMsg)

DriveLink::DriveLink(Comm &comm, ReplyTimer &timer, Notifier &notifier)
    : m_comm(comm), m_timer(timer), m_notifier(notifier),
      m_replyAction(NoAction()), m_timeoutAction(ReportTimeout())
{
    m_comm.setReceiveHandler([this](const uint8_t *data, int length) { Comm1ReceiveData(data, length); });
    m_timer.setTimeoutHandler([this] { Timer1Timer(); });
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
    resetReceiver();
    m_replyAction = NoAction();
    m_timeoutAction = ReportTimeout();
}

void DriveLink::ModbusReadMulReg(uint16_t address, uint16_t len)
{
    send(buildReadFrame(m_terminalAddress, address, len));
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
}

void DriveLink::Timer1Timer()
{
    // Copy first: the action may replace the slot while it runs.
    const Action action = m_timeoutAction;
    if (action.run)
        action.run();
}

void DriveLink::Comm1ReceiveData(const uint8_t *buffer, int length)
{
    if (length <= 0)
        return;
    // Every chunk arms the timer; a running timer goes on undisturbed.
    m_timer.setEnabled(true);
    m_pending.insert(m_pending.end(), buffer, buffer + length);
    ++m_receiveDepth;
    while (m_pendingPos < m_pending.size())
        takeByte(m_pending[m_pendingPos++]);
    if (--m_receiveDepth == 0) {
        m_pending.clear();
        m_pendingPos = 0;
    }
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
        // A read reply longer than the buffer can never be accepted (only
        // 64 data bytes are); its remaining bytes are skipped, not stored.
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

void DriveLink::ProcessReply(const uint8_t *frame, int length)
{
    if (frame[0] != m_terminalAddress)
        return;
    const bool crcOk = ModbusCrc16(frame, uint16_t(length)) == 0;
    switch (frame[1]) {
    case kReadHoldingRegisters: {
        if (!crcOk || frame[2] != 2 * kImageWords)
            return; // dropped silently
        RegisterBlock block{};
        for (int i = 0; i < kImageWords; ++i)
            block[i] = uint16_t(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]);
        if (m_hooks.storeImage)
            m_hooks.storeImage(block);
        setGauge(100);
        if (m_hooks.fullDisplay)
            m_hooks.fullDisplay();
        break;
    }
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
    const Action action = m_replyAction;
    if (action.run)
        action.run();
}
