/*
 * Checks what is told to the user about each serial port: its description, whether it may be
 * opened, and what to do when access is refused. A fake system supplies the device and sysfs
 * trees, and a fake port supplies the result of opening each device. The permission tests work on
 * ordinary files in a temporary folder, whose mode and group can be set without a real device. The
 * help text is checked by phrases it must and must not contain, not word for word.
 */
#include "portinfo.h"

#include "fakeports.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PortInfo, UsbAdaptersAreDescribedFromSysfsAndFoundInSerialById)
{
    FakeSystem sys;
    struct Row {
        const char *device;
        const char *byId; // file name in /dev/serial/by-id, or ""
        const char *description;
        const char *serial;
    };
    const Row rows[] = {
        {"ttyUSB0", "usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0", "FT232R USB UART", "A10KXYZ"},
        // No product: the manufacturer; no serial number, so no by-id name either.
        {"ttyUSB1", "", "Prolific", ""},
        {"ttyACM0", "usb-Arduino_Uno_7503-if00", "Arduino Uno", "7503"},
        // On the board: nothing of USB, however far up sysfs is searched.
        {"ttyS0", "", "", ""},
        {"ttyS1", "", "", ""}, // no sysfs entry at all
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.device);
        // The 0 is the result of a probe that opened the port, so every row may be opened and
        // needs no reason, whatever its description.
        const PortInfo info = describePort(sys.device(r.device), 0, sys.roots());
        EXPECT_EQ(info.device, sys.device(r.device));
        EXPECT_EQ(QFileInfo(info.byIdPath).fileName(), QString::fromUtf8(r.byId));
        // Without a by-id name the path is empty and has no folder to compare.
        if (*r.byId) {
            EXPECT_EQ(QFileInfo(info.byIdPath).path(), sys.dev() + QStringLiteral("/serial/by-id"));
        }
        EXPECT_EQ(info.description, QString::fromUtf8(r.description));
        EXPECT_EQ(info.serialNumber, QString::fromUtf8(r.serial));
        EXPECT_TRUE(info.mayOpen);
        EXPECT_TRUE(info.reason.isEmpty());
    }
}

TEST(PortInfo, DiscoveryDescribesEachPortFromItsOwnProbe)
{
    FakeSystem sys;
    ProbedComm comm;
    // Five devices with a result of their own, of which four are expected back: EIO drops ttyS0,
    // while a busy or forbidden port stays in the list.
    comm.errors = {{sys.device("ttyUSB0"), 0},      {sys.device("ttyUSB1"), EBUSY},
                   {sys.device("ttyACM0"), EACCES}, {sys.device("ttyS0"), EIO}, // no hardware behind it
                   {sys.device("ttyS1"), EPERM}};
    const QList<PortInfo> ports = discoverPortInfo(comm, sys.roots());
    // The loop below indexes up to 3, so a wrong count has to stop the test here.
    ASSERT_EQ(ports.size(), 4);
    struct Row {
        const char *device;
        bool mayOpen;
        int error;
    };
    const Row rows[] = {{"ttyUSB0", true, 0}, {"ttyUSB1", false, EBUSY}, {"ttyACM0", false, EACCES},
                        {"ttyS1", false, EPERM}};
    for (int i = 0; i < 4; ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.device);
        const PortInfo &info = ports[i];
        EXPECT_EQ(info.device, sys.device(r.device)); // in probe order
        EXPECT_EQ(info.mayOpen, r.mayOpen);
        EXPECT_EQ(info.error, r.error);
        // A reason is given exactly when the port may not be opened.
        EXPECT_EQ(info.reason.isEmpty(), r.mayOpen);
        EXPECT_EQ(info.group, groupOf(info.device));
        // Only a refusal for lack of rights has to name the device and its group, since that is
        // what the user must act on. For EBUSY some reason is enough.
        if (r.error == EACCES || r.error == EPERM) {
            EXPECT_TRUE(info.reason.contains(info.device));
            EXPECT_TRUE(info.reason.contains(QStringLiteral("\"%1\"").arg(info.group)));
        }
    }
    EXPECT_EQ(ports[0].description, QStringLiteral("FT232R USB UART")); // described as well
    // The probing leaves the port closed, even after ttyUSB0 had opened.
    EXPECT_FALSE(comm.isOpen());
}

TEST(PortInfo, WithoutAProbeAccessDecides)
{
    FakeSystem sys;
    // With no probe result to go by, the device node itself is examined: a usable one may be
    // opened, and a missing one yields ENOENT and no group.
    EXPECT_TRUE(describePort(sys.device("ttyUSB0"), kNotProbed, sys.roots()).mayOpen);
    const PortInfo missing = describePort(sys.device("ttyUSB7"), kNotProbed, sys.roots());
    EXPECT_FALSE(missing.mayOpen);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_TRUE(missing.group.isEmpty());
}

