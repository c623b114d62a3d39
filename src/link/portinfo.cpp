/*
 * Describes serial ports for the user: a lasting name from udev's links, the adapter's texts from
 * sysfs, and whether the port may be opened. discoverPortInfo probes each path and hands the error
 * to describePort, which gathers the rest. When permission was refused, groupAccess compares the
 * device's group with both the group database and the running session, and permissionHelp turns
 * the result into advice. The lookups report failure as an empty string or false, so a port is
 * still listed when details about it cannot be found.
 */
#include "portinfo.h"

#include "comm.h"
#include "portdiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kUsualGroup = QStringLiteral("dialout");

// Empty when the path does not exist; the callers below rely on that.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The first link in by-id that leads to device. udev names a USB adapter
// there after its vendor, product and serial number, so the name stays
// when the adapter comes back as another ttyUSB.
QString byIdLink(const QString &device, const PortRoots &roots)
{
    const QString target = canonical(device);
    if (target.isEmpty())
        return {};
    const QDir byId(roots.dev + QStringLiteral("/serial/by-id"));
    // QDir::System is needed because the links lead to device nodes, which Qt otherwise leaves
    // out. Sorting by name makes the first match the same on each call.
    const QFileInfoList entries =
        byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() && entry.canonicalFilePath() == target)
            return entry.absoluteFilePath();
    }
    return {};
}

// A sysfs attribute: one short line.
QString attribute(const QString &folder, const char *name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // sysfs ends the value with a newline, which trimmed() takes off.
    return QString::fromUtf8(file.read(256)).trimmed();
}

