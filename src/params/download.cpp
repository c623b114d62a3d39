#include "download.h"

#include "parameterimage.h"


void ParameterDownload::start()
{
    m_downloadPos = 0;
    DownloadStep();
}

void ParameterDownload::DownloadStep()
{
    if (m_downloadPos >= int(DownloadTable.size()))
        return;
    const int word = DownloadTable[m_downloadPos];
    m_link.ModbusSetSigReg(registerOf(word), m_image.word(word));
    m_link.setReplyAction({QStringLiteral("DownloadStep"), [this] { DownloadStep(); }});
    ++m_downloadPos;
    m_link.setGauge(100 * m_downloadPos / int(DownloadTable.size()));
}
