/*
 * Checks the stored link settings, the reading of a terminal address and the search for serial
 * ports. Settings make the round trip through a real ini file in a temporary folder, with a writer
 * that counts how often the file is written. The port search runs against a port class that looks
 * up the result of each open by device path, so no hardware is involved.
 */
#include "apperror.h"
#include "inifile.h"
#include "linksettings.h"
#include "portdiscovery.h"

#include "memorycomm.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Counts the writes of whole files.
class CountingWriter : public FileWriter {
public:
    AtomicResult writeAtomically(const QString &path, const QByteArray &bytes, QString *error) const override
    {
        // Counted before the base class does the real write, so a failed attempt counts too.
        ++writes;
        return FileWriter::writeAtomically(path, bytes, error);
    }
    // Mutable because writeAtomically is const in the base class.
    mutable int writes = 0;
};

TEST(LinkSettings, DefaultsThenRoundTripInOneWrite)
{
    QTemporaryDir dir;
    CountingWriter writer;
    IniFile ini(dir.filePath(kIniFileName), writer);
    // No file exists yet, so these are the defaults.
    const LinkSettings first = LinkSettings::load(ini);
    EXPECT_EQ(first.portIndex, 0);
    EXPECT_EQ(first.baudIndex, 3);
    EXPECT_EQ(first.terminal, QStringLiteral("1"));

    // Neither -1 nor "abc" is corrected on the way: saving and loading keep what they are given,
    // and the address text is judged only when it is parsed.
    LinkSettings s{-1, 4, QStringLiteral("abc")};
    s.save(ini);
    EXPECT_EQ(writer.writes, 1);
    // A second IniFile on the same path, so the values must come from the disk and not from the
    // first object.
    const LinkSettings back = LinkSettings::load(IniFile(ini.path()));
    EXPECT_EQ(back.portIndex, -1);
    EXPECT_EQ(back.baudIndex, 4);
    EXPECT_EQ(back.terminal, QStringLiteral("abc"));
    QFile f(ini.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole text is compared, because section names, key spellings (comnuber included) and
    // their order are the format of files on disk. Renaming a key would lose the value stored
    // under it.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("[通信参数]\ncomnuber=-1\nbps=4\n[终端地址]\nrtuno=abc\n"));
}

TEST(TerminalAddress, TakesOnlySlaveAddresses)
{
    const char *range = "Terminal address must be 1 to 247: 0 is the broadcast address and 248 to 255 are reserved.";
    struct Row {
        const char *text;
        int address; // -1: refused
        const char *message;
    };
    const Row rows[] = {
        {"1", 1, ""}, {"247", 247, ""}, {" 5", 5, ""}, {"0x10", 16, ""}, {"$F7", 247, ""},
        {"0", -1, range}, {"248", -1, range}, {"255", -1, range}, {"300", -1, range}, {"-1", -1, range},
        {"abc", -1, "'abc' is not a valid integer value"},
        {"", -1, "'' is not a valid integer value"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        if (r.address >= 0) {
            EXPECT_EQ(parseTerminalAddress(QString::fromUtf8(r.text)), r.address);
            continue;
        }
        try {
            parseTerminalAddress(QString::fromUtf8(r.text));
            // Reached only when nothing was thrown. FAIL also leaves the test, so later rows are
            // not tried.
            FAIL() << "accepted";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
        }
    }
}

// A port whose open answers from a table of device paths to errno values.
class ProbeComm : public MemoryComm {
public:
    std::map<QString, int> failures; // 0: opens
    QStringList opened, closed;
    void startComm() override
    {
        const auto it = failures.find(commName());
        // A path missing from the table counts as a device that does not exist.
        const int err = it == failures.end() ? ENOENT : it->second;
        if (err != 0)
            throw ECommsError(QStringLiteral("Error opening serial port"), err);
        opened.append(commName());
        MemoryComm::startComm();
    }
    void stopComm() override
    {
        closed.append(commName());
        MemoryComm::stopComm();
    }
};

TEST(PortDiscovery, ProbesSixteenDevicesInOrderAndListsEveryPortThatExists)
{
    QStringList expectedOrder;
    for (int n = 1; n <= 16; ++n)
        expectedOrder.append(probeDevicePath(n, QStringLiteral("/d")));
    // Numbers 1 to 8 are ttyUSB0 to 7, 9 to 12 are ttyACM0 to 3, and 13 to 16 are ttyS0 to 3. The
    // list index is one less than the number.
    EXPECT_EQ(expectedOrder.first(), QStringLiteral("/d/ttyUSB0"));
    EXPECT_EQ(expectedOrder.at(7), QStringLiteral("/d/ttyUSB7"));
    EXPECT_EQ(expectedOrder.at(8), QStringLiteral("/d/ttyACM0"));
    EXPECT_EQ(expectedOrder.at(12), QStringLiteral("/d/ttyS0"));
    EXPECT_EQ(expectedOrder.last(), QStringLiteral("/d/ttyS3"));

    ProbeComm comm;
    // A busy or forbidden port exists and is listed. EIO, ENXIO and ENODEV mean a device node with
    // nothing behind it, so three of these six are left out.
    comm.failures = {{QStringLiteral("/d/ttyUSB1"), 0},      {QStringLiteral("/d/ttyACM0"), EBUSY},
                     {QStringLiteral("/d/ttyS0"), EACCES},   {QStringLiteral("/d/ttyS1"), EIO},
                     {QStringLiteral("/d/ttyS2"), ENXIO},    {QStringLiteral("/d/ttyS3"), ENODEV}};
    const QStringList ports = discoverPorts(comm, QStringLiteral("/d"));
    EXPECT_EQ(ports, (QStringList{QStringLiteral("/d/ttyUSB1"), QStringLiteral("/d/ttyACM0"),
                                  QStringLiteral("/d/ttyS0")}));
    EXPECT_EQ(comm.opened, QStringList{QStringLiteral("/d/ttyUSB1")});
    EXPECT_EQ(comm.closed, comm.opened); // each probe that opened is closed once
}

} // namespace
