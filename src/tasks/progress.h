#pragma once

#include <functional>

class LineQueue;

// How far the user's work has got, 0 to 100, for whatever shows it (the
// window's gauge). A transaction of the user's that the drive answers fills
// it, unless its owner shows progress of its own (a download counting its
// writes); polls, the Bus page's refresh and reads kept for their owner
// leave it alone.
class Progress {
public:
    explicit Progress(LineQueue &queue);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void set(int value);
    int value() const { return m_value; }
    // Told every value set, the same again included: a gauge catching up
    // shows each step.
    void onChange(std::function<void(int)> shown) { m_shown = std::move(shown); }

private:
    LineQueue &m_queue;
    int m_value = 0;
    std::function<void(int)> m_shown;
};
