/*
 * Wires the parameter logic to one drive link by installing three callbacks in the link's hooks.
 * Words read from the drive go into the image, are marked with their origin, and are then
 * announced. A lost port comes in two steps: portLosing collects what is being interrupted while
 * the work still knows its position, and portLost then resets the gauge, tells the window and
 * sends one message. The callbacks capture this, so they are taken out again on destruction.
 */
#include "drivesession.h"

#include "comm.h"
#include "notifier.h"

#include <QDateTime>
#include <utility>

DriveSession::DriveSession(DriveLink &link, Notifier &notifier)
    : m_link(link), m_notifier(notifier), m_progress(link.queue()),
      m_lostWrite(link, m_image, m_news, notifier, m_progress), m_unanswered(m_progress, notifier, &m_lostWrite),
      m_staging(link, m_image, m_unanswered),
      m_editor(link, m_image, m_staging, notifier),
      m_commands(link, m_image, notifier, m_progress, m_unanswered),
      m_download(link, m_image, m_progress,
                 [this](std::function<void()> then) { m_commands.readBack(std::move(then)); }),
      m_setpoints(link, m_image, m_staging, m_unanswered),
      m_selectedWrite(link, m_image)
{
    DriveLink::Hooks &hooks = m_link.hooks();
    hooks.storeWords = [this](int firstWord, const std::vector<uint16_t> &words, bool live) {
        for (size_t i = 0; i < words.size(); ++i)
            m_image.setWord(firstWord + int(i), words[i]);
        m_image.markRead(firstWord, int(words.size()),
                         {m_link.comm().commName(), m_link.terminalAddress(), QDateTime::currentDateTime()});
        // Announced last, so a listener finds the values and their origin already in the image.
        m_news.announce({firstWord, int(words.size()), live});
    };
    // Asked before anything ends: the work's own state ends with the port.
    hooks.portLosing = [this](const QString &) {
        QStringList texts;
        texts << m_download.interruptionText() << m_selectedWrite.interruptionText() << m_commands.interruptedText();
        // A text can be empty, as m_selectedWrite's is when nothing runs; left in, it would put a
        // stray space in the joined message.
        texts.removeAll(QString());
        m_interrupted = texts.join(QLatin1Char(' '));
    };
    hooks.portLost = [this](const QString &reason) { portLost(reason); };
    // The second callback does two jobs: it ends the download and hands back the sentence that
    // tells the user so.
    m_commands.addWork(&m_download, {[this] { return m_download.running(); }, [this] {
                                         return QStringLiteral("Soft disable ended the download. ") + m_download.stop();
                                     }});
}

DriveSession::~DriveSession()
{
    DriveLink::Hooks &hooks = m_link.hooks();
    hooks.storeWords = nullptr;
    hooks.portLosing = nullptr;
    hooks.portLost = nullptr;
}

void DriveSession::portLost(const QString &reason)
{
    m_progress.set(0);
    if (m_hooks.portLost)
        m_hooks.portLost();
    QStringList texts{QStringLiteral("The serial port %1 stopped working (%2) and was closed.")
                          .arg(m_link.comm().commName(), reason),
                      m_hooks.reopenAdvice, std::exchange(m_interrupted, QString())};
    texts.removeAll(QString());
    m_notifier.message(texts.join(QLatin1Char(' ')));
}
