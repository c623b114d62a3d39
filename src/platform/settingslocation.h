#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <functional>

inline const QString kIniFileName = QStringLiteral("isp.ini");

// Where isp.ini lives. A copy run from its build folder, or unpacked
// anywhere its user may write, keeps it beside the executable as it always
// did. An installed copy cannot: the folder is the system's (and root could
// write it, leaving a file that no other user may change), so it keeps it
// in the user's configuration folder.
struct SettingsLocation {
    QString folder;
    bool perUser = false; // in the user's configuration folder, made on the first save
};

// What the choice depends on, so that tests can set each one.
struct SettingsLocationInputs {
    QString executableDir;
    QString installBinDir; // <install prefix>/bin of the build
    QProcessEnvironment environment;
    QString accountHome; // the account's home folder, for an environment without HOME
    std::function<bool(const QString &folder)> folderWritable;
    // True when folder belongs to the user the program runs as. Run as root
    // with another user's HOME kept (sudo -E), that home is not root's: a
    // folder made there would be root's, and the user could no longer save.
    std::function<bool(const QString &folder)> ownedByUser;
};

SettingsLocation settingsLocation(const SettingsLocationInputs &inputs);

// The inputs of the running program: its own folder (executableDir empty),
// or that of another program of the tool; the prefix this build installs
// to, the environment, access(2) for writability and stat(2) for the
// owner of a folder.
SettingsLocationInputs programSettingsInputs(const QString &executableDir = {});
SettingsLocation programSettingsLocation(const QString &executableDir = {});

// The full path of isp.ini for a program of the tool: the command-line
// tool and the window share it when both are installed.
QString settingsFilePath(const QString &executableDir = {});

// Makes folder and its missing parents, private to the user as the XDG
// base directory rules ask. True when the folder exists afterwards.
bool makeSettingsFolder(const QString &folder);
