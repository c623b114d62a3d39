#pragma once

#include "replytimer.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

// A horizontal progress gauge from 0 to 100: black bar on white, a
// single-line frame and the percentage centred on the bar. The value is
// always current; the screen follows at most once a frame, so that a fast
// exchange with the drive does not wait for paints. A screen reader reads
// it as a progress bar with its value, told of a new one with the repaint:
// each event goes over the accessibility bus while the exchange waits.
class Gauge : public QWidget {
    Q_OBJECT

public:
    explicit Gauge(QWidget *parent = nullptr);
    int value() const { return m_value; }
    static constexpr int kFrameMs = 16;

    // Clamps to 0..100; repaints only when the whole percentage changes.
    void setValue(int value);
    int repaintRequests() const { return m_repaintRequests; }
    // A repaint is waiting for the end of the frame.
    bool repaintPending() const { return m_frame->isEnabled(); }
    // When the exchange pauses: a waiting repaint happens now if the last
    // paint is a frame old, so that the value shows with the texts that
    // came with it, and otherwise a frame after the last paint.
    void catchUp();
    // Milliseconds the waiting repaint was last set to wait; -1 if none waits.
    int repaintWaitMs() const { return m_frame->isEnabled() ? m_frame->interval() : -1; }
    // Milliseconds on a monotonic clock, and the timer of the frame's end;
    // tests set their own.
    void setClock(std::function<int64_t()> nowMs) { m_nowMs = std::move(nowMs); }
    void setFrameTimer(std::unique_ptr<ReplyTimer> timer);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startFrame(int ms);
    // The frame's end: the screen reader hears the value, and the screen shows it.
    void endFrame();

    int m_value = 0;
    int m_announced = 0; // the value the screen reader was last told
    int m_repaintRequests = 0;
    std::unique_ptr<ReplyTimer> m_frame;
    std::function<int64_t()> m_nowMs;
    int64_t m_paintedMs = INT64_MIN / 2; // long ago
    int64_t m_endedMs = INT64_MIN / 2;   // the last frame's end
    int64_t m_dueMs = 0;                 // when the waiting repaint happens
};
