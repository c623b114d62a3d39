#pragma once

#include <QList>
#include <QString>

class Comm;

// What the system tells about a serial port beyond its path: the stable
// name udev gives a USB adapter, the adapter's own description, and
// whether this user may open the port now.
struct PortInfo {
    QString device;       // the probed path, /dev/ttyUSB0
    QString byIdPath;     // the /dev/serial/by-id/ link to it, or empty
    QString description;  // the USB product, or the manufacturer; empty for other ports
    QString serialNumber; // of the USB adapter, or empty
    bool mayOpen = true;
    QString reason;       // why not, when it may not be opened
    QString group;        // that owns the device, empty when unknown
    int error = 0;        // errno of the open refused, 0 when it may be opened
};

// Where the system's folders are; tests put fake ones in their place.
struct PortRoots {
    QString dev = QStringLiteral("/dev");
    QString sys = QStringLiteral("/sys");
};

// probeError: the errno of a probe's open of device (0: it opened), or
// kNotProbed to ask access(2) instead.
constexpr int kNotProbed = -1;
PortInfo describePort(const QString &device, int probeError = kNotProbed, const PortRoots &roots = {});

// discoverPorts, each port described from its own probe.
QList<PortInfo> discoverPortInfo(Comm &comm, const PortRoots &roots = {});

// The user and the group that owns a device.
struct GroupAccess {
    QString group;                 // empty when the device cannot be looked at
    bool groupMayReadWrite = true; // the device's mode lets its group read and write it
    bool memberInDatabase = false; // the user is in the group (the group file)
    bool memberInSession = false;  // the running session has the group already
};
GroupAccess groupAccess(const QString &device);

// True for the errors of an open refused for lack of permission.
bool isPermissionError(int osError);

// What to do when the system refused to open device for lack of
// permission: the group to join and the command that joins it, or, for a
// user who joined already, that the session has to start anew.
QString permissionHelp(const QString &device);
QString permissionHelp(const QString &device, const GroupAccess &access);
