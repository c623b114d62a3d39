#pragma once

#include "drivelink.h"
#include "parameterimage.h"

#include <array>

class ParameterImage;

namespace download_detail {
constexpr std::array<int, 24> makeDownloadTable()
{
    std::array<int, 24> table{};
    size_t n = 0;
    for (int k = 0; k < kImageWords; ++k) {
        if (kRegisterMap[size_t(k)].downloaded)
            table[n++] = k;
    }
    return table;
}
} // namespace download_detail

// The image words a download writes, in order (register 0x8000 + word).
inline constexpr std::array<int, 24> DownloadTable = download_detail::makeDownloadTable();

// Writes a loaded parameter set to the drive one register at a time, each
// write sent when the drive has acknowledged the one before. Any other
// request in between ends it quietly.
class ParameterDownload {
public:
    ParameterDownload(DriveLink &link, ParameterImage &image) : m_link(link), m_image(image) {}

    void start();
    void DownloadStep();
    int position() const { return m_downloadPos; }

private:
    DriveLink &m_link;
    ParameterImage &m_image;
    int m_downloadPos = 0;
};
