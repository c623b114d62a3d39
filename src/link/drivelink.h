#pragma once

#include "modbusframes.h"
#include "rtureceiver.h"
#include "traffic.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Comm;
class LineClock;
class LineQueue;
class Notifier;
class ReplyTimer;

constexpr int kImageWords = 32;
using RegisterBlock = std::array<uint16_t, kImageWords>;

// A routine for one of the two action slots; the name is for diagnostics.
struct Action {
    QString name;
    std::function<void()> run;
};

// The request last sent: its function, first register, and the value
// written (function 6) or the number of registers (functions 3 and 16).
struct Request {
    uint8_t function = 0;
    uint16_t start = 0;
    uint16_t value = 0;
};

// "the read of registers 0x8000 to 0x801F", "the write of 333 to register 0x8006".
QString requestText(const Request &request);

// The master side of the drive link: the three request senders, the request
// in flight with its timeout, and the two action slots through which the
// line's queue ends each transaction. Received bytes go through an RTU
// receiver that finds the answer by content; a reply is taken only as the
// answer to the request in flight. One instance for the program, used on
// the UI thread only.
class DriveLink : private RtuReceiver::Owner {
public:
    // What the link reaches in the layers above it.
    struct Hooks {
        // An accepted read: words.size() registers from image word firstWord
        // on; live: a poll's, whose display leaves typed text alone.
        std::function<void(int firstWord, const std::vector<uint16_t> &words, bool live)> storeWords;
        // The port failed: told before anything outstanding ends, while the
        // work it cuts short still knows where it was.
        std::function<void(const QString &reason)> portLosing;
        // The port failed and is closed now; everything outstanding has ended.
        std::function<void(const QString &reason)> portLost;
        // A transaction ended (answered, refused or given up on) and what
        // its handling did sent nothing new: the exchange pauses here.
        std::function<void()> idle;
    };

    static constexpr int kTimerStartIntervalMs = 150;
    // USB serial adapters hand over received bytes in bursts up to 16 ms
    // apart, so a shorter silence does not end a frame.
    static constexpr int64_t kFrameGapFloorUs = 20'000;
    static constexpr int kWriteTurnaroundMs = 50;
    static constexpr int kMinWriteTimeoutMs = 200;
    // What a USB serial adapter typically adds to a round trip: the least a
    // timeout allows for the link beyond the line time.
    static constexpr int kUsbLatencyMs = 16;
    static constexpr size_t kMaxPendingBytes = RtuReceiver::kMaxPendingBytes;

    DriveLink(Comm &comm, ReplyTimer &timer, Notifier &notifier, LineClock &clock);
    ~DriveLink();

    // Installed by the layers above, each on its own.
    Hooks &hooks() { return m_hooks; }
    // Every frame sent and every frame or run of bytes received, as it happens.
    TrafficTap &traffic() { return m_traffic; }

    uint8_t terminalAddress() const { return m_terminalAddress; }
    // A request sent to another address has no answer from the new one.
    void setTerminalAddress(uint8_t address);

