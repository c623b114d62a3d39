#include "linequeue.h"

#include "comm.h"
#include "handlerguard.h"
#include "replytimer.h"

#include <algorithm>

namespace {

Request requestOf(const LineRequest &r)
{
    switch (r.kind) {
    case LineRequest::Kind::Read:
        return {kReadHoldingRegisters, r.start, r.count};
    case LineRequest::Kind::WriteSingle:
        return {kWriteSingleRegister, r.start, r.value};
    case LineRequest::Kind::WriteMultiple:
        break;
    }
    return {kWriteMultipleRegisters, r.start, r.count};
}

// An owner's handling runs once; what it submits meanwhile waits for it.
struct Ending {
    int &depth;
    explicit Ending(int &d) : depth(d) { ++depth; }
    ~Ending() { --depth; }
};

} // namespace

bool LineQueue::hold(const LineUser *owner)
{
    if (m_holder && m_holder != owner)
        return false;
    m_holder = owner;
    return true;
}

void LineQueue::release(const LineUser *owner)
{
    if (m_holder != owner)
        return;
    m_holder = nullptr;
    pump();
}

void LineQueue::submit(const LineUser *owner, LinePriority priority, LineRequest request, Done done)
{
    Item item{m_nextId++, owner, priority, std::move(request), std::move(done)};
    // After the others of its rank: one owner's requests keep their order.
    const auto at = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [&](const Item &w) { return int(w.priority) > int(priority); });
    m_waiting.insert(at, std::move(item));
    if (m_ending == 0)
        pump();
}

void LineQueue::cancel(const LineUser *owner)
{
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [&](const Item &w) { return w.owner == owner; }),
                    m_waiting.end());
    // The request on the line keeps the line until it ends; its end runs nothing.
    if (m_current && m_current->owner == owner) {
        m_current->owner = nullptr;
        m_current->done = nullptr;
    }
    if (m_holder == owner) {
        m_holder = nullptr;
        pump();
    }
}

bool LineQueue::pending(const LineUser *owner) const
{
    return onLine(owner) || std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Item &w) { return w.owner == owner; });
}

bool LineQueue::mayGo(const Item &item) const
{
    return !m_holder || item.owner == m_holder || item.priority == LinePriority::Stop;
}

void LineQueue::pump()
{
    // One request on the line at a time: the next goes when it has ended.
    if (m_current || m_link.awaitingAnswer() || m_ending > 0)
        return;
    const auto next = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Item &w) { return mayGo(w); });
    if (next == m_waiting.end())
        return;
    Item item = std::move(*next);
    m_waiting.erase(next);
    send(std::move(item));
}

void LineQueue::send(Item item)
{
    const uint64_t id = item.id;
    m_current = std::move(item);
    // A copy: the send may end the transaction already (a closed port).
    const LineRequest r = m_current->request;
    switch (r.kind) {
    case LineRequest::Kind::Read:
        if (r.answer == LineRequest::Answer::Keep)
            m_link.queryRead(r.start, r.count, r.slave);
        else if (r.answer == LineRequest::Answer::Live)
            m_link.pollRead(r.start, r.count);
        else
            m_link.ModbusReadMulReg(r.start, r.count);
        break;
    case LineRequest::Kind::WriteSingle:
        m_link.ModbusSetSigReg(r.start, r.value);
        break;
    case LineRequest::Kind::WriteMultiple:
        m_link.ModbusWrMulReg(r.start, r.values.data(), uint16_t(r.values.size()));
        break;
    }
    if (!m_current || m_current->id != id)
        return; // ended in the send already (a closed port)
    m_link.setReplyAction({QStringLiteral("LineAnswered"), [this, id] { end(id, true); }});
    m_link.setTimeoutAction({QStringLiteral("LineFailed"), [this, id] {
                                 m_link.timer().setEnabled(false);
                                 end(id, false);
                             }});
    // A poll's read otherwise runs no timer; every transaction is timed.
    const int timeoutMs = r.timeoutMs > 0 ? r.timeoutMs
                          : r.answer == LineRequest::Answer::Live && r.kind == LineRequest::Kind::Read
                              ? DriveLink::readTimeoutMs(m_link.comm().baudRate(), r.count, m_link.latencyMs())
                              : 0;
    if (timeoutMs > 0) {
        m_link.timer().setEnabled(false);
        m_link.timer().setInterval(timeoutMs);
        m_link.timer().setEnabled(true);
    }
}

void LineQueue::end(uint64_t id, bool answered)
{
    if (!m_current || m_current->id != id)
        return;
    Item item = std::move(*m_current);
    m_current.reset();
    LineEnd e;
    e.answered = answered;
    e.failure = answered ? DriveLink::Failure{} : m_link.failure();
    e.request = requestOf(item.request);
    if (answered && item.request.kind == LineRequest::Kind::Read)
        e.words = m_link.answerWords();
    {
        Ending ending(m_ending);
        if (m_endWatcher)
            runGuarded(m_link.notifier(), [&] { m_endWatcher(item.request, e); });
        // An error in its owner's handling is its own: the line goes on with the next.
        if (item.done)
            runGuarded(m_link.notifier(), [&] { item.done(e); });
    }
    pump();
}

void LineQueue::abandonCurrent()
{
    if (!m_current)
        return;
    // Sent to an address that is no longer asked: its answer cannot come.
    end(m_current->id, false);
}

void LineQueue::portClosed(bool lost)
{
    if (lost)
        m_holder = nullptr;
    // Nothing outstanding survives the port; each owner hears it once.
    if (!m_current && m_waiting.empty())
        return;
    std::vector<Item> ended;
    if (m_current)
        ended.push_back(std::move(*m_current));
    m_current.reset();
    for (Item &w : m_waiting)
        ended.push_back(std::move(w));
    m_waiting.clear();
    LineEnd e;
    e.failure = {DriveLink::Failure::PortLost, 0};
    Ending ending(m_ending);
    for (Item &item : ended) {
        if (!item.done)
            continue;
        e.request = requestOf(item.request);
        runGuarded(m_link.notifier(), [&] { item.done(e); });
    }
    // Nothing asked for on a closed port goes out on the next opening.
    m_waiting.clear();
}

LineUser::~LineUser()
{
    cancel();
}

void LineUser::send(LineRequest request, LineQueue::Done done)
{
    m_link.queue().submit(this, m_priority, std::move(request), std::move(done));
}

void LineUser::send(LinePriority priority, LineRequest request, LineQueue::Done done)
{
    m_link.queue().submit(this, priority, std::move(request), std::move(done));
}

bool LineUser::pending() const
{
    return m_link.queue().pending(this);
}

bool LineUser::onLine() const
{
    return m_link.queue().onLine(this);
}

void LineUser::cancel()
{
    m_link.queue().cancel(this);
}

bool LineUser::hold()
{
    return m_link.queue().hold(this);
}

void LineUser::release()
{
    m_link.queue().release(this);
}

bool LineUser::holding() const
{
    return m_link.queue().heldBy(this);
}
