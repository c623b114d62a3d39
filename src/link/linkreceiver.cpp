// The receiving half of the drive link: received bytes go to the RTU
// receiver, and the frames it finds to the answer of the request in flight.
#include "drivelink.h"

#include "comm.h"
#include "lineclock.h"
#include "notifier.h"
#include "replytimer.h"

#include <QLoggingCategory>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcFrames)

void DriveLink::Comm1ReceiveData(const uint8_t *buffer, int length)
{
    if (length <= 0)
        return;
    const int64_t now = m_clock.nowUs();
    // A partial frame followed by a silence longer than the frame gap was cut
    // short; its bytes must not swallow the start of this reply. A chunk of
    // several bytes took their line time to arrive: had this program been
    // busy, they were talk, not silence.
    const int64_t firstByteUs = now - int64_t(length - 1) * charUs();
    if (m_expiryDeferred && partialFrame() && firstByteUs - m_lastChunkUs > pauseAllowanceUs())
        lineSilent(false); // its wake-up is late: the expiry goes first, before any later byte
    // An answer that pauses inside itself may do so again, and longer.
    if (m_awaiting && partialFrame() && firstByteUs - m_lastChunkUs > frameGapUs())
        m_pausesSeen = true;
    m_lastChunkUs = now;
    if (!m_awaiting && !m_expiryDeferred) {
        m_strayBytes += uint64_t(length);
        qCDebug(lcFrames) << "rx, no request waiting" << frameLogLine(Frame(buffer, buffer + length));
    }
    m_receiver.receive(buffer, length);
}

RtuReceiver::Expected DriveLink::expected() const
{
    // Only a request still waiting (or the read that learns the adapter)
    // has an answer to find; a poll takes its own count only.
    if (!m_inFlight || !(m_awaiting || m_probing))
        return {};
    return {true, m_inFlightSlave, m_inFlight->function, m_inFlight->value,
            uint16_t(m_pollInFlight ? 0 : kImageWords)};
}

bool DriveLink::watchCollision() const
{
    return m_echo == Echo::Echoes && m_awaiting;
}

void DriveLink::damagedAnswer()
{
    if (m_awaiting)
        m_failure = {Failure::Damaged, 0};
}

void DriveLink::takeExceptionReply(const uint8_t *frame, int length)
{
    if (!m_inFlight || (frame[1] & 0x7F) != m_inFlight->function || ModbusCrc16(frame, uint16_t(length)) != 0)
        return;
    if (!m_awaiting && !m_probing)
        return; // answered or given up on already
    if (isGatewayException(frame[2])) {
        // The gateway's word, not the drive's: nothing is learnt of the
        // adapter, and the request, or the write a read went ahead of, ends
        // at once as silence would after its timeout.
        if (!m_awaiting)
            return;
        m_failure = {Failure::GatewaySilent, frame[2], frame[0]};
        ++m_transaction;
        runTimeoutAction();
        return;
    }
    // The drive's own frame: it teaches as an answer does, and the write
    // kept back for it goes out; its own answer decides.
    if (m_probing) {
        probeTold();
        return;
    }
    if (m_inFlight->function == kReadHoldingRegisters)
        learnEcho();
    if (!m_awaiting)
        return;
    m_failure = {Failure::Refused, frame[2]};
    // The request ends at once, as an unanswered one does: its timeout
    // action tells the refusal.
    ++m_transaction;
    runTimeoutAction();
}

bool DriveLink::answersRead(const uint8_t *frame, int *firstWord, int *count) const
{
    // Only while a read is in flight: its own register count, or all 32
    // (a poll takes its own count only: a late full read is not its answer).
    const int byteCount = frame[2];
    const int asked = m_inFlight->value;
    if (byteCount == 2 * kImageWords && !m_pollInFlight) {
        *firstWord = 0;
        *count = kImageWords;
        return true;
    }
    if (asked > 0 && byteCount == 2 * asked) {
        *firstWord = int(m_inFlight->start) - 0x8000;
        *count = asked;
        return *firstWord >= 0 && *firstWord + *count <= kImageWords;
    }
    return false;
}

