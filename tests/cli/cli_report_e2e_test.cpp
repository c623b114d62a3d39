// bldc-config-cli report: against the simulated drive on a pty, and of a
// parameter file alone, with no display.
#include "clirun.h"
#include "drivefiles.h"
#include "simprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tests compare messages and numbers letter for letter, so the tool's locale is fixed rather
// than taken from the machine.
const QMap<QString, QString> kCLocale{{"LC_ALL", "C"}};

// A file that cannot be opened reads as empty text, so the callers' checks for content fail
// instead of needing a check of their own.
QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Asks the pdfinfo program, which must be on the path. If it cannot start or takes over 30 seconds
// the result is empty, and the caller's comparison fails.
QString pdfPageSize(const QString &path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(30000))
        return {};
    for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // The label is 10 characters long, so mid(10) leaves the padding and the value, and
        // trimming gives for example "595 x 842 pts (A4)".
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).trimmed();
    }
    return {};
}

// A copy of the tool at bin/ of a folder, with the report program at
// libexec/bldc-config/ beside it as an install lays them out, or without.
struct ToolCopy {
    // Owns the whole tree and removes it at the end, so a ToolCopy must outlive the runs made from
    // it.
    QTemporaryDir dir;
    QString cli;

    explicit ToolCopy(bool withReportProgram)
    {
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString libexec = dir.filePath(QStringLiteral("libexec/bldc-config"));
        // Both folders are made in either case, so without the report program the one thing
        // lacking is the file itself.
        QDir().mkpath(bin);
        QDir().mkpath(libexec);
        cli = bin + QStringLiteral("/bldc-config-cli");
        // QFile::copy takes the permissions along, which the copy needs in order to run. The tests
        // check that cli is executable before using it.
        QFile::copy(QStringLiteral(BLDC_CLI_PATH), cli);
        if (withReportProgram)
            QFile::copy(QStringLiteral(BLDC_REPORT_PATH), libexec + QStringLiteral("/bldc-config-report"));
    }
    // Runs the copy instead of the built tool, so that paths worked out from the program's own
    // place lead into this tree.
    CliRun run(const QStringList &args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Taken out of the inherited environment so that a desktop session on the test machine
        // cannot lend the report a display or a platform choice.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // Has to come before start(), as a change of environment does not reach a process already
        // running.
        process.setProcessEnvironment(env);
        process.start(cli, args);
        return finishCli(process);
    }
};

} // namespace

