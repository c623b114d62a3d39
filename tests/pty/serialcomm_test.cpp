/*
 * Exercises the serial port class and the link above it over real pseudo-terminals, with the drive
 * simulator as a separate process or, in one test, the master end held by the test itself. PtyLink
 * joins port, reply timer, clock and link; the link's hooks copy the words read into an image and
 * record reads and losses. Replies are handled while the event loop runs, so the tests issue a
 * request and then wait on a counter or a list. Name, rate and parity are set before startComm,
 * which opens the port and throws ECommsError on failure.
 */
#include "apperror.h"
#include "drivelink.h"
#include "portdiscovery.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "recordingnotifier.h"
#include "serialcomm.h"
#include "simprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The link on a real pty, served by the simulated drive.
struct PtyLink {
    SerialComm comm;
    QtReplyTimer timer{DriveLink::kTimerStartIntervalMs};
    QtLineClock clock;
    RecordingNotifier notes;
    // Built from the four members above, which therefore have to be declared before it.
    DriveLink link{comm, timer, notes, clock};
    RegisterBlock image{};
    int reads = 0;
    int acks = 0;
    QStringList lost; // the reason of each loss of the port the link was told

    explicit PtyLink(const QString &device)
    {
        link.hooks().portLost = [this](const QString &reason) { lost.append(reason); };
        // The tests read from 0x8000 on, and first is the offset from there: register 0x8006 lands
        // in image[6].
        link.hooks().storeWords = [this](int first, const std::vector<uint16_t> &words, bool) {
            std::copy(words.begin(), words.end(), image.begin() + first);
            ++reads;
        };
        link.setTerminalAddress(1);
        comm.setCommName(device);
        comm.setBaudRate(9600);
    }
    void expectAck()
    {
        // Set after the request is issued; no event is processed between the two calls, so the
        // reply is not handled before the action is in place.
        link.setReplyAction({QStringLiteral("ack"), [this] { ++acks; }});
    }
    bool readAll()
    {
        // Counts reads instead of comparing the image, since a reply with unchanged words is a
        // success too.
        const int before = reads;
        link.ModbusReadMulReg(0x8000, 32);
        return QTest::qWaitFor([&] { return reads > before; }, 5000);
    }
};

// Returns the system error carried by a failed startComm, or 0 if the port opened, which then
// stays open. The message is the same for each failure tested through here, so the number tells
// them apart.
int errnoOfOpen(SerialComm &comm)
{
    try {
        comm.startComm();
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error opening serial port"));
        return e.osError();
    }
    return 0;
}

TEST(SerialCommOnPty, ReadsAndWritesTheSimulatedDrive)
{
    // Declared before the link and so destroyed after it: the port closes while the far end still
    // exists.
    SimProcess sim;
    ASSERT_FALSE(sim.device().isEmpty());
    PtyLink pty(sim.device());
    pty.comm.startComm();
    ASSERT_TRUE(pty.comm.isOpen());
    ASSERT_TRUE(pty.readAll());
    EXPECT_EQ(pty.image[6], 300); // Vp as the drive starts

    pty.link.ModbusSetSigReg(0x8006, 1234);
    pty.expectAck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty.acks == 1; }, 5000));
    // Four words from 0x8014 fill registers 20 to 23, as 0x14 is 20, so image[23] must show the
    // last of them, 400.
    const uint16_t speeds[4] = {100, 200, 300, 400};
    pty.link.ModbusWrMulReg(0x8014, speeds, 4);
    pty.expectAck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty.acks == 2; }, 5000));
    ASSERT_TRUE(pty.readAll());
    EXPECT_EQ(pty.image[6], 1234);
    EXPECT_EQ(pty.image[23], 400);
    EXPECT_TRUE(pty.notes.messages.isEmpty());

    pty.comm.stopComm();
    pty.comm.stopComm(); // nothing on a closed port
    const uint8_t byte = 1;
    EXPECT_FALSE(pty.comm.writeCommData(&byte, 1));
}

TEST(SerialCommOnPty, AWriteReachesTheLineBeforeTheEventLoopRunsAgain)
{
    // The test holds the master end itself, so it can look at the line directly. The slave can be
    // opened once grantpt and unlockpt have run.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    SerialComm comm;
    comm.setCommName(QString::fromLocal8Bit(::ptsname(master)));
    comm.startComm();
    const Frame frame = buildReadFrame(1, 0x8000, 32);
    ASSERT_TRUE(comm.writeCommData(frame.data(), int(frame.size())));
    // No event processed since: the bytes are on the line already.
    uint8_t got[16] = {};
    // The master is non-blocking, so missing bytes give -1 here instead of a hang.
    EXPECT_EQ(::read(master, got, sizeof got), ssize_t(frame.size()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), got));
    comm.stopComm();
    ::close(master);
}

