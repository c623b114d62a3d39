// The speed step test from the command line against the simulated drive:
// nothing moves without --yes, and every way it ends writes back what it found.
#include "clirun.h"
#include "drivefiles.h"
#include "simprocess.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

enum Word { Vp = 6, Vi = 7, WarningStates = 12, InternalSpeed = 14, InputSelect = 16, RiseTime = 18, DecTime = 19 };

const QMap<QString, QString> kFrameLog{{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("bldc.frames.debug=true")}};
// A write request on the frame log, and the one of the target speed, 1500 RPM (2500, 0x09C4).
const QRegularExpression kAnyWrite(QStringLiteral("tx \"[0-9A-F]{2} 06 "));
const QRegularExpression kTargetWrite(QStringLiteral("tx \"01 06 80 0E 09 C4 "));

struct StepDrive {
    QTemporaryDir dir;
    QString dump = dir.filePath(QStringLiteral("drive.dump"));
    SimProcess sim{{"--baud", "115200", "--dump", dump}};

    QStringList args(const QStringList &more) const
    {
        return QStringList{"step", "--port", sim.device(), "--baud", "115200", "--address", "1", "--start", "500",
                           "--target", "1500"}
            + more;
    }
    ino_t dumpInode() const
    {
        struct stat st {};
        return ::stat(dump.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST(CliStep, WithoutYesItPrintsThePlanAndWritesNothing)
{
    StepDrive d;
    ASSERT_FALSE(d.sim.device().isEmpty());
    const ino_t before = d.dumpInode();
    ASSERT_NE(before, 0u);
    const CliRun r = runCli(d.args({"--vp", "500", "--vi", "80"}), kFrameLog);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    for (const char *line : {"0x800E InternalSpeed: 500 RPM, 1500 RPM, 500 RPM; restored to 1000 RPM",
                             "0x8006 Vp: 500 for the second run; restored to 300", "give --yes to run it"})
        EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << "\n" << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(kAnyWrite)) << r.err.toStdString();
    // The drive's ramps are named, and stay unless --no-ramps.
    EXPECT_TRUE(r.out.contains(QLatin1String("RiseTime 1 s and DecTime 1 s"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1String("0x8012"))) << r.out.toStdString();
    const CliRun noRamps = runCli(d.args({"--no-ramps"}), kFrameLog);
    EXPECT_EQ(noRamps.status, 0) << noRamps.err.toStdString();
    for (const char *line : {"0x8012 RiseTime: 0 s from when the motor turns at the start speed; restored to 1 s",
                             "0x8013 DecTime: 0 s from when the motor turns at the start speed; restored to 1 s"})
        EXPECT_TRUE(noRamps.out.contains(QLatin1String(line))) << line << "\n" << noRamps.out.toStdString();
    EXPECT_FALSE(noRamps.err.contains(kAnyWrite)) << noRamps.err.toStdString();
    // The simulator replaces its dump after every write it carries out.
    EXPECT_EQ(d.dumpInode(), before);

    // Refused before any write: above the limit, and a speed that would wrap.
    for (const char *target : {"4001", "39322"}) {
        const CliRun refused = runCli(d.args({"--yes"}).replaceInStrings(QStringLiteral("1500"), QLatin1String(target)),
                                      kFrameLog);
        EXPECT_EQ(refused.status, 1) << target;
        EXPECT_TRUE(refused.err.contains(QLatin1String("above the drive's VelocityLimit"))) << refused.err.toStdString();
        EXPECT_FALSE(refused.err.contains(kAnyWrite)) << target;
    }
    EXPECT_EQ(d.dumpInode(), before);
}

TEST(CliStep, WithYesItStepsBothGainSetsAndRestoresTheDrive)
{
    StepDrive d;
    const CliRun r = runCli(d.args({"--hold", "400", "--vp", "500", "--vi", "80", "--yes", "--json"}));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // One JSON line with both runs and both edges measured.
    EXPECT_TRUE(r.out.contains(QLatin1String("\"ok\": true"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QLatin1String("\"t90Ms\": ")), 4) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("\"vp\": 500, \"vi\": 80"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("\"restored\": true")));
    // The drive's ramps of 250 ms stay: the figures count from their ends,
    // and the 10 % the speed passed on the way has its reason beside a null.
    EXPECT_EQ(r.out.count(QLatin1String("\"rampMs\": 250.0")), 4) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("\"t10Ms\": null"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("\"t10Reason\": \"reached during the ramp\"")))
        << r.out.toStdString();
    d.sim.stop();
    const Dump dump = Dump::read(d.dump);
    for (int k : {Vp, Vi, WarningStates, InternalSpeed, InputSelect})
        EXPECT_EQ(dump.word(1, k), kStart[k]) << k;
    EXPECT_EQ(dump.eepromStores.value(1), 0);
}

// A signal, or a reader that goes away, while the motor holds the target.
TEST(CliStep, ASignalOrAClosedOutputEndsItWithTheDriveRestoredAndDisabled)
{
    struct Row {
        const char *name;
        int signal; // 0: the output is closed instead
        int status;
        const char *told;
        bool noRamps = false;
    };
    for (const Row &row : {Row{"Ctrl+C", SIGINT, 130, "Stopped by signal 2"},
                           Row{"SIGTERM", SIGTERM, 130, "Stopped by signal 15"},
                           Row{"SIGHUP", SIGHUP, 130, "Stopped by signal 1"},
                           Row{"output closed", 0, 130, "the output was closed"},
                           Row{"Ctrl+C with the ramps removed", SIGINT, 130, "Stopped by signal 2", true}}) {
        SCOPED_TRACE(row.name);
        StepDrive d;
        QProcess cli;
        cli.setReadChannel(QProcess::StandardError);
        // Standard output read by a process of its own, so that it can go away.
        QProcess reader;
        if (!row.signal) {
            cli.setStandardOutputProcess(&reader);
            reader.setStandardOutputFile(QProcess::nullDevice());
            reader.start(QStringLiteral("cat"), {});
        }
        startCli(cli, d.args(row.noRamps ? QStringList{"--hold", "30000", "--no-ramps", "--yes"}
                                         : QStringList{"--hold", "30000", "--yes"}),
                 kFrameLog);
        QString err;
        while (!err.contains(kTargetWrite) && cli.waitForReadyRead(10000))
            err += QString::fromUtf8(cli.readAllStandardError());
        ASSERT_TRUE(err.contains(kTargetWrite)) << err.toStdString();
        if (row.signal)
            ::kill(pid_t(cli.processId()), row.signal);
        else
            ::kill(pid_t(reader.processId()), SIGKILL);
        reader.waitForFinished(5000);
        CliRun r = finishCli(cli);
        r.err.prepend(err);
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(row.told))) << r.err.toStdString();
        d.sim.stop();
        const Dump dump = Dump::read(d.dump);
        EXPECT_EQ(dump.word(1, InternalSpeed), kStart[InternalSpeed]);
        EXPECT_EQ(dump.word(1, InputSelect), kStart[InputSelect]);
        EXPECT_EQ(dump.word(1, WarningStates), 64); // soft-disabled: it ended early
        EXPECT_EQ(dump.word(1, RiseTime), kStart[RiseTime]);
        EXPECT_EQ(dump.word(1, DecTime), kStart[DecTime]);
        if (row.noRamps) {
            // Zeroed before the target, and back before the start speed, 500 RPM (833, 0x0341).
            const qsizetype zeroed = r.err.indexOf(QLatin1String("tx \"01 06 80 12 00 00 "));
            const qsizetype target = r.err.indexOf(kTargetWrite);
            const qsizetype riseBack = r.err.indexOf(QLatin1String("tx \"01 06 80 12 00 0A "));
            const qsizetype decBack = r.err.indexOf(QLatin1String("tx \"01 06 80 13 00 0A "));
            const qsizetype startBack = r.err.lastIndexOf(QLatin1String("tx \"01 06 80 0E 03 41 "));
            EXPECT_TRUE(zeroed >= 0 && zeroed < target) << r.err.toStdString();
            EXPECT_TRUE(riseBack > target && riseBack < decBack && decBack < startBack) << r.err.toStdString();
        }
    }
}

} // namespace
