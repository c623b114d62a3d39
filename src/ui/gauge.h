#pragma once

#include <QWidget>

// A horizontal progress gauge from 0 to 100: black bar on white, a
// single-line frame and the percentage centred on the bar.
class Gauge : public QWidget {
    Q_OBJECT

public:
    explicit Gauge(QWidget *parent = nullptr);
    int value() const { return m_value; }
    // Clamps to 0..100; repaints only when the whole percentage changes.
    void setValue(int value);
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    int m_repaintRequests = 0;
};