// The USB device above the tty in sysfs: ttyUSB sits under the adapter's
// interface, ttyACM on it, so the device is one or two folders up; the
// first that has a vendor id is it.
QString usbDeviceFolder(const QString &device, const PortRoots &roots)
{
    // device may itself be a link, but sysfs lists a tty under its kernel name. Without a node to
    // resolve, the last part of the path has to do.
    QString name = QFileInfo(canonical(device)).fileName();
    if (name.isEmpty())
        name = QFileInfo(device).fileName();
    // The link is resolved first, so that going up follows the real device tree. For a ttyUSB0 at
    // 1-2/1-2:1.0/ttyUSB0, the second step up reaches 1-2, which holds idVendor.
    QString folder = canonical(roots.sys + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"));
    const QString top = canonical(roots.sys);
    for (int up = 0; up < 4 && !folder.isEmpty() && folder != top && folder != QStringLiteral("/"); ++up) {
        if (QFileInfo::exists(folder + QStringLiteral("/idVendor")))
            return folder;
        folder = QFileInfo(folder).path();
    }
    return {};
}

// The groups of the user in the group file, the primary one included.
bool inGroupDatabase(gid_t gid)
{
    const passwd *account = ::getpwuid(::getuid());
    if (!account)
        return false;
    int count = 32;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the list is too small, getgrouplist fails and sets count to the size needed, so the
    // second call has room.
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // Cut to the groups found: the unused entries are 0, which is root's group id, and would make
    // anyone seem a member of it.
    groups.resize(size_t(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The groups this process runs with: those of the login it started from.
bool inSession(gid_t gid)
{
    // Asked separately because getgroups need not include the effective group.
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

QString joinCommand(const QString &group)
{
    // Without -a, usermod -G would replace the user's other supplementary groups.
    return QStringLiteral("sudo usermod -aG %1 $USER").arg(group);
}

} // namespace

bool isPermissionError(int osError)
{
    return osError == EACCES || osError == EPERM;
}

PortInfo describePort(const QString &device, int probeError, const PortRoots &roots)
{
    PortInfo info;
    info.device = device;
    info.byIdPath = byIdLink(device, roots);
    const QString usb = usbDeviceFolder(device, roots);
    if (!usb.isEmpty()) {
        info.description = attribute(usb, "product");
        if (info.description.isEmpty())
            info.description = attribute(usb, "manufacturer");
        info.serialNumber = attribute(usb, "serial");
    }

    int error = probeError;
    // errno is read at once, before a later call can change it. access() checks permissions only,
    // so a port held by another program shows up as EBUSY only through a probe's error.
    if (error == kNotProbed)
        error = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0 ? 0 : errno;
    // Looked up even for a port that opens, since group is filled in either way.
    const GroupAccess access = groupAccess(device);
    info.group = access.group;
    info.mayOpen = error == 0;
    info.error = error;
    if (isPermissionError(error))
        info.reason = permissionHelp(device, access);
    else if (error == EBUSY)
        info.reason = QStringLiteral("In use by another program.");
    else if (error != 0)
        info.reason = QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
    return info;
}

QList<PortInfo> discoverPortInfo(Comm &comm, const PortRoots &roots)
{
    QList<PortInfo> ports;
    for (int n = 1; n <= kPortProbes; ++n) {
        const QString path = probeDevicePath(n, roots.dev);
        // One probe serves both questions: whether the port exists, and why it may not be opened.
        const int error = comm.probe(path);
        if (!isNoSuchPort(error))
            ports.append(describePort(path, error, roots));
    }
    return ports;
}

GroupAccess groupAccess(const QString &device)
{
    GroupAccess access;
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return access;
    const group *g = ::getgrgid(st.st_gid);
    // A group id without a name is shown as its number.
    access.group = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
    // Both bits are required: mode 0660 passes, 0640 does not.
    access.groupMayReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    access.memberInDatabase = inGroupDatabase(st.st_gid);
    access.memberInSession = inSession(st.st_gid);
    return access;
}

QString permissionHelp(const QString &device)
{
    return permissionHelp(device, groupAccess(device));
}

QString permissionHelp(const QString &device, const GroupAccess &access)
{
    // The order of the cases matters: each later text relies on the earlier ones being ruled out.
    // The session is checked before the database, so "log out and log in again" is told only to a
    // member whose session lacks the group.
    if (access.group.isEmpty())
        return QStringLiteral("Your user may not open %1. Serial ports usually belong to the group \"%2\": "
                              "join it with\n\n    %3\n\nthen log out and log in again.")
            .arg(device, kUsualGroup, joinCommand(kUsualGroup));
    // Joining root's group would hand out far more than one port.
    if (!access.groupMayReadWrite || access.group == QStringLiteral("root")) {
        const QString why = access.groupMayReadWrite
            ? QStringLiteral("%1 belongs to the group \"root\", which is no group to join for a port.").arg(device)
            : QStringLiteral("Only the owner of %1 may open it: its group \"%2\" may not.").arg(device, access.group);
        const QString ask = why
            + QStringLiteral(" Ask the administrator to give the group \"%1\" access to it (a udev rule)").arg(kUsualGroup);
        // A user already listed in dialout has nothing to join; the changed access to the device
        // is all that is needed.
        if (access.group == kUsualGroup && access.memberInDatabase)
            return ask + QLatin1Char('.');
        return ask + QStringLiteral(", then join that group with\n\n    %1\n\nand log out and log in again.")
                         .arg(joinCommand(kUsualGroup));
    }
    if (access.memberInSession)
        return QStringLiteral("This session has the group \"%1\" that owns %2, yet the system refused to open "
                              "it. Look at its permissions with\n\n    ls -l %2")
            .arg(access.group, device);
    if (access.memberInDatabase)
        return QStringLiteral("Your user is in the group \"%1\" that owns %2, but this session started before "
                              "it joined: log out and log in again (or restart the computer).")
            .arg(access.group, device);
    // What remains is a group that may read and write the port, is not root's, and lacks this
    // user: joining it is enough.
    return QStringLiteral("%1 belongs to the group \"%2\", and your user is not in it. Join the group with\n\n"
                          "    %3\n\nthen log out and log in again.")
        .arg(device, access.group, joinCommand(access.group));
}