TEST(SerialCommOnPty, OpenFailuresCarryTheOsError)
{
    SimProcess sim;
    ASSERT_FALSE(sim.device().isEmpty());
    SerialComm holder;
    holder.setCommName(sim.device());
    holder.startComm();
    SerialComm second;
    second.setCommName(sim.device());
    EXPECT_EQ(errnoOfOpen(second), EBUSY); // held by another user of the port
    EXPECT_FALSE(second.isOpen());
    EXPECT_THROW(holder.startComm(), ECommsError); // a second open of the same port

    second.setCommName(QStringLiteral("/dev/does-not-exist"));
    EXPECT_EQ(errnoOfOpen(second), ENOENT);
    second.setCommName(QString());
    EXPECT_EQ(errnoOfOpen(second), ENOENT);

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("file"));
    QFile(plain).open(QIODevice::WriteOnly);
    second.setCommName(plain);
    try {
        second.startComm();
        FAIL() << "opened a plain file";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("File handle is not a comm handle "));
    }
    uint8_t byte = 0;
    // Neither write may report success: second has no open port, and holder is given zero bytes.
    EXPECT_FALSE(second.writeCommData(&byte, 1));
    EXPECT_FALSE(holder.writeCommData(&byte, 0));
}

TEST(SerialCommOnPty, DiscoveryListsFreeAndHeldPortsOfAFakeDeviceFolder)
{
    SimProcess free, held;
    ASSERT_FALSE(free.device().isEmpty());
    ASSERT_FALSE(held.device().isEmpty());
    QTemporaryDir dev;
    QFile::link(free.device(), dev.filePath(QStringLiteral("ttyUSB1")));
    QFile::link(held.device(), dev.filePath(QStringLiteral("ttyACM2")));
    QFile::link(dev.filePath(QStringLiteral("gone")), dev.filePath(QStringLiteral("ttyS0"))); // dangling
    SerialComm holder;
    holder.setCommName(held.device());
    holder.startComm();

    // A probe is a plain open: it leaves the port's line settings alone.
    const int slave = ::open(free.device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // 300 baud and canonical mode are marks that a raw set-up at a working rate would overwrite,
    // so finding both afterwards shows that the probe left the settings alone.
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ::cfsetspeed(&before, B300);
    before.c_lflag |= ICANON;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);

    SerialComm comm;
    // The held port must be listed although it cannot be opened, the dangling link must not, and
    // ttyUSB comes before ttyACM.
    EXPECT_EQ(discoverPorts(comm, dev.path()),
              (QStringList{dev.filePath(QStringLiteral("ttyUSB1")), dev.filePath(QStringLiteral("ttyACM2"))}));
    EXPECT_FALSE(comm.isOpen());
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), speed_t(B300));
    EXPECT_TRUE(after.c_lflag & ICANON);
    ::close(slave);
    // The free port was opened and closed again: it opens now.
    comm.setCommName(dev.filePath(QStringLiteral("ttyUSB1")));
    comm.startComm();
    EXPECT_TRUE(comm.isOpen());
}

// What the port sets on the line is what the link times its frames by.
TEST(SerialCommOnPty, ParityAndStopBitsReachTheLineAndItsCharacterTime)
{
    struct Row {
        const char *name;
        Comm::Parity parity;
        int stopBits;
        bool odd; // PARODD: a pty clears PARENB whatever is asked, and keeps this
        bool twoStop;
        // One start bit, eight data bits, a parity bit if there is one, and the stop bits: 8O2
        // gives 1 + 8 + 1 + 2 = 12.
        int bitsPerChar;
    };
    const Row rows[] = {
        {"8N1", Comm::Parity::None, 1, false, false, 10},
        {"8E1", Comm::Parity::Even, 1, false, false, 11},
        {"8O2", Comm::Parity::Odd, 2, true, true, 12},
        {"8N2", Comm::Parity::None, 2, false, true, 11},
        {"8O1", Comm::Parity::Odd, 1, true, false, 11},
    };
    SimProcess sim;
    ASSERT_FALSE(sim.device().isEmpty());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SerialComm comm;
        comm.setCommName(sim.device());
        comm.setParity(r.parity);
        comm.setStopBits(r.stopBits);
        EXPECT_EQ(comm.bitsPerChar(), r.bitsPerChar);
        comm.startComm();
        // Line settings belong to the terminal, not to one descriptor, so this second open reads
        // back what comm has set.
        const int fd = ::open(sim.device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios line{};
        ASSERT_EQ(::tcgetattr(fd, &line), 0);
        ::close(fd);
        // Even parity and none look alike here, both with PARODD clear; bitsPerChar tells them
        // apart, 11 against 10.
        EXPECT_EQ((line.c_cflag & PARODD) != 0, r.odd);
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, r.twoStop);
        EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    }
}

