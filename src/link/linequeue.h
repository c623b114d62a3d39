#pragma once

#include "drivelink.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class LineUser;

// Who goes first when several wait for the line; the smaller first. A stop
// (Soft disable) outranks everything and goes even while a sequence holds
// the line; within a sequence, the holder's own requests go, nobody else's.
enum class LinePriority { Stop, Sequence, User, ReadBack, Poll, BusRefresh, Search };

// One request of a transaction: what to send and where its answer goes.
struct LineRequest {
    enum class Kind { Read, WriteSingle, WriteMultiple };
    // A read's answer: stored in the parameter copy and shown whole, stored
    // and shown as live values only (a field being typed keeps its text), or
    // kept for its owner alone (another drive, a plan, a sample).
    enum class Answer { Store, Live, Keep };
    Kind kind = Kind::Read;
    uint16_t start = 0;
    uint16_t count = 1;           // registers read, or written by WriteMultiple
    uint16_t value = 0;           // WriteSingle's value
    std::vector<uint16_t> values; // WriteMultiple's values
    Answer answer = Answer::Store;
    // Another drive than the terminal address (a read kept for its owner).
    std::optional<uint8_t> slave;
    // The wait for its answer; 0: the request's own (line time, turnaround,
    // the link's latency).
    int timeoutMs = 0;
    // Its owner shows its own progress: the answer leaves the user's alone.
    bool ownProgress = false;

    static LineRequest read(uint16_t start, uint16_t count, Answer answer = Answer::Store)
    {
        LineRequest r;
        r.start = start;
        r.count = count;
        r.answer = answer;
        return r;
    }
    static LineRequest write(uint16_t reg, uint16_t value)
    {
        LineRequest r;
        r.kind = Kind::WriteSingle;
        r.start = reg;
        r.value = value;
        return r;
    }
    static LineRequest writeMany(uint16_t start, std::vector<uint16_t> values)
    {
        LineRequest r;
        r.kind = Kind::WriteMultiple;
        r.start = start;
        r.count = uint16_t(values.size());
        r.values = std::move(values);
        return r;
    }
};

// How a transaction ended: answered (a read's words, as asked), or failed
// with why. Each transaction ends exactly once, unless its owner cancelled
// it first: then nothing runs.
struct LineEnd {
    bool answered = false;
    DriveLink::Failure failure; // why not
    Request request;            // as sent, for the words that tell it
    std::vector<uint16_t> words;
    bool portLost() const { return !answered && failure.kind == DriveLink::Failure::PortLost; }
};

// The line's one owner: every request is a transaction with an owner and a
// priority, queued until the line is free and sent one at a time. Only its
// own answer, its own timeout, a refusal or the loss of the port ends a
// transaction, and only through it.
class LineQueue {
public:
    using Done = std::function<void(const LineEnd &)>;

    explicit LineQueue(DriveLink &link) : m_link(link) {}
    LineQueue(const LineQueue &) = delete;
    LineQueue &operator=(const LineQueue &) = delete;

    // A sequence (a download, a step test, a search) holds the line while it
    // runs: the others' requests wait, except a stop. False while another holds it.
    bool hold(const LineUser *owner);
    void release(const LineUser *owner);
    bool held() const { return m_holder != nullptr; }
    bool heldBy(const LineUser *owner) const { return owner && m_holder == owner; }

    // Nothing on the line and nothing waiting.
    bool idle() const { return !m_current && m_waiting.empty() && !m_link.awaitingAnswer(); }

    // The port closed: every transaction ends with PortLost. What an owner
    // submits as it hears so is dropped. Closed on purpose (a search moving
    // to another line), a sequence keeps its hold; lost, nobody does.
    void portClosed(bool lost);
    // The request on the line has no answer to come (the address changed):
    // it ends unanswered.
    void abandonCurrent();

    // Told of every transaction's end before its owner, its owner gone or
    // not: what the user's progress shows. One watcher; nullptr: none.
    using EndWatcher = std::function<void(const LineRequest &, const LineEnd &)>;
    void watchEnds(EndWatcher watcher) { m_endWatcher = std::move(watcher); }

private:
    friend class LineUser;
    struct Item {
        uint64_t id = 0;
        const LineUser *owner = nullptr;
        LinePriority priority = LinePriority::User;
        LineRequest request;
        Done done;
    };

    void submit(const LineUser *owner, LinePriority priority, LineRequest request, Done done);
    void cancel(const LineUser *owner);
    bool pending(const LineUser *owner) const;
    bool onLine(const LineUser *owner) const { return m_current && m_current->owner == owner; }

    void pump();
    bool mayGo(const Item &item) const;
    void send(Item item);
    void end(uint64_t id, bool answered);

    DriveLink &m_link;
    std::vector<Item> m_waiting;
    std::optional<Item> m_current;
    const LineUser *m_holder = nullptr;
    EndWatcher m_endWatcher;
    uint64_t m_nextId = 1;
    int m_ending = 0; // inside an owner's Done: what it submits waits for the pump after it
};

// An owner of transactions: what it sends goes through the queue with its
// priority, and leaves with it. Destroyed or cancelled, its transactions
// end without running anything; one on the line keeps the line until its
// answer or timeout, so that no other request goes over it.
class LineUser {
public:
    LineUser(DriveLink &link, LinePriority priority) : m_link(link), m_priority(priority) {}
    ~LineUser();
    LineUser(const LineUser &) = delete;
    LineUser &operator=(const LineUser &) = delete;

    void send(LineRequest request, LineQueue::Done done);
    void send(LinePriority priority, LineRequest request, LineQueue::Done done);
    // One of its transactions waits or is on the line.
    bool pending() const;
    // One of its transactions is on the line now.
    bool onLine() const;
    void cancel();

    bool hold();
    void release();
    bool holding() const;

    DriveLink &link() const { return m_link; }

private:
    DriveLink &m_link;
    LinePriority m_priority;
};
