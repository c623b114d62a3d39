#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// One frame on the line as the link saw it, for whoever shows the traffic.
// A received record holds the bytes the receiver took as one frame, or
// skipped as one run of bytes that began none.
struct TrafficRecord {
    enum class Direction { Sent, Received };
    enum class Mark {
        None,         // a request sent, or the answer to the request in flight
        Echo,         // the adapter handing back the request
        Collision,    // what came back in the echo's place differs from what was sent
        Late,         // an answer to a request already answered or given up on
        Stale,        // a valid frame that answers no request of this transaction
        OtherAddress, // a frame from or to another bus address
        Damaged,      // the answer's shape with a bad CRC
        Exception,    // the drive refused the request
        Noise,        // bytes that begin no frame
    };
    int64_t us = 0; // the link's clock
    Direction direction = Direction::Received;
    std::vector<uint8_t> bytes;
    Mark mark = Mark::None;
};

// A run of received bytes that began no answer, as records: the whole
// frames with a valid CRC in it, named by their address and function (one of
// address with the function last sent is late; another of address is stale;
// any other is for another address), and the bytes between them as noise.
std::vector<TrafficRecord> splitSkipped(const std::vector<uint8_t> &run, uint8_t address, uint8_t lastFunction);

// Who watches the line's traffic: every watcher gets every record, in the
// order the link saw them. A watcher runs between a reply and the next
// request: it keeps it short.
class TrafficTap {
public:
    using Watcher = std::function<void(const TrafficRecord &)>;

    // who: the watcher's owner, which leaves before it goes.
    void watch(const void *who, Watcher watcher);
    void unwatch(const void *who);
    bool watched() const { return !m_watchers.empty(); }
    void tell(const TrafficRecord &record) const;

private:
    std::vector<std::pair<const void *, Watcher>> m_watchers;
};

// The frame log's line for a record: a write-single request sent, as it
// went out; nothing for any other frame.
std::optional<QString> frameLogLineOf(const TrafficRecord &record);
