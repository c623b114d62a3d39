#pragma once

#include "../link/linkfixture.h"
#include "drivesession.h"

// The parameter logic on a link to the drive model, no window.
struct SessionFixture : LinkFixture {
    DriveSession session{link, notes};
    std::vector<int> gauge; // every value the user's progress was set to

    SessionFixture()
    {
        // A whole display follows every read but a poll's, and every redisplay.
        session.news().subscribe(this, [this](const ImageNews::Change &c) { displays += !c.live; });
        session.progress().onChange([this](int value) { gauge.push_back(value); });
    }
    ~SessionFixture() { session.news().unsubscribe(this); }

    // The requests written, as (function, register, value-or-count).
    struct Request {
        int function;
        int reg;
        int value;
        bool operator==(const Request &o) const { return function == o.function && reg == o.reg && value == o.value; }
    };
    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        for (const auto &f : comm.written)
            out.push_back({f[1], f[2] << 8 | f[3], f[4] << 8 | f[5]});
        return out;
    }
};

inline std::ostream &operator<<(std::ostream &os, const SessionFixture::Request &r)
{
    return os << "{fn " << r.function << ", reg 0x" << std::hex << r.reg << ", " << std::dec << r.value << "}";
}
