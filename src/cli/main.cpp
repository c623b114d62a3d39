// bldc-config-cli: the drive tool's link and parameters, without a window.
#include "anycomm.h"
#include "clicontext.h"
#include "reportapplication.h"
#include "settingslocation.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    // Only a report needs Qt Gui (for its PDF); every other command starts
    // without it.
    const std::unique_ptr<QCoreApplication> app = wantsReport(argc, argv)
        ? reportApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    AnyComm comm;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int status = runCli(arguments, out, err, comm, settingsFilePath());
    out.flush();
    err.flush();
    return status;
}
