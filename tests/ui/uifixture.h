#pragma once

#include "Ain.h"
#include "PrgIn.h"
#include "PwmIn.h"
#include "drivelink.h"
#include "drivemodel.h"
#include "drivesession.h"
#include "scriptedfiles.h"
#include "main.h"
#include "manualtimer.h"
#include "memorycomm.h"
#include "learntadapter.h"
#include "recordingnotifier.h"
#include "swVel.h"
#include "swVel1.h"
#include "ui_main.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The main window and its dialogs on the drive model, offscreen.
struct WindowFixture {
    QTemporaryDir settings;
    DriveModel drive{1};
    MemoryComm comm{&drive, {QStringLiteral("drive")}};
    ManualClock clock;
    ManualTimer timer{clock, DriveLink::kTimerStartIntervalMs};
    RecordingNotifier notes;
    ScriptedFiles files;
    DriveLink link{comm, timer, notes, clock};
    DriveSession session{link, notes};
    AppContext context{comm, link, session, notes, files, settings.path(), settings.filePath(QStringLiteral("dev"))};
    TForm1 form{context};
    TForm2 form2{context};
    TForm3 form3{context};
    TForm4 form4{context};
    TForm5 form5{context};
    TForm6 form6{context};
    Ui::TForm1 &ui = *form.ui();

    WindowFixture() { form.setDialogs({&form2, &form3, &form4, &form5, &form6}); }

    // Port open on the drive model as the user would: name, then the button;
    // the link knows the adapter, as after the first read.
    void openLink()
    {
        ui.ComSelBox->setEditText(QStringLiteral("drive"));
        ui.Button13->click();
        learnAdapter(link, comm);
    }
    void readDrive()
    {
        ui.Button12->click();
        comm.deliver(1);
    }
};
