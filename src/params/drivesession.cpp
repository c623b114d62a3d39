#include "drivesession.h"

DriveSession::DriveSession(DriveLink &link, Notifier &notifier)
    : m_link(link),
      m_staging(link, m_image),
      m_editor(link, m_image, m_staging, notifier),
      m_commands(link, m_image, notifier),
      m_download(link, m_image),
      m_setpoints(link, m_image, m_staging)
{
    m_link.hooks().storeImage = [this](const RegisterBlock &block) {
        m_image.replace(block);
        m_commands.readAccepted();
    };
}
