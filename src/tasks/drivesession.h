#pragma once

#include "download.h"
#include "drivecommands.h"
#include "imagenews.h"
#include "lostwrite.h"
#include "parametereditor.h"
#include "parameterimage.h"
#include "progress.h"
#include "selectedwrite.h"
#include "setpoints.h"
#include "staging.h"
#include "unanswered.h"

#include <QString>
#include <functional>

class DriveLink;
class Notifier;

// The program-wide parameter state and the logic on it, created once at
// start-up and handed to the windows. It says when the port is lost, with
// what that cut short.
class DriveSession {
public:
    // Installed by the window.
    struct Hooks {
        // The port was lost and everything outstanding has ended; told
        // before the message that says so.
        std::function<void()> portLost;
        // What the user does next after the port's loss, said after its
        // message: the window names its own button.
        QString reopenAdvice = QStringLiteral("Check the cable or adapter, then open the port again.");
    };

    DriveSession(DriveLink &link, Notifier &notifier);
    ~DriveSession();
    DriveSession(const DriveSession &) = delete;
    DriveSession &operator=(const DriveSession &) = delete;

    Hooks &hooks() { return m_hooks; }

    DriveLink &link() { return m_link; }
    ParameterImage &image() { return m_image; }
    // Told whenever words of the copy take the drive's values.
    ImageNews &news() { return m_news; }
    // How far the user's work has got: the window's gauge.
    Progress &progress() { return m_progress; }
    Staging &staging() { return m_staging; }
    ParameterEditor &editor() { return m_editor; }
    DriveCommands &commands() { return m_commands; }
    ParameterDownload &download() { return m_download; }
    Setpoints &setpoints() { return m_setpoints; }
    SelectedWrite &selectedWrite() { return m_selectedWrite; }

private:
    void portLost(const QString &reason);

    DriveLink &m_link;
    Notifier &m_notifier;
    Hooks m_hooks;
    QString m_interrupted; // what the port's loss cut short, as it began
    ParameterImage m_image;
    ImageNews m_news;
    Progress m_progress;
    LostWrite m_lostWrite;
    Unanswered m_unanswered;
    Staging m_staging;
    ParameterEditor m_editor;
    DriveCommands m_commands;
    ParameterDownload m_download;
    Setpoints m_setpoints;
    SelectedWrite m_selectedWrite;
};
