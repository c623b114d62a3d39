// bldc-config-report: bldc-config-cli's report command, which alone needs
// Qt Gui (for the PDF). The command-line tool runs it as
// "bldc-config-report SETTINGS_FILE ARGUMENTS..." with the settings file it
// uses, so that both read the same isp.ini.
#include "anycomm.h"
#include "clicontext.h"
#include "reportapplication.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("bldc-config-report writes bldc-config-cli's reports: run 'bldc-config-cli report'.\n", stderr);
        return ExitUsage;
    }
    const QString settingsFile = QString::fromLocal8Bit(argv[1]);
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    int count = argc - 1;
    const std::unique_ptr<QCoreApplication> app = reportApplication(count, args.data());
    QTextStream out(stdout);
    QTextStream err(stderr);
    AnyComm comm;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int status = runCli(arguments, out, err, comm, settingsFile, runReport);
    out.flush();
    err.flush();
    return status;
}
