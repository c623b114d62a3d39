#pragma once

#include "drivelink.h"

#include <array>

class ParameterImage;

// The image words a download writes, in order (register 0x8000 + word).
extern const std::array<int, 24> DownloadTable;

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
