#include "drivesession.h"

DriveSession::DriveSession(DriveLink &link, Notifier &notifier)
    : m_link(link),
      m_staging(link, m_image),
      m_editor(link, m_image, m_staging, notifier),
      m_commands(link, m_image, notifier),
      m_download(link, m_image),
      m_setpoints(link, m_image, m_staging)
{
    m_link.hooks().storeWords = [this](int firstWord, const std::vector<uint16_t> &words) {
        for (size_t i = 0; i < words.size(); ++i)
            m_image.setWord(firstWord + int(i), words[i]);
        m_commands.readAccepted();
    };
}
