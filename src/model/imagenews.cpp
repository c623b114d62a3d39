#include "imagenews.h"

#include <algorithm>

void ImageNews::subscribe(const void *who, Listener listener)
{
    unsubscribe(who);
    m_listeners.emplace_back(who, std::move(listener));
}

void ImageNews::unsubscribe(const void *who)
{
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [who](const auto &l) { return l.first == who; }),
                      m_listeners.end());
}

void ImageNews::announce(const Change &change)
{
    // A copy: a listener may subscribe or leave while one is told; one that
    // left is not told.
    const auto listeners = m_listeners;
    for (const auto &l : listeners) {
        const bool still = std::any_of(m_listeners.begin(), m_listeners.end(),
                                       [&](const auto &m) { return m.first == l.first; });
        if (still && l.second)
            l.second(change);
    }
}
