// save, load, diff and convert with .bldc.json text files, end to end
// against the simulated drive.
#include "clirun.h"
#include "drivefiles.h"
#include "filebytes.h"
#include "simprocess.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A folder with the drive's start values as set.esp and, made from it by
// convert, as set.bldc.json, and variants of that text.
struct TextFiles {
    QTemporaryDir dir;
    QByteArray text;

    TextFiles()
    {
        // A bit of SignalPolarity no setting names, which a text file does
        // not hold, and a measured word.
        EXPECT_TRUE(writeParameterFile(path("set.esp"), {{30, 0x4001}, {28, 1234}}));
        const CliRun r = runCli({"convert", path("set.esp"), path("set.bldc.json")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        text = readAll(path("set.bldc.json"));
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // The text with one value replaced, written as name.
    void variant(const char *name, const char *from, const char *to) const
    {
        ASSERT_TRUE(text.contains(from)) << from;
        writeAll(path(name), QString::fromUtf8(text).replace(QLatin1String(from), QLatin1String(to)).toUtf8());
    }
};

TEST(CliTextFiles, ConvertRoundTripNeedsNoDriveAndGivesTheSameBytes)
{
    TextFiles f;
    EXPECT_TRUE(f.text.contains("\"CurrentLimit\": \"10.00 A\",\n    \"OverCurTime\": \"100 ms\""));
    EXPECT_TRUE(f.text.contains("\"MaxInputSpeed\": \"3000 RPM\""));
    const CliRun back = runCli({"convert", f.path("set.bldc.json"), f.path("back.esp"), "--base", f.path("set.esp")});
    EXPECT_EQ(back.status, 0) << back.err.toStdString();
    EXPECT_EQ(readAll(f.path("back.esp")), readAll(f.path("set.esp")));
    EXPECT_TRUE(back.err.contains(QLatin1String("convert: DriveVariant (low byte), AdcOffset, SupplyVoltage")))
        << back.err.toStdString();
    EXPECT_TRUE(back.err.contains(QLatin1String("SignalPolarity (bits no setting names) from ")))
        << back.err.toStdString();

    // Over a base of other words, the settings are still the text's.
    ASSERT_TRUE(writeParameterFile(f.path("other.esp"), {{6, 999}, {30, 0}, {28, 7}}));
    const CliRun over = runCli({"convert", f.path("set.bldc.json"), f.path("over.esp"), "--base", f.path("other.esp")});
    EXPECT_EQ(over.status, 0) << over.err.toStdString();
    const QByteArray bytes = readAll(f.path("over.esp"));
    ASSERT_EQ(bytes.size(), 64);
    EXPECT_EQ(uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8, 300); // Vp, the text's
    EXPECT_EQ(uint8_t(bytes[56]) | uint8_t(bytes[57]) << 8, 7);   // SvInputVoltage, the base's
    EXPECT_EQ(uint8_t(bytes[60]) | uint8_t(bytes[61]) << 8, 1);   // SignalPolarity: the text's bit only
}

TEST(CliTextFiles, ConvertRefusesWhatItCannotDoAndWritesNothing)
{
    TextFiles f;
    f.variant("bad.bldc.json", "\"Vi\": \"50\"", "\"Vi\": \"50 ms\"");
    struct Row {
        const char *name;
        QStringList args;
        int status;
        const char *err;
    } rows[] = {
        {"text without a base", {"convert", f.path("set.bldc.json"), f.path("out.esp")}, 2,
         "Give --base FILE.esp to take them from a .esp, or --port and --address to read them from a drive."},
        {"two of a kind", {"convert", f.path("set.esp"), f.path("out.esp")}, 2, "give one of each"},
        {"a base for a .esp", {"convert", f.path("set.esp"), f.path("out.bldc.json"), "--base", f.path("set.esp")},
         2, "takes neither --base nor --port"},
        {"a text base", {"convert", f.path("set.bldc.json"), f.path("out.esp"), "--base", f.path("set.bldc.json")},
         4, "--base takes a .esp file"},
        {"a text refused", {"convert", f.path("bad.bldc.json"), f.path("out.esp"), "--base", f.path("set.esp")}, 4,
         "bad.bldc.json: line 13: Vi 50 ms: Vi has no unit"},
        {"--json", {"convert", f.path("set.esp"), f.path("out.bldc.json"), "--json"}, 2,
         "convert does not take --json"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const CliRun run = runCli(r.args);
        EXPECT_EQ(run.status, r.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(r.err))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(f.path("out.esp")));
        EXPECT_FALSE(QFile::exists(f.path("out.bldc.json")));
    }
}

TEST(CliTextFiles, SaveLoadDiffAndConvertAgainstTheDrive)
{
    TextFiles f;
    f.variant("vp400.bldc.json", "\"Vp\": \"300\"", "\"Vp\": \"400\"");
    f.variant("97A.bldc.json", "\"CurrentLimit\": \"10.00 A\"", "\"CurrentLimit\": \"97.11 A\"");
    f.variant("15A.bldc.json", "\"CurrentLimit\": \"10.00 A\"", "\"CurrentLimit\": \"15.00 A\"");
    struct Row {
        const char *name;
        QStringList args; // the port and baud rate are added
        QStringList sim;  // options of the simulated drive beyond the dump
        int status;
        const char *out;
        const char *err;
        std::function<void(const Dump &)> after;
    } rows[] = {
        {"save as text", {"save", f.path("saved.bldc.json")}, {}, 0, "saved", "",
         [&](const Dump &) {
             const QByteArray saved = readAll(f.path("saved.bldc.json"));
             EXPECT_TRUE(saved.contains("\"Vp\": \"300\",\n")) << saved.toStdString();
             EXPECT_TRUE(saved.contains("\"HallPhase\": \"Deg_120\",\n")) << saved.toStdString();
         }},
        {"diff", {"diff", f.path("vp400.bldc.json")}, {}, 1, "Vp: file 400, drive 300\n", "", {}},
        {"load and verify", {"load", f.path("vp400.bldc.json"), "--verify"}, {}, 0, "verified", "",
         [](const Dump &d) {
             EXPECT_EQ(d.word(1, 6), 400);
             EXPECT_EQ(d.word(1, 28), kStart[28]); // the drive's own, not the .esp's 1234
         }},
        {"a refused text sends nothing", {"load", f.path("97A.bldc.json")}, {}, 4, "",
         "97A.bldc.json: line 10: CurrentLimit 97.11 A is outside 0 to 20.00 A (Max portect current 20A)",
         [](const Dump &d) {
             EXPECT_EQ(d.word(1, 2), kStart[2]);
             EXPECT_EQ(d.word(1, 6), kStart[6]);
         }},
        {"convert over a drive read", {"convert", f.path("vp400.bldc.json"), f.path("drive.esp")}, {}, 0, "converted",
         "from the drive at address 1 on ",
         [&](const Dump &d) {
             const QByteArray bytes = readAll(f.path("drive.esp"));
             ASSERT_EQ(bytes.size(), 64);
             EXPECT_EQ(uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8, 400);
             EXPECT_EQ(d.word(1, 6), kStart[6]); // read, not written
         }},
        {"convert judges by the drive's variant", {"convert", f.path("15A.bldc.json"), f.path("no.esp")},
         {"--variant", "0"}, 4, "", "15A.bldc.json: line 10: CurrentLimit 15.00 A is outside 0 to 10.00 A (Max portect current 10A)",
         [&](const Dump &) { EXPECT_FALSE(QFile::exists(f.path("no.esp"))); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString dump = f.path("drive.dump");
        SimProcess sim(QStringList{"--baud", "115200", "--dump", dump} + r.sim);
        ASSERT_FALSE(sim.device().isEmpty());
        const CliRun run = runCli(r.args + QStringList{"--port", sim.device(), "--baud", "115200"});
        EXPECT_EQ(run.status, r.status) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QLatin1String(r.out))) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(r.err))) << run.err.toStdString();
        sim.stop();
        if (r.after)
            r.after(Dump::read(dump));
    }
}

} // namespace
