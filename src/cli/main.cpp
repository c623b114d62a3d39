// bldc-config-cli: the drive tool's link and parameters, without a window.
#include "anycomm.h"
#include "clicontext.h"
#include "reportprogram.h"
#include "settingslocation.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    AnyComm comm;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Only a report needs Qt Gui (for its PDF): its own program makes it.
    const auto report = [&](CliContext &, const QString &settingsFile) -> int {
        out.flush();
        err.flush();
        execReportProgram(settingsFile, argv);
    };
    const int status = runCli(arguments, out, err, comm, settingsFilePath(), report);
    out.flush();
    err.flush();
    return status;
}