TEST(PortInfo, GroupAccessOfADevice)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    // The temporary QFile closes at the end of the statement and leaves an empty file, which is
    // all these checks need.
    QFile(device).open(QIODevice::WriteOnly);
    const QByteArray path = QFile::encodeName(device);

    // Set explicitly, because the mode of a new file depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(::chmod(path.constData(), 0660), 0);
    GroupAccess access = groupAccess(device);
    // Made by this process: the group is its own, in its session and in the group file.
    const group *own = ::getgrgid(::getegid());
    // Null when the process's group has no entry in the group database.
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(access.group, QString::fromLocal8Bit(own->gr_name));
    EXPECT_TRUE(access.groupMayReadWrite);
    EXPECT_TRUE(access.memberInSession);
    EXPECT_TRUE(access.memberInDatabase);

    // No group access, read only, write only: a serial port needs both, so none of the three is
    // enough.
    for (mode_t mode : {0600, 0640, 0620}) {
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        EXPECT_FALSE(groupAccess(device).groupMayReadWrite) << std::oct << mode;
    }
    EXPECT_TRUE(groupAccess(dir.filePath(QStringLiteral("gone"))).group.isEmpty());
}

// The advice depends on three things: whether the group may use the device at all, whether the
// user has been added to the group, and whether the running session already knows it. Each row
// fixes one state.
TEST(PermissionHelp, SaysWhatToDoForEachStateOfTheUser)
{
    const QString device = QStringLiteral("/dev/ttyUSB0");
    const QString usermod = QStringLiteral("sudo usermod -aG ");
    const QString relogin = QStringLiteral("log out and log in again");
    struct Row {
        const char *name;
        GroupAccess access;
        QStringList says;
        // Phrases that would mislead in this state, such as telling a user to join a group they
        // are already in.
        QStringList never;
    };
    // The flags are, in order: the group may read and write, the user is in the group database,
    // the session has the group. So {true, true, false} is a user who has joined but not logged in
    // again: the help must say to do so and must not repeat the usermod command. For the group tty
    // without access, joining tty would gain nothing, so dialout is named instead; joining root is
    // never suggested.
    const Row rows[] = {
        {"not in the group", {QStringLiteral("dialout"), true, false, false},
         {QStringLiteral("\"dialout\""), QStringLiteral("sudo usermod -aG dialout $USER"), relogin, device},
         {QStringLiteral("session")}},
        {"the device's own group, whatever it is", {QStringLiteral("uucp"), true, false, false},
         {QStringLiteral("\"uucp\""), QStringLiteral("sudo usermod -aG uucp $USER"), relogin},
         {QStringLiteral("dialout")}},
        {"joined, but the session is older", {QStringLiteral("dialout"), true, true, false},
         {QStringLiteral("\"dialout\""), QStringLiteral("session started before"), relogin, device},
         {usermod}},
        {"the session has the group, yet refused", {QStringLiteral("dialout"), true, true, true},
         {QStringLiteral("\"dialout\""), QStringLiteral("ls -l ") + device},
         {usermod, relogin}},
        {"device not looked at: the usual group", {QString(), true, false, false},
         {QStringLiteral("\"dialout\""), QStringLiteral("sudo usermod -aG dialout $USER"), relogin, device},
         {}},
        {"the group may not read and write it", {QStringLiteral("tty"), false, false, false},
         {QStringLiteral("administrator"), QStringLiteral("\"tty\""), device,
          QStringLiteral("sudo usermod -aG dialout $USER")},
         {QStringLiteral("usermod -aG tty")}},
        {"the group may not, and the user is in it", {QStringLiteral("dialout"), false, true, true},
         {QStringLiteral("administrator"), QStringLiteral("\"dialout\""), device},
         {usermod, relogin}},
        {"owned by root's group", {QStringLiteral("root"), true, false, false},
         {QStringLiteral("administrator")},
         {QStringLiteral("usermod -aG root")}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The state is passed in, so the device named here need not exist.
        const QString help = permissionHelp(device, r.access);
        for (const QString &text : r.says)
            EXPECT_TRUE(help.contains(text)) << help.toStdString() << "\nlacks: " << text.toStdString();
        for (const QString &text : r.never)
            EXPECT_FALSE(help.contains(text)) << help.toStdString() << "\nhas: " << text.toStdString();
    }
}

TEST(PermissionHelp, ForARealDeviceNamesItsGroup)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyACM0"));
    QFile(device).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(device).constData(), 0660);
    // This form looks up the device's group by itself. The group depends on who runs the test, so
    // the expected name is looked up too.
    const QString help = permissionHelp(device);
    EXPECT_TRUE(help.contains(QStringLiteral("\"%1\"").arg(groupOf(device)))) << help.toStdString();
    EXPECT_TRUE(help.contains(device));
}

} // namespace
