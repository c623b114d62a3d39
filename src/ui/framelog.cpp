/*
 * Queues lines and appends them to the text box as one block, on a single-shot timer or on
 * request.
 */
#include "framelog.h"

#include <QPlainTextEdit>

FrameLog::FrameLog(QPlainTextEdit *box) : m_box(box)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFlushMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
}

void FrameLog::append(const QString &line)
{
    m_lines.append(line);
    // Restarting a running timer would let steady traffic put off the flush.
    if (!m_timer.isActive())
        m_timer.start();
}

void FrameLog::flush()
{
    m_timer.stop();
    if (m_lines.isEmpty())
        return;
    m_box->appendPlainText(m_lines.join(QLatin1Char('\n')));
    m_lines.clear();
}
