#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

// The frame log's lines, appended to its text box together at most every
// kFlushMs: laying out text on the way from one request to the next would
// delay the drive. Every line is kept, in order.
class FrameLog : public QObject {
public:
    static constexpr int kFlushMs = 50;

    explicit FrameLog(QPlainTextEdit *box);
    void append(const QString &line);
    // Before the window closes or anyone reads the box.
    void flush();
    int waiting() const { return int(m_lines.size()); }

private:
    QPlainTextEdit *m_box;
    QStringList m_lines;
    QTimer m_timer;
};
