#pragma once

#include <functional>
#include <memory>

class DriveLink;

// Reads the whole register block, as "Read Data to PC" does but always all
// 32 registers and without touching the gauge: sent again every
// kRetryIntervalMs while no answer comes, at most kRetryLimit times. The
// answer is stored and shown as any read's. A send by anyone else in between
// ends it without a word: its actions are gone from the link.
class BlockRead {
public:
    static constexpr int kRetryIntervalMs = 200;
    static constexpr int kRetryLimit = 10;

    explicit BlockRead(DriveLink &link) : m_link(link) {}

    // done(true) once the answer is stored; done(false) when the last retry
    // went unanswered.
    void start(std::function<void(bool answered)> done);

private:
    void send();

    // The link's actions may outlive this object (a page closed while its
    // read is on the line): they do nothing then.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    DriveLink &m_link;
    std::function<void(bool)> m_done;
    int m_retries = 0;
};