    // Senders, for the line's queue (clients send through a LineUser, which
    // waits its turn and ends once). Each builds its frame with the current terminal address,
    // hands it to the port, puts NoAction and ReportTimeout back into the
    // slots and arms the reply timer for a full period of the request's own
    // timeout: every request that gets no answer is told. Callers install
    // their own actions, and may set their own period, afterwards. A reply
    // still arriving is not disturbed: it may be the answer the caller wants.
    // The two writes also put ReportWriteLost in the timeout slot, so that a
    // lost acknowledgement is told. The first write of an opening (in Auto,
    // any write while it is not known whether the adapter echoes) first
    // sends a read of one register in its place and goes out once that read
    // is answered; the caller's actions and timer wait for the write all the
    // same, and run its timeout action if the read goes unanswered. With
    // Echo Off, a copy of that read coming back means the adapter echoes:
    // the write is not sent, and its timeout action runs with the failure
    // Echoed.
    void ModbusReadMulReg(uint16_t address, uint16_t len);
    void ModbusSetSigReg(uint16_t address, uint16_t data);
    void ModbusWrMulReg(uint16_t address, const uint16_t *datapt, uint16_t len);
    // A read of live values, sent between the user's transactions. Its
    // answer is stored as any read's, but told as live values. The reply
    // timer stays off: the poller times its own reads.
    void pollRead(uint16_t address, uint16_t len);
    // A read whose answer is kept for its caller (answerWords()) and never
    // stored nor shown: a search asks drives that are not the one the copy
    // holds. A refusal ends it through its timeout action, as failure()
    // tells, whatever listens for refusals. slave: the drive asked, when it
    // is not the terminal address, which stays as it is.
    void queryRead(uint16_t address, uint16_t len, std::optional<uint8_t> slave = std::nullopt);
    // The registers the read last answered asked for, stored or kept.
    const std::vector<uint16_t> &answerWords() const { return m_answerWords; }

    // The line's one owner: every client sends through it.
    LineQueue &queue() { return *m_queue; }
    const LineQueue &queue() const { return *m_queue; }

    const Action &replyAction() const { return m_replyAction; }
    const Action &timeoutAction() const { return m_timeoutAction; }
    void setReplyAction(Action action) { m_replyAction = std::move(action); }
    void setTimeoutAction(Action action) { m_timeoutAction = std::move(action); }
    static Action NoAction();
    // What a request sent outside the line's queue ends with unless its
    // caller installs its own: a message through the notifier.
    Action ReportTimeout();
    Action ReportWriteLost(const Request &request);

    // The line time of a write and its 8-byte acknowledgement plus the
    // drive's turnaround and the link's latency (at least kUsbLatencyMs),
    // never less than kMinWriteTimeoutMs.
    static int writeTimeoutMs(int32_t baud, int requestBytes, int latencyMs = kUsbLatencyMs);
    // The same for a read of count registers and its answer.
    static int readTimeoutMs(int32_t baud, int count, int latencyMs = kUsbLatencyMs);

    // What the next request's timeout allows the link beyond the line time
    // (an adapter's latency timer, a network), at least kUsbLatencyMs. Once
    // answers have measured it: the largest of the last few shares plus how
    // much they varied (on a network connection, half the slowest when that
    // is more). Before, on a network connection: kFirstNetworkWaitMs
    // until the first request has ended, then twice the connection's own
    // round trip, so that silent addresses over a fast network stay quick.
    int latencyMs() const;
    int latencyJitterMs() const;
    static constexpr int kFirstNetworkWaitMs = 1000;
    // The last answered request's round trip, from its send to its answer; -1
    // before any on this opening.
    int lastRoundTripMs() const { return m_lastRoundTripUs < 0 ? -1 : int((m_lastRoundTripUs + 999) / 1000); }
    // The port is a network connection.
    bool networkLink() const;
    // What a fixed retry period, made for a direct line, must add on this link.
    int latencyBeyondUsbMs() const { return latencyMs() - kUsbLatencyMs; }

    // Why the request last sent ended without its answer, for the timeout
    // action that tells it: nothing came, the drive refused it (an exception
    // reply from the drive, which ends the request at once), or what came
    // for it was damaged (a bad CRC; the request stays open until its
    // timeout, as the real answer may still come), or, through an adapter
    // known to echo, something else came back in the request's place; or
    // the write was not sent, as the adapter echoes while Echo is Off; or
    // the port closed before it ended.
    // GatewaySilent: a Modbus TCP gateway answered in the drive's place
    // that it has no path to it or that it did not answer; silence, to be
    // retried as silence is, and no refusal by the drive.
    struct Failure {
        enum Kind { NoAnswer, Refused, Damaged, Collision, Echoed, PortLost, GatewaySilent } kind = NoAnswer;
        uint8_t code = 0; // the exception code of a refusal or of the gateway
        uint8_t unit = 0; // the drive the gateway could not reach
    };
    static bool isGatewayException(uint8_t code) { return code == 0x0A || code == 0x0B; }
    const Failure &failure() const { return m_failure; }
    // "did not answer", "refused it (illegal data value)", "answered with a
    // damaged frame (CRC)": the end of "The drive ...".
    static QString failureText(const Failure &failure);
    // Why nothing was written with Echo Off through an adapter that echoes.
    static const QString &echoOffText();

