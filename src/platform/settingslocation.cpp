#include "settingslocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef BLDC_INSTALL_BINDIR
#error "BLDC_INSTALL_BINDIR names the folder the build installs its programs to"
#endif

namespace {

const QString kFolderName = QStringLiteral("bldc-config");

// Symbolic links resolved where the folder exists, so that /usr/bin and a
// link to it compare equal.
QString comparable(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

QString configHome(const SettingsLocationInputs &in)
{
    QString home = in.environment.value(QStringLiteral("HOME"));
    // Another user's environment (sudo -E), or a HOME that is not there:
    // neither that HOME nor its XDG_CONFIG_HOME is ours to write in, the
    // account's own home is.
    if (!home.isEmpty() && in.ownedByUser && !in.ownedByUser(home))
        return QDir::cleanPath(in.accountHome + QStringLiteral("/.config"));
    // The base directory rules say a relative value is to be ignored.
    const QString xdg = in.environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    if (home.isEmpty())
        home = in.accountHome;
    return QDir::cleanPath(home + QStringLiteral("/.config"));
}

QString ownExecutableDir()
{
    // Not QCoreApplication's: the command-line tool asks before it has one.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

SettingsLocation settingsLocation(const SettingsLocationInputs &in)
{
    const bool installed = !in.installBinDir.isEmpty() && comparable(in.executableDir) == comparable(in.installBinDir);
    // A copy of another user's, run as root, would leave a file its user
    // may not change beside it.
    const bool ours = !in.ownedByUser || in.ownedByUser(in.executableDir);
    if (!installed && ours && in.folderWritable && in.folderWritable(in.executableDir))
        return {in.executableDir, false};
    return {QDir(configHome(in)).filePath(kFolderName), true};
}

SettingsLocationInputs programSettingsInputs(const QString &executableDir)
{
    SettingsLocationInputs in;
    in.executableDir = executableDir.isEmpty() ? ownExecutableDir() : executableDir;
    in.installBinDir = QStringLiteral(BLDC_INSTALL_BINDIR);
    in.environment = QProcessEnvironment::systemEnvironment();
    if (const passwd *account = ::getpwuid(::geteuid()))
        in.accountHome = QFile::decodeName(account->pw_dir);
    in.folderWritable = [](const QString &folder) {
        return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    };
    in.ownedByUser = [](const QString &folder) {
        struct stat st {};
        return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && st.st_uid == ::geteuid();
    };
    return in;
}

SettingsLocation programSettingsLocation(const QString &executableDir)
{
    return settingsLocation(programSettingsInputs(executableDir));
}

QString settingsFilePath(const QString &executableDir)
{
    return QDir(programSettingsLocation(executableDir).folder).filePath(kIniFileName);
}

bool makeSettingsFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent == path || !makeSettingsFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(path).isDir());
}
