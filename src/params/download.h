#pragma once

#include "drivelink.h"
#include "parameterimage.h"

#include <array>
#include <functional>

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
// write sent when the drive has acknowledged the one before. A write that
// is not acknowledged is sent again; when it never is, the download stops,
// says where, and reads the drive back so that the window shows what the
// drive holds. User commands are refused while it runs.
class ParameterDownload {
public:
    static constexpr int kSendsPerWrite = 4; // the first and three more

    ParameterDownload(DriveLink &link, ParameterImage &image, std::function<void()> readBack)
        : m_link(link), m_image(image), m_readBack(std::move(readBack)) {}

    void start();
    // Reply action: the write in flight was acknowledged.
    void DownloadStep();
    // Writes acknowledged so far.
    int position() const { return m_downloadPos; }
    bool running() const { return m_running && m_link.exclusive(); }

private:
    void sendCurrent();
    void unacknowledged();

    DriveLink &m_link;
    ParameterImage &m_image;
    std::function<void()> m_readBack;
    int m_downloadPos = 0;
    int m_sends = 0; // of the write in flight
    bool m_running = false;
};

// For every user command that would send: while a download runs it is
// refused with "Download in progress", and this returns true.
bool refusedWhileDownloading(DriveLink &link);
