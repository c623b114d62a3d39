#pragma once

#include <functional>

class LineUser;
struct LineEnd;

// Reads the whole register block, as "Read Data to PC" does but always all
// 32 registers and without touching the gauge: sent again every
// kRetryIntervalMs while no answer comes, at most kRetryLimit times. The
// answer is stored and shown as any read's. It reads for its owner, whose
// priority and hold on the line it shares, and ends with it.
class BlockRead {
public:
    static constexpr int kRetryIntervalMs = 200;
    static constexpr int kRetryLimit = 10;

    explicit BlockRead(LineUser &owner) : m_owner(owner) {}

    // done(true) once the answer is stored; done(false) when the last retry
    // went unanswered. The loss of the port ends it without a word: the
    // port's message tells it.
    void start(std::function<void(bool answered)> done);

private:
    void send();
    void ended(const LineEnd &end);

    LineUser &m_owner;
    std::function<void(bool)> m_done;
    int m_retries = 0;
};
