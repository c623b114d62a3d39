/*
 * Keeps one progress bar on the current line of the error stream while other text is printed above
 * it. The bar's last text is remembered, so printing can wipe it, write and draw the same bar
 * again; an empty text means no bar is up. One mutex guards that text and the writes.
 */
#include "progressbar.h"

QString TerminalProgress::barText(const QString &label, int done, int total)
{
    constexpr int kWidth = 30;
    // Integer division rounds down: 12 of 24 fills 15 of the 30 cells, 1 of 40 fills none. A total
    // of 0 draws a full bar and avoids a division by zero.
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    return QStringLiteral("%1 [%2%3] %4/%5")
        .arg(label, QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('.')))
        .arg(done)
        .arg(total);
}

void TerminalProgress::show(const QString &label, int done, int total)
{
    if (!m_shown)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_drawn = barText(label, done, total);
    m_err << '\r' << m_drawn << "\033[K";
    m_err.flush();
}

// Takes no lock: callers already hold m_mutex, which must not be locked twice by one thread.
void TerminalProgress::erase()
{
    if (m_shown && !m_drawn.isEmpty()) {
        m_err << "\r\033[K";
        m_err.flush();
    }
}

void TerminalProgress::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    erase();
    m_drawn.clear();
}

void TerminalProgress::printAbove(QTextStream &to, const QString &text)
{
    if (text.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    erase();
    to << text;
    to.flush();
    if (m_shown && !m_drawn.isEmpty()) {
        m_err << '\r' << m_drawn;
        m_err.flush();
    }
}
