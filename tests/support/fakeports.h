#pragma once

#include "memorycomm.h"
#include "portinfo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <grp.h>
#include <ostream>
#include <sys/stat.h>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A /dev and a /sys as a machine with two USB serial adapters, a USB modem
// (CDC ACM) and two ports on the board shows them, in a temporary folder.
// Above its /sys lies a USB device of no port: a search that climbs out of
// /sys finds it.
class FakeSystem {
public:
    FakeSystem()
    {
        file(QStringLiteral("idVendor"), "ffff");
        file(QStringLiteral("product"), "Outside sysfs");
        for (const char *name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS1"})
            plug(name);
        link(QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0"), "../../ttyUSB0");
        link(QStringLiteral("dev/serial/by-id/usb-Arduino_Uno_7503-if00"), "../../ttyACM0");
        link(QStringLiteral("dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"), "../../ttyUSB1");

        const QString usb = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/");
        usbDevice(usb + QStringLiteral("1-1"), {{"idVendor", "0403"}, {"manufacturer", "FTDI"},
                                               {"product", "FT232R USB UART"}, {"serial", "A10KXYZ"}});
        // usb-serial: the tty sits under the adapter's interface.
        tty(QStringLiteral("ttyUSB0"), usb + QStringLiteral("1-1/1-1:1.0/ttyUSB0"));
        usbDevice(usb + QStringLiteral("1-3"), {{"idVendor", "067b"}, {"manufacturer", "Prolific"}});
        tty(QStringLiteral("ttyUSB1"), usb + QStringLiteral("1-3/1-3:1.0/ttyUSB1"));
        // cdc-acm: the tty's device is the interface itself.
        usbDevice(usb + QStringLiteral("1-2"), {{"idVendor", "2341"}, {"manufacturer", "Arduino (www.arduino.cc)"},
                                               {"product", "Arduino Uno"}, {"serial", "7503"}});
        tty(QStringLiteral("ttyACM0"), usb + QStringLiteral("1-2/1-2:1.0"));
        tty(QStringLiteral("ttyS0"), QStringLiteral("sys/devices/serial8250"));
    }

    QString dev() const { return m_root.filePath(QStringLiteral("dev")); }
    PortRoots roots() const { return {dev(), m_root.filePath(QStringLiteral("sys"))}; }
    QString device(const char *name) const { return dev() + QLatin1Char('/') + QLatin1String(name); }

    // The device node appears, as udev makes it (group may read and write).
    void plug(const char *name)
    {
        file(QStringLiteral("dev/") + QLatin1String(name), "");
        ::chmod(QFile::encodeName(device(name)).constData(), 0660);
    }
    void unplug(const char *name) { QFile::remove(device(name)); }

private:
    void file(const QString &path, const QByteArray &text)
    {
        const QString full = m_root.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        f.open(QIODevice::WriteOnly);
        f.write(text.isEmpty() ? text : text + '\n');
    }
    void link(const QString &path, const char *target)
    {
        const QString full = m_root.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile::link(QLatin1String(target), full);
    }
    void usbDevice(const QString &folder, std::initializer_list<std::pair<const char *, const char *>> attributes)
    {
        for (const auto &[name, value] : attributes)
            file(folder + QLatin1Char('/') + QLatin1String(name), value);
    }
    // /sys/class/tty/<name> leads to the tty's folder under its device,
    // whose "device" link leads back up to the device.
    void tty(const QString &name, const QString &deviceFolder)
    {
        const QString ttyFolder = deviceFolder + QStringLiteral("/tty/") + name;
        QDir().mkpath(m_root.filePath(ttyFolder));
        QFile::link(QStringLiteral("../.."), m_root.filePath(ttyFolder + QStringLiteral("/device")));
        QDir().mkpath(m_root.filePath(QStringLiteral("sys/class/tty")));
        QFile::link(QStringLiteral("../../") + ttyFolder.mid(4), m_root.filePath(QStringLiteral("sys/class/tty/") + name));
    }

    QTemporaryDir m_root;
};

// The group that owns path, by name.
inline QString groupOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const group *g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

// A port whose probes and opens fail with the error set for each path, and
// for any other path as a missing device does.
class ProbedComm : public MemoryComm {
public:
    int probe(const QString &name) override { return errors.value(name, ENOENT); }
    void startComm() override
    {
        if (const int error = probe(commName()))
            throw ECommsError(QStringLiteral("Error opening serial port"), error, QStringLiteral("system's reason"));
        MemoryComm::startComm();
    }
    QHash<QString, int> errors;
};
