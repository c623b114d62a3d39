#pragma once

#include <functional>

// A periodic timer with the rules the reply handling depends on: enabling a
// running timer does not restart it; setting the interval it already has
// changes nothing; a different interval restarts a running timer and leaves
// a stopped one stopped; it keeps firing until disabled.
class ReplyTimer {
public:
    virtual ~ReplyTimer() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;

    void setTimeoutHandler(std::function<void()> handler) { m_handler = std::move(handler); }

protected:
    void fire()
    {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};