bool DriveLink::storeReadReply(const uint8_t *frame)
{
    int firstWord = 0;
    int count = 0;
    if (!answersRead(frame, &firstWord, &count))
        return false;
    std::vector<uint16_t> words(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        words[size_t(i)] = uint16_t(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]);
    // A drive that answers every read with all 32: the words asked for.
    const int from = int(m_inFlight->start) - 0x8000 - firstWord;
    m_answerWords.clear();
    if (from >= 0 && from + m_inFlight->value <= count)
        m_answerWords.assign(words.begin() + from, words.begin() + from + m_inFlight->value);
    if (!m_queryInFlight && m_hooks.storeWords)
        m_hooks.storeWords(firstWord, words, m_pollInFlight);
    return true;
}

void DriveLink::ProcessReply(const uint8_t *frame, int length)
{
    if (!m_inFlight || frame[0] != m_inFlightSlave)
        return;
    // Anything but an answer to the request in flight leaves the copy, the
    // actions and the timer as they are.
    const uint8_t function = frame[1];
    if (function & 0x80) {
        takeExceptionReply(frame, length);
        return;
    }
    if (!m_inFlight || m_inFlight->function != function)
        return;
    if (function == kReadHoldingRegisters && m_probing) {
        // In time or late, the probe's answer only teaches.
        if (ModbusCrc16(frame, uint16_t(length)) == 0) {
            int firstWord = 0;
            int count = 0;
            if (answersRead(frame, &firstWord, &count))
                probeTold();
        }
        return;
    }
    // One answer per request: once taken or given up on, what comes is noise.
    if (!m_awaiting)
        return;
    if (function == kReadHoldingRegisters) {
        if (!storeReadReply(frame))
            return;
        learnEcho();
    } else {
        // The acknowledgement echoes register and value, or start and count.
        const uint16_t start = uint16_t(frame[2] << 8 | frame[3]);
        const uint16_t value = uint16_t(frame[4] << 8 | frame[5]);
        if (start != m_inFlight->start || value != m_inFlight->value)
            return;
        // Through an adapter that echoes, the first copy of the request is
        // its own, even when something on the line kept it from being seen
        // as such.
        const Frame &sent = m_receiver.sentFrame();
        if (m_echo == Echo::Echoes && !m_receiver.echoSeen() && size_t(length) == sent.size()
            && std::equal(frame, frame + length, sent.begin())) {
            m_receiver.markEchoSeen();
            return;
        }
    }
    m_timer.setEnabled(false);
    dropDeferredExpiry(); // answered: nothing left to expire
    ++m_transaction;
    m_awaiting = false;
    m_endedSinceOpen = true;
    // The link's share of the round trip: what it took beyond the line time.
    const int64_t lineUs = int64_t(m_receiver.sentFrame().size() + size_t(length)) * charUs();
    m_lastRoundTripUs = m_clock.nowUs() - m_sentUs;
    m_recentLatencyUs.push_back(std::max<int64_t>(0, m_lastRoundTripUs - lineUs));
    if (m_recentLatencyUs.size() > kLatencyHistory)
        m_recentLatencyUs.erase(m_recentLatencyUs.begin());
    // Copy first: the action may replace the slot while it runs. An error in
    // it is its own; the receiver goes on with the bytes after this frame.
    const Action action = m_replyAction;
    runGuarded(action);
    pauseIfIdle();
}

void DriveLink::learnEcho()
{
    // Once known, it holds for this opening: a copy missed in noise does not
    // unlearn it.
    if (m_echo == Echo::Unknown && m_sentSinceOpen)
        m_echo = m_receiver.echoSeen() ? Echo::Echoes : Echo::None;
}

void DriveLink::record(TrafficRecord::Direction direction, const uint8_t *bytes, size_t count,
                       TrafficRecord::Mark mark)
{
    if (m_traffic.watched())
        m_traffic.tell({m_clock.nowUs(), direction, std::vector<uint8_t>(bytes, bytes + count), mark});
}
