#pragma once

#include <QString>
#include <QTextStream>
#include <mutex>

// A bar on one line of standard error, redrawn in place: shown only when
// standard error is a terminal. Several buses' threads share one, so every
// write to the terminal goes through it under its lock, and lines printed
// above it are never cut by it.
class TerminalProgress {
public:
    TerminalProgress(QTextStream &err, bool shown) : m_err(err), m_shown(shown) {}

    // "LABEL [#####.....] 12/24"
    void show(const QString &label, int done, int total);
    void clear();
    // Prints whole lines with the bar out of the way, then draws it again.
    void printAbove(QTextStream &to, const QString &text);

    static QString barText(const QString &label, int done, int total);

private:
    void erase();

    std::mutex m_mutex;
    QTextStream &m_err;
    bool m_shown;
    QString m_drawn;
};
