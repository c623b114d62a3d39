/*
 * Finds the report program beside the running one and turns this process into it. The path starts
 * from the executable's directory, so the working directory plays no part; control comes back only
 * as a thrown failure.
 */
#include "reportprogram.h"

#include "clifailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

QString reportProgramPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QLatin1String(BLDC_REPORT_PROGRAM));
}

void execReportProgram(const QString &settingsFile, char **argv)
{
    const QString program = reportProgramPath();
    const QByteArray path = QFile::encodeName(program);
    const QByteArray settings = QFile::encodeName(settingsFile);
    // These are bare pointers, so path and settings must live until execv. Their constness is cast
    // away only to fit its signature.
    std::vector<char *> args{const_cast<char *>(path.constData()), const_cast<char *>(settings.constData())};
    // Starts at argv[1], because path takes the place of argv[0].
    for (char **arg = argv + 1; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    // Text still in stdio buffers would be lost when execv replaces the process.
    std::fflush(nullptr);
    execv(path.constData(), args.data());
    // Saved at once, since building the message may change errno.
    const int error = errno;
    throw CliFailure{ExitFile, QStringLiteral("Cannot run the report program %1: %2. It comes with "
                                              "bldc-config-cli; installing the package again brings it back.")
                                   .arg(program, QString::fromLocal8Bit(std::strerror(error)))};
}