TEST(CliReport, OfTheDriveAsReadInEveryForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString changed = dir.filePath(QStringLiteral("changed.esp"));
    // Two values that differ from the simulated drive's. They give the two marked rows counted in
    // the HTML and the two "yes" rows looked for in the Markdown.
    ASSERT_TRUE(writeParameterFile(changed, {{6, 400}, {15, 0x0202}}));
    SimProcess sim({"--baud", "115200"});
    ASSERT_FALSE(sim.device().isEmpty());
    // Shared by both runs, so that they reach the same drive at the rate the simulator was started
    // with.
    const QStringList port{"--port", sim.device(), "--baud", "115200"};

    // Markdown on standard output: the head, the settings in the window's
    // words, the lamps and the live values of the one read.
    const CliRun md = runCli(QStringList{"report", "--markdown"} + port, kCLocale);
    ASSERT_EQ(md.status, 0) << md.err.toStdString();
    // The underscore in the drive's name has to be escaped, or Markdown could take it as emphasis;
    // the doubled backslash here is one in the output.
    EXPECT_TRUE(md.out.startsWith(QLatin1String("# Drive settings: Vision\\_A\n\n- **Edition:** "))) << md.out.toStdString();
    for (const QString &line : {QStringLiteral("- **Port:** %1, 115200 baud, 8N1\n").arg(sim.device()),
                                QStringLiteral("- **Address:** 1\n"), QStringLiteral("| CurrentLimit | 10.00 | A |\n"),
                                QStringLiteral("| HallPhase | Deg\\_120 |  |\n"), QStringLiteral("| Over current | no |\n"),
                                QStringLiteral("| ADC offset | 2.50 V |\n")})
        EXPECT_TRUE(md.out.contains(line)) << line.toStdString();
    // With the report itself on standard output, a successful run must leave standard error empty.
    EXPECT_TRUE(md.err.isEmpty()) << md.err.toStdString();

    // The three forms at once, a file beside the drive, Letter pages.
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const QString html = dir.filePath(QStringLiteral("r.html"));
    const QString mdFile = dir.filePath(QStringLiteral("r.md"));
    // Here --markdown is followed by a path and writes a file; in the run above it had none and
    // the text went to standard output.
    const CliRun all = runCli(QStringList{"report", "--pdf", pdf, "--html", html, "--markdown", mdFile, "--page",
                                          "Letter", "--compare", changed}
                                  + port,
                              kCLocale);
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    // One line for each file in the order PDF, HTML, Markdown, and nothing else: the Markdown text
    // must not appear here as well.
    EXPECT_EQ(all.out, QStringLiteral("wrote %1\nwrote %2\nwrote %3\n").arg(pdf, html, mdFile));
    // Letter is 8.5 by 11 inches, which at 72 points to the inch is 612 by 792.
    EXPECT_EQ(pdfPageSize(pdf), QStringLiteral("612 x 792 pts (letter)"));
    EXPECT_EQ(fileText(html).count(QStringLiteral("<tr class=\"differs\">")), 2);
    const QString written = fileText(mdFile);
    // The columns are name, drive's value, unit, file's value and whether they differ. The unit is
    // blank in this row, hence the empty cell between 300 and 400.
    EXPECT_TRUE(written.contains(QLatin1String("| Vp | 300 |  | 400 | yes |\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QLatin1String("| HallPhase | Deg\\_120 |  | Deg\\_300 | yes |\n")));
}

TEST(CliReport, OfAFileWithoutADriveOrADisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("cabinet.esp"));
    // The stored number counts hundredths of an ampere: 1234 must show as 12.34 in the
    // CurrentLimit row below.
    ASSERT_TRUE(writeParameterFile(file, {{2, 1234}}));
    // A platform that needs a display is asked for, and none is there.
    const CliRun r = runCli({"report", "--file", file, "--pdf", dir.filePath(QStringLiteral("c.pdf"))},
                            {{"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C"}});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // No --page is given, so this also fixes A4 as the default.
    EXPECT_EQ(pdfPageSize(dir.filePath(QStringLiteral("c.pdf"))), QStringLiteral("595 x 842 pts (A4)"));
    // With no form named, the report comes as Markdown on standard output.
    const CliRun md = runCli({"report", "--file", file}, kCLocale);
    ASSERT_EQ(md.status, 0) << md.err.toStdString();
    EXPECT_TRUE(md.out.contains(QLatin1String("- **Parameter file:** cabinet.esp\n")));
    EXPECT_TRUE(md.out.contains(QLatin1String("| CurrentLimit | 12.34 | A |\n")));
    // Live values come from reading a drive, so a report of a file alone must not have that
    // section, not even an empty one.
    EXPECT_FALSE(md.out.contains(QLatin1String("## Live values")));
}

TEST(CliReport, RefusalsAndFailuresEndWithTheirStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("cabinet.esp"));
    ASSERT_TRUE(writeParameterFile(file, {}));
    // A folder bearing the name of a report file, so that one row finds its target taken by
    // something that cannot be written as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    // The args are added after "report --file cabinet.esp", and err is a piece of the message, not
    // the whole of it.
    struct Row {
        const char *name;
        QStringList args;
        int status;
        const char *err;
    };
    // Status 4 goes with files that cannot be read or written, status 2 with a command line that
    // is refused.
    const Row rows[] = {
        {"a folder that is not there", {"--pdf", "/nonexistent/folder/r.pdf"}, 4,
         "Cannot write the report /nonexistent/folder/r.pdf: "},
        {"a folder where the file would be", {"--html", dir.filePath("folder.pdf")}, 4, "Cannot write the report "},
        {"a page size it does not know", {"--page", "A5"}, 2, "--page takes A4 or Letter, not 'A5'."},
        {"a missing file to compare", {"--compare", dir.filePath("none.esp")}, 4, "none.esp"},
        {"JSON is for scripts, not for a document", {"--json"}, 2, "report does not take --json."},
    };
    // The checks in the loop are EXPECTs, so one failing row does not hide those after it; the
    // trace names the row.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun r = runCli(QStringList{"report", "--file", file} + row.args, kCLocale);
        EXPECT_EQ(r.status, row.status);
        EXPECT_TRUE(r.err.contains(QLatin1String(row.err))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent/folder/r.pdf")));
    // Nothing half written beside the targets.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a temporary file with a leading dot would be found. The
    // folder made above is not, as the filter takes files alone.
    EXPECT_EQ(files, QStringList{QStringLiteral("cabinet.esp")});
}

// The report program reads the bus's settings from the tool's isp.ini, not
// from one beside itself.
TEST(CliReport, TheReportProgramUsesTheToolsSettings)
{
    // The report program sits in libexec/bldc-config and the tool in bin, so the two have
    // different folders and the place of isp.ini matters.
    const ToolCopy tool(true);
    ASSERT_TRUE(QFileInfo(tool.cli).isExecutable());
    SimProcess sim({"--baud", "115200"});
    ASSERT_FALSE(sim.device().isEmpty());
    // The window's typed port, 115200 baud (entry 8), address 1.
    QFile ini(QFileInfo(tool.cli).absolutePath() + QStringLiteral("/isp.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The section names are written as raw bytes, so they do not depend on this source file's
    // encoding or on the locale.
    ini.write("[\xE9\x80\x9A\xE4\xBF\xA1\xE5\x8F\x82\xE6\x95\xB0]\ncomnuber=-1\nbps=8\nrecentports=");
    ini.write(sim.device().toUtf8());
    ini.write("\n[\xE7\xBB\x88\xE7\xAB\xAF\xE5\x9C\xB0\xE5\x9D\x80]\nrtuno=1\n");
    // Closing flushes the buffered text to disk; the tool started next could otherwise find the
    // file empty or cut short.
    ini.close();
    // No --port, --baud or --address is given, so the port and rate checked below have to come
    // from isp.ini.
    const CliRun r = tool.run({"report"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("- **Port:** %1, 115200 baud, 8N1\n").arg(sim.device())))
        << r.out.toStdString();
}

// Without its program the tool says what is missing and fails; its help
// and every other command need no such program.
TEST(CliReport, WithoutTheReportProgramSaysWhatIsMissing)
{
    const ToolCopy tool(false);
    ASSERT_TRUE(QFileInfo(tool.cli).isExecutable());
    const QString file = tool.dir.filePath(QStringLiteral("cabinet.esp"));
    ASSERT_TRUE(writeParameterFile(file, {}));
    // The file is valid and no drive is needed, so the missing program is the one reason left for
    // status 4.
    const CliRun r = tool.run({"report", "--file", file});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The message must give the full path that was tried, which tells the user where the program
    // is expected.
    const QString missing = tool.dir.filePath(QStringLiteral("libexec/bldc-config/bldc-config-report"));
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("bldc-config-cli: Cannot run the report program %1: No such file or "
                                                "directory.").arg(missing)))
        << r.err.toStdString();

    const CliRun help = tool.run({"report", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QLatin1String("usage: bldc-config-cli report"))) << help.out.toStdString();
    // Status 2 rather than 4 shows that the options are checked before the report program is
    // needed.
    const CliRun refused = tool.run({"report", "--page", "A5"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("--page takes A4 or Letter, not 'A5'."))) << refused.err.toStdString();
}
