#include "rtureceiver.h"

#include "modbuscrc.h"

#include <algorithm>
#include <array>
#include <utility>

void RtuReceiver::receive(const uint8_t *buffer, int length)
{
    if (m_pending.size() - m_pendingPos + size_t(length) > kMaxPendingBytes) {
        // Held up by a nested loop and flooded: noise, start afresh.
        m_pendingPos = m_pending.size();
        dropPartialFrame();
        return;
    }
    m_pending.insert(m_pending.end(), buffer, buffer + length);
    // The innermost call takes every queued byte; the outermost one empties
    // the queue, also when an error unwinds it.
    struct Depth {
        RtuReceiver &receiver;
        explicit Depth(RtuReceiver &r) : receiver(r) { ++receiver.m_receiveDepth; }
        ~Depth()
        {
            if (--receiver.m_receiveDepth == 0) {
                receiver.m_pending.clear();
                receiver.m_pendingPos = 0;
            }
        }
    } depth(*this);
    while (m_pendingPos < m_pending.size())
        receiveByte(m_pending[m_pendingPos++]);
    // Taken to the end: empty the queue now, not only when the outermost
    // call returns, so that a long-open box cannot let it grow.
    m_pending.clear();
    m_pendingPos = 0;
    flushSkipped();
}

void RtuReceiver::sent(const Frame &frame, bool watchEcho)
{
    flushSkipped();
    // Bytes held as a possible echo of the last request came before this
    // one: a copy of a request is no answer to anything.
    m_sentFrame = frame;
    m_echoDiffered.clear();
    m_echoMatched = 0;
    m_echoWatch = watchEcho;
    m_echoSeen = false;
}

Frame RtuReceiver::takeCollision()
{
    return std::exchange(m_echoDiffered, {});
}

void RtuReceiver::receiveByte(uint8_t b)
{
    if (m_echoWatch) {
        if (b == m_sentFrame[m_echoMatched]) {
            if (++m_echoMatched < m_sentFrame.size())
                return;
            // A whole copy of the request: the adapter's, not the drive's.
            // The request was on the line, so a frame begun before it was
            // cut short by it.
            m_echoMatched = 0;
            m_echoWatch = false;
            m_echoSeen = true;
            clearFrame();
            m_owner.traffic(TrafficRecord::Direction::Received, m_sentFrame.data(), m_sentFrame.size(),
                            TrafficRecord::Mark::Echo);
            return;
        }
        // Not the echo: what was held back is received as any bytes are, in
        // order. A copy, as a reply action among them may send anew.
        const Frame held(m_sentFrame.begin(), m_sentFrame.begin() + long(m_echoMatched));
        m_echoMatched = 0;
        m_echoWatch = false;
        // Through an adapter known to echo, the copy of the request comes
        // first: something else in its place was on the line with it, unless
        // the copy went missing and this is the answer. The answer decides;
        // without one, the request collided.
        if (m_owner.watchCollision() && !m_echoSeen && m_echoDiffered.empty()) {
            m_echoDiffered = held;
            m_echoDiffered.push_back(b);
        }
        for (uint8_t h : held)
            takeByte(h);
    }
    takeByte(b);
}

void RtuReceiver::takeByte(uint8_t b)
{
    m_rx.push_back(b);
    scanReceived();
}

int RtuReceiver::answerLength() const
{
    // Only a request still waiting has an answer to find.
    const Expected e = m_owner.expected();
    if (!e.open || m_rx.empty() || m_rx[0] != e.slave)
        return -1;
    if (m_rx.size() < 2)
        return 0;
    if (m_rx[1] == (e.function | 0x80))
        return 5; // its exception: the code and the CRC
    if (m_rx[1] != e.function)
        return -1;
    if (e.function != kReadHoldingRegisters)
        return 8; // an acknowledgement: register, value or count, CRC
    if (m_rx.size() < 3)
        return 0;
    const int byteCount = m_rx[2];
    if (byteCount == 2 * e.count || (e.blockCount > 0 && byteCount == 2 * e.blockCount))
        return byteCount + 5;
    return -1;
}

void RtuReceiver::skipByte()
{
    if (m_recordedAhead > 0)
        --m_recordedAhead; // part of a frame recorded as damaged
    else
        m_skipped.push_back(m_rx.front());
    m_rx.erase(m_rx.begin());
}

void RtuReceiver::scanReceived()
{
    while (!m_rx.empty()) {
        const int length = answerLength();
        if (length < 0) {
            skipByte(); // the answer may begin at the next byte
            continue;
        }
        if (length == 0 || m_rx.size() < size_t(length))
            return; // kept until it completes or the request times out
        if (ModbusCrc16(m_rx.data(), uint16_t(length)) != 0) {
            // The answer's shape, damaged; or bytes that only looked like its
            // start, with the answer inside them.
            m_owner.damagedAnswer();
            if (m_recordedAhead == 0) {
                flushSkipped();
                m_owner.traffic(TrafficRecord::Direction::Received, m_rx.data(), size_t(length),
                                TrafficRecord::Mark::Damaged);
                m_recordedAhead = length;
            }
            skipByte();
            continue;
        }
        // Taken out before it is handled, so that bytes arriving in a nested
        // event loop start afresh and this frame runs once only.
        std::array<uint8_t, kMaxFrameBytes> frame{};
        std::copy(m_rx.begin(), m_rx.begin() + length, frame.begin());
        m_rx.erase(m_rx.begin(), m_rx.begin() + length);
        m_recordedAhead = 0;
        flushSkipped();
        m_owner.traffic(TrafficRecord::Direction::Received, frame.data(), size_t(length),
                        frame[1] & 0x80 ? TrafficRecord::Mark::Exception : TrafficRecord::Mark::None);
        m_owner.frameFound(frame.data(), length);
    }
}

void RtuReceiver::flushSkipped()
{
    if (m_skipped.empty())
        return;
    const std::vector<uint8_t> run = std::move(m_skipped);
    m_skipped.clear();
    if (!m_owner.wantsTraffic())
        return;
    // Whole frames among the skipped bytes are named for what they are.
    for (const TrafficRecord &r : splitSkipped(run, m_owner.skippedAddress(), m_owner.skippedFunction()))
        m_owner.traffic(r.direction, r.bytes.data(), r.bytes.size(), r.mark);
}

void RtuReceiver::clearFrame()
{
    m_rx.erase(m_rx.begin(), m_rx.begin() + std::min<long>(m_recordedAhead, long(m_rx.size())));
    m_recordedAhead = 0;
    m_skipped.insert(m_skipped.end(), m_rx.begin(), m_rx.end());
    m_rx.clear();
    flushSkipped();
}

void RtuReceiver::dropPartialFrame()
{
    clearFrame();
    if (m_echoMatched > 0) {
        // A broken copy of the request: whatever follows is no echo.
        m_echoMatched = 0;
        m_echoWatch = false;
    }
}

void RtuReceiver::reset()
{
    clearFrame();
    m_echoMatched = 0;
    m_echoWatch = false;
    m_echoSeen = false;
}
