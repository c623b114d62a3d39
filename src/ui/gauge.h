#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

// A horizontal progress gauge from 0 to 100: black bar on white, a
// single-line frame and the percentage centred on the bar. The value is
// always current; the screen follows at most once a frame, so that a fast
// exchange with the drive does not wait for paints. A screen reader reads
// it as a progress bar with its value.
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
    bool repaintPending() const { return m_frame.isActive(); }
    // When the exchange pauses: a waiting repaint happens now if the last
    // paint is a frame old, so that the value shows with the texts that
    // came with it, and otherwise a frame after the last paint.
    void catchUp();
    // Milliseconds the waiting repaint was last set to wait; -1 if none waits.
    int repaintWaitMs() const { return m_frame.isActive() ? m_frame.interval() : -1; }
    // Milliseconds on a monotonic clock; tests set their own.
    void setClock(std::function<int64_t()> nowMs) { m_nowMs = std::move(nowMs); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    int m_repaintRequests = 0;
    QTimer m_frame;
    std::function<int64_t()> m_nowMs;
    int64_t m_paintedMs = INT64_MIN / 2; // long ago
    int64_t m_dueMs = 0;                 // when the waiting repaint happens
};
