#pragma once

#include "modbusframes.h"
#include "traffic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Received bytes to RTU frames, by content: the answer the request on the
// line expects is found wherever it begins, bytes that cannot begin it are
// skipped one at a time, a copy of the request (an adapter's echo) is held
// back and never taken for the answer, and something else in the copy's
// place is kept as evidence of a collision. It knows nothing of
// transactions, timeouts or the parameter copy: its owner tells it what
// answer is expected and takes the frames it finds.
class RtuReceiver {
public:
    // The answer that would end the request on the line.
    struct Expected {
        bool open = false; // a request waits for its answer
        uint8_t slave = 0;
        uint8_t function = 0;
        uint16_t count = 0; // registers a read asked for
        // A read's answer may also carry this many registers (the whole
        // block: some drives answer every read so); 0: its own count only.
        uint16_t blockCount = 0;
    };

    class Owner {
    public:
        virtual Expected expected() const = 0;
        // Through an adapter known to echo, while a request waits: something
        // else where its copy belongs was on the line with it.
        virtual bool watchCollision() const = 0;
        // A frame of the expected shape with a bad CRC came for the request.
        virtual void damagedAnswer() = 0;
        // A whole frame with a valid CRC, as expected() said.
        virtual void frameFound(const uint8_t *frame, int length) = 0;
        // Every frame or run of bytes received, as it is told apart; only
        // while wantsTraffic().
        virtual bool wantsTraffic() const = 0;
        virtual void traffic(TrafficRecord::Direction direction, const uint8_t *bytes, size_t count,
                             TrafficRecord::Mark mark) = 0;
        // The terminal address and the last function, for naming skipped frames.
        virtual uint8_t skippedAddress() const = 0;
        virtual uint8_t skippedFunction() const = 0;

    protected:
        ~Owner() = default;
    };

    // Received bytes waiting beyond this, while a box or action holds the
    // receiver, are noise: they are dropped and the receiver starts afresh.
    static constexpr size_t kMaxPendingBytes = 4096;

    explicit RtuReceiver(Owner &owner) : m_owner(owner) {}

    // One chunk of received bytes, taken in arrival order: a reply action or
    // message box may run a nested event loop in which more chunks arrive;
    // they join the queue and are taken by whichever call is innermost.
    void receive(const uint8_t *buffer, int length);

    // A request went out: bytes after it that repeat it from its first byte
    // are held back while they go on doing so (watchEcho), and a partial
    // frame before it cannot belong to anything after it.
    void sent(const Frame &frame, bool watchEcho);
    // With Echo Off too: only a copy seen tells that the word is wrong.
    void watchEcho() { m_echoWatch = true; }
    const Frame &sentFrame() const { return m_sentFrame; }
    // A whole copy of the request came back since it was sent.
    bool echoSeen() const { return m_echoSeen; }
    // Taken as the request's own copy after all: a copy that looked like
    // its acknowledgement.
    void markEchoSeen() { m_echoSeen = true; }
    // What came back first instead of the copy, if anything did; cleared.
    Frame takeCollision();

    // Holding the start of a frame (or of a copy of the request).
    bool partialFrame() const { return !m_rx.empty() || m_echoMatched > 0; }
    // The frame held will not complete: its bytes are skipped, and a broken
    // copy of the request ends the watch for it.
    void dropPartialFrame();
    // Back to waiting for an address byte, for a port that opened or closed.
    void reset();
    // Skipped bytes go to the traffic record now, before what follows them.
    void flushSkipped();

    size_t pendingBytes() const { return m_pending.size() - m_pendingPos; }
    bool collecting() const { return !m_rx.empty(); }

private:
    void receiveByte(uint8_t b);
    void takeByte(uint8_t b);
    // The length of the expected answer that the held bytes begin: 0 while
    // more bytes must tell, -1 when they begin no such answer.
    int answerLength() const;
    void scanReceived();
    void skipByte();
    void clearFrame();

    Owner &m_owner;
    std::vector<uint8_t> m_rx;
    std::vector<uint8_t> m_skipped; // one run of bytes that began nothing, for the traffic record
    int m_recordedAhead = 0;        // held bytes already recorded, as a damaged frame

    Frame m_sentFrame;
    size_t m_echoMatched = 0;
    bool m_echoWatch = false; // the next bytes may still be the request's copy
    bool m_echoSeen = false;
    Frame m_echoDiffered;

    std::vector<uint8_t> m_pending;
    size_t m_pendingPos = 0;
    int m_receiveDepth = 0;
};
