#pragma once

#include <QString>

class Comm;
class DriveLink;
class DriveSession;
class FileChooser;
class Notifier;

// The objects created once at start-up that the windows share.
struct AppContext {
    Comm &comm;
    DriveLink &link;
    DriveSession &session;
    Notifier &notifier;
    FileChooser &files;
    QString settingsFolder;                     // where isp.ini lives
    QString deviceRoot = QStringLiteral("/dev"); // where the ports are probed
    QString sysRoot = QStringLiteral("/sys");    // where the ports are described
};
