#pragma once

#include "drivelink.h"
#include "drivesession.h"
#include "main.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "recordingnotifier.h"
#include "scriptedfiles.h"
#include "simprocess.h"
#include "ui_main.h"

#include <QTemporaryDir>

// The main window on a real serial port of type C (SerialComm, or one that
// watches what it writes) with the real reply timer and clock, its settings
// in a folder of its own.
template <class C>
struct WindowOnLine {
    QTemporaryDir folder;
    C comm;
    QtReplyTimer timer{DriveLink::kTimerStartIntervalMs};
    QtLineClock clock;
    RecordingNotifier notes;
    ScriptedFiles files;
    DriveLink link{comm, timer, notes, clock};
    DriveSession session{link, notes};
    TForm1 form{AppContext{comm, link, session, notes, files, folder.path(), folder.filePath(QStringLiteral("dev"))}};
    Ui::TForm1 &ui = *form.ui();
};

// bldc-drive-sim, started before the window that uses it and stopped after.
struct DriveFirst {
    explicit DriveFirst(const QStringList &simOptions) : sim(simOptions) {}
    SimProcess sim;
};
