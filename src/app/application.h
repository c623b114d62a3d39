#pragma once

#include "Ain.h"
#include "PrgIn.h"
#include "PwmIn.h"
#include "anycomm.h"
#include "boxnotifier.h"
#include "buspage.h"
#include "dialogfilechooser.h"
#include "drivelink.h"
#include "drivesession.h"
#include "main.h"
#include "monitorpage.h"
#include "pollscheduler.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "settingslocation.h"
#include "swVel.h"
#include "swVel1.h"
#include "trafficpage.h"

class QApplication;

// The objects the program is made of, created in the order start-up needs:
// the link and the session, then the main window (whose creation probes the
// ports and loads the settings), then the dialogs. The program and its
// benchmark both start this way.
class Application {
public:
    // settingsFolder: where isp.ini lives; by default beside the executable,
    // or in the user's configuration folder for an installed program.
    explicit Application(QApplication &app, const QString &settingsFolder = {});
    // A folder of the user's own is made as the window saves into it.
    Application(QApplication &app, const SettingsLocation &settings);

    TForm1 &window() { return m_form1; }
    AnyComm &comm() { return m_comm; }
    DriveLink &link() { return m_link; }
    DriveSession &session() { return m_session; }
    BoxNotifier &notifier() { return m_notifier; }
    MonitorPage &monitor() { return m_monitor; }
    BusPage &bus() { return m_bus; }
    TrafficPage &traffic() { return m_traffic; }
    // Centred on its screen.
    void show();

private:
    BoxNotifier m_notifier;
    DialogFileChooser m_files;
    AnyComm m_comm;
    QtReplyTimer m_timer;
    QtLineClock m_lineClock;
    DriveLink m_link;
    DriveSession m_session;
    QtReplyTimer m_pollTimer;
    PollScheduler m_poller;
    DialogFileChooser m_recordingFiles;
    DialogFileChooser m_logFiles;
    DialogFileChooser m_reportFiles;
    SettingsLocation m_settings;
    AppContext m_context;
    TForm1 m_form1;
    TForm2 m_form2;
    TForm3 m_form3;
    TForm4 m_form4;
    TForm5 m_form5;
    TForm6 m_form6;
    MonitorPage m_monitor; // a tab of m_form1: goes first
    BusPage m_bus;         // likewise
    TrafficPage m_traffic; // a tab of m_form1, holding the link's traffic hook: goes before the link
};
