#pragma once

#include "download.h"
#include "drivecommands.h"
#include "imagenews.h"
#include "lostwrite.h"
#include "parametereditor.h"
#include "parameterimage.h"
#include "selectedwrite.h"
#include "setpoints.h"
#include "staging.h"

class DriveLink;
class Notifier;

// The program-wide parameter state and the logic on it, created once at
// start-up and handed to the windows.
class DriveSession {
public:
    DriveSession(DriveLink &link, Notifier &notifier);

    DriveLink &link() { return m_link; }
    ParameterImage &image() { return m_image; }
    // Told whenever words of the copy take the drive's values.
    ImageNews &news() { return m_news; }
    Staging &staging() { return m_staging; }
    ParameterEditor &editor() { return m_editor; }
    DriveCommands &commands() { return m_commands; }
    ParameterDownload &download() { return m_download; }
    Setpoints &setpoints() { return m_setpoints; }
    SelectedWrite &selectedWrite() { return m_selectedWrite; }

private:
    DriveLink &m_link;
    ParameterImage m_image;
    ImageNews m_news;
    Staging m_staging;
    ParameterEditor m_editor;
    DriveCommands m_commands;
    ParameterDownload m_download;
    Setpoints m_setpoints;
    SelectedWrite m_selectedWrite;
    LostWrite m_lostWrite;
};
