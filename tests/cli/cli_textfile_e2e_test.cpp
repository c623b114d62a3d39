// save, load, diff and convert with .bldc.json text files, end to end
// against the simulated drive.
#include "clirun.h"
#include "drivefiles.h"
#include "filebytes.h"
#include "simprocess.h"

#include <QDir>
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
    // Words the text cannot say: a mode no item names, a current above the
    // 10 A of variant 0.
    ASSERT_TRUE(writeParameterFile(f.path("mode7.esp"), {{16, 7}}));
    ASSERT_TRUE(writeParameterFile(f.path("15A-v0.esp"), {{0, 0x0000}, {2, 1500}}));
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
        {"a mode the text cannot say", {"convert", f.path("mode7.esp"), f.path("out.bldc.json")}, 4,
         "mode7.esp holds values a .bldc.json file cannot say, as a load refuses them: these values are outside "
         "what the drive accepts: InputSelect 7 (0 to 4). Nothing was written."},
        {"a current above its variant's ceiling", {"convert", f.path("15A-v0.esp"), f.path("out.bldc.json")}, 4,
         "these values are outside what the drive accepts: CurrentLimit 15.00 A (0 to 10.00 A). Nothing was written."},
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

// save and convert write a file whose name says its kind; any other name,
// such as drive.json, would get 64 bytes nobody expects under it. Reading
// takes any name as a .esp, as before.
TEST(CliTextFiles, WrittenFilesEndInEspOrBldcJson)
{
    TextFiles f;
    ASSERT_TRUE(writeParameterFile(f.path("start.bin"), {}));
    SimProcess sim({"--baud", "115200"});
    ASSERT_FALSE(sim.device().isEmpty());
    const QStringList port{"--port", sim.device(), "--baud", "115200"};
    struct Row {
        const char *name;
        QStringList args;
        const char *written; // the name refused
    } rows[] = {
        {"save as .json", QStringList{"save", f.path("drive.json")} + port, "drive.json"},
        {"save without a suffix", QStringList{"save", f.path("drive")} + port, "drive"},
        {"save as .esp.bak", QStringList{"save", f.path("drive.esp.bak")} + port, "drive.esp.bak"},
        {"save of several drives", QStringList{"save", f.path("d%a.json"), "--address", "1,5"} + port, "d%a.json"},
        {"convert to .json", {"convert", f.path("set.esp"), f.path("out.json")}, "out.json"},
        {"convert text to .bin", {"convert", f.path("set.bldc.json"), f.path("out.bin"), "--base", f.path("set.esp")},
         "out.bin"},
    };
    const QStringList before = QDir(f.dir.path()).entryList(QDir::Files);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const CliRun run = runCli(r.args);
        EXPECT_EQ(run.status, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("writes a parameter file whose name ends in .esp (64 bytes) or "
                                                    ".bldc.json (text); ")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("%1 ends in neither.").arg(QLatin1String(r.written))))
            << run.err.toStdString();
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), before);
    }

    // The suffix in capitals is the same kind; reading takes any name.
    const CliRun upper = runCli(QStringList{"save", f.path("DRIVE.ESP")} + port);
    EXPECT_EQ(upper.status, 0) << upper.err.toStdString();
    EXPECT_EQ(readAll(f.path("DRIVE.ESP")).size(), 64);
    const CliRun diff = runCli(QStringList{"diff", f.path("start.bin")} + port);
    EXPECT_EQ(diff.status, 0) << diff.err.toStdString();
}

} // namespace
