/*
 * Sends one read and brings it to an end through two actions set on the link: the reply action
 * reports true, the timeout action sends again until the retries are used up and then reports
 * false.
 */
#include "blockread.h"

#include "drivelink.h"
#include "parameterimage.h"
#include "replytimer.h"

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
    m_link.ModbusReadMulReg(kFirstRegister, kImageWords);
    // A full period from now, whatever ran before.
    m_link.timer().setEnabled(false);
    // A negative latency counts as 0, so it cannot shorten the wait.
    m_link.timer().setInterval(kRetryIntervalMs + std::max(0, m_link.latencyBeyondUsbMs()));
    m_link.timer().setEnabled(true);
    const std::weak_ptr<int> alive = m_alive;
    m_link.setReplyAction({QStringLiteral("BlockReadAnswered"), [this, alive] {
                               if (alive.expired())
                                   return;
                               // m_done is emptied before the call, so done may start another read
                               // without losing its new callback.
                               if (auto done = std::exchange(m_done, nullptr))
                                   done(true);
                           }});
    m_link.setTimeoutAction({QStringLiteral("BlockReadRetry"), [this, alive, &link = m_link] {
                                 if (alive.expired()) {
                                     // The link is captured on its own because m_link cannot be
                                     // read once this object is gone.
                                     link.timer().setEnabled(false);
                                     return;
                                 }
                                 // The first send plus 10 retries make 11 waits, at least 2.2 s
                                 // before done(false).
                                 if (++m_retries <= kRetryLimit) {
                                     send();
                                     return;
                                 }
                                 m_link.timer().setEnabled(false);
                                 if (auto done = std::exchange(m_done, nullptr))
                                     done(false);
                             }});
}
