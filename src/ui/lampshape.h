#pragma once

#include <QColor>
#include <QWidget>

// A warning lamp: a circle with a black outline and a fill colour.
class LampShape : public QWidget {
    Q_OBJECT

public:
    explicit LampShape(QWidget *parent = nullptr) : QWidget(parent) {}
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::white;
};
