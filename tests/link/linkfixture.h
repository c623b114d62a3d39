#pragma once

#include "drivelink.h"
#include "linequeue.h"
#include "drivemodel.h"
#include "manualtimer.h"
#include "memorycomm.h"
#include "learntadapter.h"
#include "recordingnotifier.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

// A DriveLink wired to a drive model through the in-memory port, with the
// manual clock and everything the link reports recorded.
struct LinkFixture {
    // Plain, Echoing: a read was answered on this opening, through an
    // adapter that does not echo or one that does, so the link knows which.
    // Fresh: the port has just opened.
    enum class Opening { Plain, Echoing, Fresh };

    DriveModel drive{1};
    MemoryComm comm{&drive};
    ManualClock clock;
    ManualTimer timer{clock, DriveLink::kTimerStartIntervalMs};
    RecordingNotifier notes;
    DriveLink link{comm, timer, notes, clock};

    RegisterBlock image{};
    int stores = 0;
    int displays = 0;
    int replies = 0;
    QStringList log; // the frame log's lines
    // Sent through the line's queue, as a client sends, with every end kept.
    LineUser user{link, LinePriority::User};
    std::vector<LineEnd> ends;

    explicit LinkFixture(Opening opening = Opening::Plain)
    {
        comm.startComm();
        link.setTerminalAddress(1);
        comm.echo = opening == Opening::Echoing;
        if (opening != Opening::Fresh)
            learnAdapter(link, comm);
        link.hooks().storeWords = [this](int first, const std::vector<uint16_t> &words, bool live) {
            std::copy(words.begin(), words.end(), image.begin() + first);
            ++stores;
            displays += !live; // a whole display follows every read but a poll's
        };
        link.traffic().watch(this, [this](const TrafficRecord &r) {
            if (const auto line = frameLogLineOf(r))
                log.append(*line);
        });
    }
    ~LinkFixture() { link.traffic().unwatch(this); }
    LinkFixture(const LinkFixture &) = delete;
    LinkFixture &operator=(const LinkFixture &) = delete;

    void send(LineRequest request)
    {
        user.send(std::move(request), [this](const LineEnd &end) { ends.push_back(end); });
    }
    int answeredEnds() const
    {
        return int(std::count_if(ends.begin(), ends.end(), [](const LineEnd &e) { return e.answered; }));
    }
    std::vector<LineEnd> failedEnds() const
    {
        std::vector<LineEnd> failed;
        std::copy_if(ends.begin(), ends.end(), std::back_inserter(failed), [](const LineEnd &e) { return !e.answered; });
        return failed;
    }

    // Answers every request as it comes, until the line is quiet.
    void answer(int chunk = 0)
    {
        while (comm.waiting() > 0)
            comm.deliver(chunk);
    }

    // A reply action that counts its runs.
    void countReplies()
    {
        link.setReplyAction({QStringLiteral("count"), [this] { ++replies; }});
    }
};

inline std::vector<uint8_t> withCrc(std::vector<uint8_t> bytes)
{
    const uint16_t crc = modbusCrc(bytes.data(), bytes.size());
    bytes.push_back(uint8_t(crc));
    bytes.push_back(uint8_t(crc >> 8));
    return bytes;
}

// A read reply of count registers holding first, first + 1, ...
inline std::vector<uint8_t> readReply(uint8_t slave, int count, uint16_t first = 0x0100)
{
    std::vector<uint8_t> b{slave, 3, uint8_t(2 * count)};
    for (int i = 0; i < count; ++i) {
        b.push_back(uint8_t((first + i) >> 8));
        b.push_back(uint8_t(first + i));
    }
    return withCrc(b);
}
