/*
 * Sends one read of the whole block and lets its ending decide: send again, report to the caller,
 * or drop the callback when the port is lost.
 */
#include "blockread.h"

#include "linequeue.h"
#include "parameterimage.h"

#include <algorithm>
#include <utility>

void BlockRead::start(std::function<void(bool answered)> done)
{
    m_done = std::move(done);
    m_retries = 0;
    send();
}

void BlockRead::send()
{
    LineRequest read = LineRequest::read(kFirstRegister, kImageWords);
    read.timeoutMs = kRetryIntervalMs + std::max(0, m_owner.link().latencyBeyondUsbMs());
    m_owner.send(std::move(read), [this](const LineEnd &end) { ended(end); });
}

void BlockRead::ended(const LineEnd &end)
{
    if (end.portLost()) {
        m_done = nullptr;
        return;
    }
    // With kRetryLimit at 10, the eleventh unanswered send gets past this test.
    if (!end.answered && ++m_retries <= kRetryLimit) {
        send();
        return;
    }
    if (auto done = std::exchange(m_done, nullptr))
        done(end.answered);
}
