#pragma once

#include <QColor>
#include <QWidget>

// A warning lamp: a circle with a black outline and a fill colour. A
// screen reader finds it by its caption and state ("Over current: yes").
class LampShape : public QWidget {
    Q_OBJECT

public:
    // The fills of a lamp that is set and one that is clear.
    static inline const QColor kSetColor{255, 0, 0};
    static inline const QColor kClearColor{0, 128, 0};

    explicit LampShape(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // The caption of the lamp's row, without its colon.
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();

    QColor m_color = Qt::white;
    QString m_caption;
};
