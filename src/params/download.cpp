#include "download.h"

#include "parameterimage.h"

namespace {
std::array<int, 24> makeDownloadTable()
{
    std::array<int, 24> table{};
    size_t n = 0;
    for (int k = 0; k < kImageWords; ++k) {
        if (kRegisterMap[k].downloaded)
            table.at(n++) = k;
    }
    return table;
}
} // namespace

const std::array<int, 24> DownloadTable = makeDownloadTable();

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