    ReplyTimer &timer() { return m_timer; }
    Comm &comm() { return m_comm; }
    Notifier &notifier() { return m_notifier; }
    LineClock &clock() { return m_clock; }
    const Comm &comm() const { return m_comm; }

    // Receive event of the port: one chunk of received bytes. Bytes that
    // come while no request waits for its answer are noise: counted, never
    // taken, and they arm no timer.
    void Comm1ReceiveData(const uint8_t *buffer, int length);
    uint64_t strayBytes() const { return m_strayBytes; }
    // Expiry of the reply timer: runs whatever the timeout slot holds, once
    // the line is quiet. While a reply is arriving the expiry waits, so that
    // no retry is sent over a drive that is talking.
    void Timer1Timer();
    // The line has been silent since a deferred expiry (the clock's wake-up).
    // Bytes waiting in the system are taken first, unless the caller is
    // handing over bytes of its own, which must come before them.
    void lineSilent(bool takeWaitingBytes = true);
    // Back to waiting for an address byte, for a port that opened or closed:
    // a partial frame cannot belong to anything received afterwards. Whether
    // the adapter echoes is learnt again: the next opening may be another one.
    void resetReceiver();
    // The port failed and closed: ends whatever was outstanding, once, and
    // tells the layers above, which say so.
    void portLost(const QString &reason);
    // The reason the port was last lost, for whoever tells it.
    const QString &lostReason() const { return m_lostReason; }

    // 3.5 character times (10 bits each, 11 with parity) at the port's baud rate, at least
    // kFrameGapFloorUs: a longer silence ends a partial frame.
    int64_t frameGapUs() const;
    // The silence inside an answer that a timeout waits out: the frame gap,
    // or on a network connection and on a port that has paused inside an
    // answer, at least kPauseAllowanceUs (servers and adapters hand on a
    // frame in pieces).
    int64_t pauseAllowanceUs() const;
    static constexpr int64_t kPauseAllowanceUs = 500'000;
    int64_t charUs() const;
    bool expiryDeferred() const { return m_expiryDeferred; }

    // The request last sent, until the next send or the loss of the port;
    // while a write waits for the read sent before it, that read.
    const std::optional<Request> &inFlight() const { return m_inFlight; }
    // From a send until its answer is taken, its timeout action runs, the
    // address changes or the port closes: the line is not free for another
    // master's request while this holds. A request has one answer: what
    // arrives for it afterwards is noise.
    bool awaitingAnswer() const { return m_awaiting; }
    // Whether the request last sent was a poll, and when it was sent.
    bool pollInFlight() const { return m_inFlight && m_pollInFlight; }

    // Half-duplex RS-485 adapters may hand back every byte they send, and
    // the echo of a write-single request is byte for byte its acknowledgement.
    // Learnt for each opening from the first read answered: whether a copy of
    // the read came back before its answer.
    enum class Echo { Unknown, Echoes, None };
    Echo echo() const { return m_echo; }
    // Auto learns it for each opening; On and Off are the user's word for
    // an adapter known to echo or not, and hold across openings.
    enum class EchoMode { Auto, On, Off };
    void setEchoMode(EchoMode mode);
    EchoMode echoMode() const { return m_echoMode; }

    // Waiting for the first byte of an answer, or holding the start of one.
    enum RxStateValue { WaitAddress = 0, Collecting = 1 };
    int rxState() const { return m_receiver.collecting() ? Collecting : WaitAddress; }
    size_t pendingBytes() const { return m_receiver.pendingBytes(); }

private:
    // A write kept back until the read sent in its place is answered.
    struct HeldWrite {
        Frame frame;
        Request request;
    };

