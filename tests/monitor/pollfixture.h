#pragma once

#include "../params/sessionfixture.h"
#include "pollscheduler.h"

// The poll scheduler on the session's link to the drive model; its ticks
// run on the same manual clock as the link's reply timer.
struct PollFixture : SessionFixture {
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    std::vector<PollSample> samples;
    int liveDisplays = 0;

    PollFixture()
    {
        poller.onSample = [this](const PollSample &s) { samples.push_back(s); };
        session.news().subscribe(this, [this](const ImageNews::Change &c) { liveDisplays += c.live; });
    }
    ~PollFixture() { session.news().unsubscribe(this); }
    void advance(int ms) { clock.advance(ms); }
};

// The two reads of a poll: 0x8005..0x800C and 0x801C..0x801D.
inline const SessionFixture::Request kPoll1{3, 0x8005, 8};
inline const SessionFixture::Request kPoll2{3, 0x801C, 2};
