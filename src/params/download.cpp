/*
 * Writes the words of DownloadTable to the drive in a loop driven by the link's replies. start()
 * sends the first word; after that an acknowledgement leads to DownloadStep, which moves on, and a
 * failure to unacknowledged, which repeats or gives up. The link is held exclusive from start
 * until the last acknowledgement or the giving up, and refusedWhileDownloading goes by that flag.
 */
#include "download.h"

#include "notifier.h"
#include "parameterimage.h"
#include "replytimer.h"

bool refusedWhileDownloading(DriveLink &link)
{
    if (!link.exclusive())
        return false;
    link.notifier().message(QStringLiteral("Download in progress"));
    return true;
}

void ParameterDownload::start()
{
    m_downloadPos = 0;
    m_running = true;
    m_link.setExclusive(true);
    m_link.setGauge(0);
    m_sends = 0;
    sendCurrent();
}

void ParameterDownload::sendCurrent()
{
    ++m_sends;
    const int word = DownloadTable[size_t(m_downloadPos)];
    m_link.ModbusSetSigReg(registerOf(word), m_image.word(word));
    m_link.setReplyAction({QStringLiteral("DownloadStep"), [this] { DownloadStep(); }});
    m_link.setTimeoutAction({QStringLiteral("DownloadUnacknowledged"), [this] { unacknowledged(); }});
}

void ParameterDownload::DownloadStep()
{
    // A reply that arrives after the download has ended must not advance it.
    if (!running())
        return;
    // With 24 words in the table, the sixth acknowledgement sets the gauge to 100 * 6 / 24 = 25.
    ++m_downloadPos;
    // The gauge counts acknowledged writes only.
    m_link.setGauge(100 * m_downloadPos / int(DownloadTable.size()));
    if (m_downloadPos >= int(DownloadTable.size())) {
        m_running = false;
        m_link.setExclusive(false);
        return;
    }
    m_sends = 0;
    sendCurrent();
}

void ParameterDownload::unacknowledged()
{
    m_link.timer().setEnabled(false);
    if (!running())
        return;
    // m_sends is 1 after the first attempt, so the word is repeated at 1, 2 and 3 and given up at
    // 4.
    if (m_sends < kSendsPerWrite) {
        sendCurrent(); // the same value again: writing it twice does no harm
        return;
    }
    m_running = false;
    m_link.setExclusive(false);
    // m_downloadPos is both the index of the failed word and the number of words written before
    // it: at 5, five are written and the sixth failed.
    const int word = DownloadTable[size_t(m_downloadPos)];
    m_link.notifier().message(
        QStringLiteral("The drive did not acknowledge %1 (register %2) after %3 attempts. The download "
                       "stopped with %4 of %5 values written, so the drive now holds a mix of old and new "
                       "values; the window shows what it holds.")
            .arg(QLatin1String(kRegisterMap[size_t(word)].name))
            .arg(registerHex(registerOf(word)))
            .arg(kSendsPerWrite)
            .arg(m_downloadPos)
            .arg(DownloadTable.size()));
    if (m_readBack) {
        m_readBack();
        // Once the drive's values are in, the gauge shows again how far the
        // download got, not the read.
        const int acked = m_downloadPos;
        // The position is copied because a new start() would set m_downloadPos back to 0 before
        // this runs.
        m_link.setReplyAction({QStringLiteral("ShowDownloadProgress"), [this, acked] {
                                   m_link.setGauge(100 * acked / int(DownloadTable.size()));
                               }});
    }
}
