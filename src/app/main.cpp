// bldc-config: configures a brushless DC motor drive over a serial line.
#include "Ain.h"
#include "PrgIn.h"
#include "PwmIn.h"
#include "boxnotifier.h"
#include "dialogfilechooser.h"
#include "drivelink.h"
#include "drivesession.h"
#include "handlerguard.h"
#include "main.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "serialcomm.h"
#include "swVel.h"
#include "swVel1.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(icon);
    installFontSubstitutes();
    app.setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));

    BoxNotifier notifier(applicationTitle(QCoreApplication::applicationFilePath()));
    DialogFileChooser files;
    SerialComm comm;
    QtReplyTimer timer(DriveLink::kTimerStartIntervalMs);
    QtLineClock lineClock;
    DriveLink link(comm, timer, notifier, lineClock);
    DriveSession session(link, notifier);
    const AppContext context{comm, link, session, notifier, files, QCoreApplication::applicationDirPath()};

    // The main window first: its creation probes the ports and loads the
    // settings before the dialogs exist.
    TForm1 form1(context);
    notifier.setParentWidget(&form1);
    files.setParentWidget(&form1);
    TForm2 form2(context);
    TForm3 form3(context);
    TForm4 form4(context);
    TForm5 form5(context);
    TForm6 form6(context);
    form1.setDialogs({&form2, &form3, &form4, &form5, &form6});

    if (const QScreen *screen = form1.screen())
        form1.move(screen->availableGeometry().center() - form1.rect().center());
    // A box raised as the window closes (settings not saved) would close
    // with the program, unread: the program ends once no box is left.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app,
                     [&notifier] { notifier.whenIdle([] { QCoreApplication::quit(); }); });

    form1.show();
    return app.exec();
}
