#pragma once

#include <functional>
#include <utility>
#include <vector>

// "These words now hold the drive's values", told once to every display
// that shows the parameter copy: the window, the Bus page, the step dialog.
// One instance beside the copy; a subscriber leaves before it goes.
class ImageNews {
public:
    struct Change {
        int first = 0;
        int count = 0;
        // A poll's live values only: a field the user is typing in keeps its text.
        bool live = false;
    };
    using Listener = std::function<void(const Change &)>;

    void subscribe(const void *who, Listener listener);
    void unsubscribe(const void *who);
    void announce(const Change &change);

private:
    std::vector<std::pair<const void *, Listener>> m_listeners;
};