// User plus system time of the whole process so far, in seconds, so callers take the difference of
// two calls. 1 s and 250000 microseconds count as 1.25.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
}

TEST(SerialCommOnPty, FarSideGoneLeavesNoBusyLoopAndReopenWorks)
{
    // Held by pointer so that the far side can be destroyed in mid-test while the link lives on.
    auto sim = std::make_unique<SimProcess>();
    ASSERT_FALSE(sim->device().isEmpty());
    PtyLink pty(sim->device());
    pty.comm.startComm();
    ASSERT_TRUE(pty.readAll());
    EXPECT_EQ(sim->stop(), 0);
    sim.reset();

    // Once the loss is noticed (as soon as a loaded machine lets it be),
    // measure the CPU while the window waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pty.lost.isEmpty(); }, 10000));
    const double before = cpuSeconds();
    QTest::qWait(500);
    // A loop spinning through the 500 ms wait would use close to 0.5 s, twice this bound.
    EXPECT_LT(cpuSeconds() - before, 0.25);
    // Closed, told once, with the system's reason.
    EXPECT_FALSE(pty.comm.isOpen());
    ASSERT_EQ(pty.lost.size(), 1);
    EXPECT_FALSE(pty.lost[0].isEmpty());
    const uint8_t byte = 1;
    EXPECT_FALSE(pty.comm.writeCommData(&byte, 1));

    pty.comm.stopComm();
    // A new process brings its own pty, so the name is set again; the link and its hooks are
    // reused as they are.
    SimProcess again;
    ASSERT_FALSE(again.device().isEmpty());
    pty.comm.setCommName(again.device());
    pty.comm.startComm();
    EXPECT_TRUE(pty.readAll());
}

// The settings the tool's port puts on the pty are the ones the drive reads.
TEST(DriveSim, TheToolReadsADriveSetToAnotherRateAndParity)
{
    struct Row {
        const char *baud;
        const char *parity;
        Comm::Parity toolParity;
    };
    const Row rows[] = {
        {"19200", "E", Comm::Parity::Even},
        {"56000", "O", Comm::Parity::Odd},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.baud) + r.parity);
        SimProcess sim({QStringLiteral("--drive-baud"), QLatin1String(r.baud), QStringLiteral("--drive-parity"),
                        QLatin1String(r.parity)});
        ASSERT_FALSE(sim.device().isEmpty());
        PtyLink pty(sim.device());
        // PtyLink has set 9600, so the drive's rate and parity must be put in before startComm;
        // otherwise the drive would not answer and readAll would time out.
        pty.comm.setBaudRate(QByteArray(r.baud).toInt());
        pty.comm.setParity(r.toolParity);
        pty.comm.startComm();
        ASSERT_TRUE(pty.readAll());
        EXPECT_EQ(pty.image[6], 300);
    }
}

TEST(DriveSim, LinkAppearsAndIsRemovedAndFaultsAreInjected)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("drive"));
    {
        // With every second reply spoilt, the read gets reply 1 and the write reply 2, so the
        // fault hits the write.
        SimProcess sim({QStringLiteral("--link"), link, QStringLiteral("--address"), QStringLiteral("7"),
                        QStringLiteral("--corrupt-crc-every"), QStringLiteral("2"), QStringLiteral("--baud"),
                        QStringLiteral("115200"), QStringLiteral("--byte-gap-ms"), QStringLiteral("1")});
        ASSERT_FALSE(sim.device().isEmpty());
        EXPECT_EQ(QFile::symLinkTarget(link), sim.device());
        PtyLink pty(link);
        // Replaces the address 1 that PtyLink sets, since this drive was started as 7.
        pty.link.setTerminalAddress(7);
        pty.comm.startComm();
        ASSERT_TRUE(pty.readAll()); // first reply good
        pty.link.ModbusSetSigReg(0x8001, 9); // second reply spoilt
        pty.expectAck();
        // Damaged: the write ends at its timeout, which knows why.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pty.notes.messages.isEmpty(); }, 5000));
        EXPECT_EQ(pty.link.failure().kind, DriveLink::Failure::Damaged);
        EXPECT_EQ(pty.notes.messages.size(), 1);
        EXPECT_EQ(pty.acks, 0);
        EXPECT_EQ(sim.stop(), 0);
    }
    EXPECT_FALSE(QFile::exists(link));
    // exists follows the link and is false for a dangling one too; the empty target shows that the
    // link itself is gone.
    EXPECT_TRUE(QFile::symLinkTarget(link).isEmpty());
}

} // namespace