    void send(const Frame &frame, const Request &request);
    void sendWrite(const Frame &frame, const Request &request);
    void armReplyTimer(int intervalMs);
    void armWriteTimeout(const Frame &frame, const Request &request);
    void probeAnswered();
    // The read sent in a write's place has its answer: the write goes out,
    // unless the read came back as its own copy with Echo Off.
    void probeTold();
    bool probeNeeded() const;
    void record(TrafficRecord::Direction direction, const uint8_t *bytes, size_t count, TrafficRecord::Mark mark);
    void ProcessReply(const uint8_t *frame, int length);
    // The receiver's owner: what answer ends the request in flight, and
    // what becomes of what it finds.
    RtuReceiver::Expected expected() const override;
    bool watchCollision() const override;
    void damagedAnswer() override;
    void frameFound(const uint8_t *frame, int length) override { ProcessReply(frame, length); }
    bool wantsTraffic() const override { return m_traffic.watched(); }
    void traffic(TrafficRecord::Direction direction, const uint8_t *bytes, size_t count,
                 TrafficRecord::Mark mark) override
    {
        record(direction, bytes, count, mark);
    }
    uint8_t skippedAddress() const override { return m_inFlight ? m_inFlightSlave : m_terminalAddress; }
    uint8_t skippedFunction() const override { return m_inFlight ? m_inFlight->function : 0; }
    bool partialFrame() const { return m_receiver.partialFrame(); }
    // Registers of a read reply that answers the read in flight: false if it does not.
    bool answersRead(const uint8_t *frame, int *firstWord, int *count) const;
    bool storeReadReply(const uint8_t *frame);
    void learnEcho();
    void takeExceptionReply(const uint8_t *frame, int length);
    void runTimeoutAction();
    void pauseIfIdle();
    void dropDeferredExpiry();
    void runGuarded(const Action &action);
    // True while bytes of an unfinished frame came within the frame gap.
    bool driveTalking(int64_t now) const;

    Comm &m_comm;
    ReplyTimer &m_timer;
    Notifier &m_notifier;
    LineClock &m_clock;
    Hooks m_hooks;
    TrafficTap m_traffic;
    uint8_t m_terminalAddress = 0;
    Action m_replyAction;
    Action m_timeoutAction;

    RtuReceiver m_receiver{*this};
    int64_t m_lastChunkUs = 0;
    bool m_expiryDeferred = false;
    uint64_t m_transaction = 0; // moves on with every send and every answer taken
    std::optional<Request> m_inFlight;
    uint8_t m_inFlightSlave = 0; // the address the request in flight went to
    bool m_pollInFlight = false;
    bool m_queryInFlight = false;
    std::vector<uint16_t> m_answerWords;
    std::unique_ptr<LineQueue> m_queue;
    bool m_awaiting = false;
    int64_t m_sentUs = 0;
    int64_t m_lastRoundTripUs = -1;
    bool m_endedSinceOpen = false; // a request of this opening was answered or given up on
    bool m_pausesSeen = false;     // an answer of this opening paused longer than the frame gap
    Failure m_failure;
    QString m_lostReason;
    static constexpr size_t kLatencyHistory = 8;
    std::vector<int64_t> m_recentLatencyUs; // the last few, newest last
    uint64_t m_strayBytes = 0;
    // The read in flight was sent in a write's place: its answer, in time or
    // late, only teaches, and sends the write if it is still waiting.
    bool m_probing = false;
    std::optional<HeldWrite> m_heldWrite;

    // Whether the adapter echoes, as learnt or as the user's word.
    Echo m_echo = Echo::Unknown;
    EchoMode m_echoMode = EchoMode::Auto;
    bool m_sentSinceOpen = false; // only an answer to a request of this opening tells of its adapter
    // With Echo On or Off: a read sent in a write's place has shown this
    // opening's adapter to be as the setting says.
    bool m_writeChecked = false;
};
