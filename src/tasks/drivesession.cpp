#include "drivesession.h"

#include "comm.h"
#include "notifier.h"

#include <QDateTime>

DriveSession::DriveSession(DriveLink &link, Notifier &notifier)
    : m_link(link),
      m_staging(link, m_image),
      m_editor(link, m_image, m_staging, notifier),
      m_commands(link, m_image, notifier),
      m_download(link, m_image, [this](std::function<void()> then) { m_commands.readBack(std::move(then)); }),
      m_setpoints(link, m_image, m_staging),
      m_selectedWrite(link, m_image),
      m_lostWrite(link, m_image, m_news, notifier)
{
    m_link.hooks().storeWords = [this](int firstWord, const std::vector<uint16_t> &words, bool live) {
        for (size_t i = 0; i < words.size(); ++i)
            m_image.setWord(firstWord + int(i), words[i]);
        m_image.markRead(firstWord, int(words.size()),
                         {m_link.comm().commName(), m_link.terminalAddress(), QDateTime::currentDateTime()});
        m_news.announce({firstWord, int(words.size()), live});
    };
    m_link.hooks().interruptedWork = [this] {
        QStringList texts;
        texts << m_download.interruptionText() << m_selectedWrite.interruptionText() << m_commands.interruptedText();
        texts.removeAll(QString());
        return texts.join(QLatin1Char(' '));
    };
    m_link.hooks().writeLost = [this](const Request &request) { m_lostWrite.handle(request); };
    m_commands.addWork(&m_download, {[this] { return m_download.running(); }, [this] {
                                         return QStringLiteral("Soft disable ended the download. ") + m_download.stop();
                                     }});
}
