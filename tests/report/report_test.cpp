// The settings report: its model from the register words, and its three forms.
#include "apperror.h"
#include "drivemodel.h"
#include "parameterimage.h"
#include "report.h"
#include "reportfiles.h"
#include "reporthtml.h"
#include "reportmarkdown.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Fixes the decimal point, so the current limit reads 10.00 whatever locale the machine runs
// under.
const QLocale kC = QLocale::c();

// The file and compareFile fields stay unset, which makes the source describe a connected drive
// with nothing to compare; a test sets one of them to get the other kinds of report.
ReportSource driveSource()
{
    ReportSource s;
    s.tool = QStringLiteral("bldc-config-cli 1.2.3");
    s.made = QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC);
    s.port = QStringLiteral("/dev/ttyUSB0");
    s.baud = 19200;
    s.parity = Comm::Parity::Even;
    s.address = 3;
    return s;
}

// Returns a reference into r.settings, so the report must outlive it. An unknown name throws
// instead of returning end(), which also lets a test prove that a name is not among the settings.
const ReportSetting &setting(const Report &r, const char *name)
{
    const auto it = std::find_if(r.settings.begin(), r.settings.end(),
                                 [&](const ReportSetting &s) { return s.name == QLatin1String(name); });
    if (it == r.settings.end())
        throw std::runtime_error(name);
    return *it;
}

// The first fact with the label wins. A missing label gives "(none)" rather than an error, so a
// test can assert that a line is absent with the same call that checks its text.
QString fact(const std::vector<ReportFact> &facts, const char *label)
{
    for (const ReportFact &f : facts) {
        if (f.label == QLatin1String(label))
            return f.value;
    }
    return QStringLiteral("(none)");
}

TEST(ReportModel, SettingsAsTheWindowShowsThemWarningsAndLiveValues)
{
    RegisterBlock words = DriveModel().registers();
    // Bits 3 and 6 are set, so exactly two of the seven warnings must read "yes" below.
    words[WarningStates] = 0x0048; // over current and soft disable
    // The speed comes out as 0.6 RPM per count: 2000 * 0.6 = 1200.
    words[VelFeed] = 2000;         // 1200 RPM
    words[DriveVariant] = 0x0400;  // a Vision_B edition
    // A locale with a decimal comma shows that values follow the locale passed in ("10,00"), while
    // the date in the head keeps its year-month-day form.
    const QLocale german(QLocale::German, QLocale::Germany);
    // With nullopt there is no second set of words, so no setting may be marked as differing and
    // the head has no "Compared with" line.
    const Report r = makeReport(driveSource(), words, std::nullopt, german);

    EXPECT_EQ(r.title, QStringLiteral("Drive settings: Vision_B"));
    // Port, baud rate and parity are joined into one fact; even parity turns into the E of 8E1.
    EXPECT_EQ(fact(r.head, "Port"), QStringLiteral("/dev/ttyUSB0, 19200 baud, 8E1"));
    EXPECT_EQ(fact(r.head, "Address"), QStringLiteral("3"));
    EXPECT_EQ(fact(r.head, "Date"), QStringLiteral("2026-03-04 05:06 UTC"));
    EXPECT_EQ(fact(r.head, "Tool"), QStringLiteral("bldc-config-cli 1.2.3"));
    EXPECT_TRUE(fact(r.head, "Edition").endsWith(QLatin1String("--Vision_B")));
    EXPECT_EQ(fact(r.head, "Compared with"), QStringLiteral("(none)"));

    struct Row {
        const char *name;
        const char *value;
        const char *unit;
    };
    // The rows cover the kinds of value a setting can show: scaled numbers with a unit, names
    // chosen by a code, and texts whose unit stays empty because it is part of the value or there
    // is none.
    const Row rows[] = {
        {"CurrentLimit", "10,00", "A"}, {"OverCurTime", "100", "ms"},          {"RiseTime", "1", "s"},
        {"HallPhase", "Deg_120", ""},   {"PolePairs", "2 pair", ""},           {"InputSelect", "Internal setting", ""},
        {"EnPolarity", "Active high", ""}, {"StopVel", "50", "RPM"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ReportSetting &s = setting(r, row.name);
        EXPECT_EQ(s.value, QLatin1String(row.value));
        EXPECT_EQ(s.unit, QLatin1String(row.unit));
        EXPECT_FALSE(s.differs);
    }
    // The size is checked as well as the rows above, so a setting that is added or dropped is
    // noticed even if no row names it.
    EXPECT_EQ(r.settings.size(), 26u);
    EXPECT_THROW(setting(r, "CurFeedback"), std::runtime_error); // measured: a live value

    // An ASSERT, so a wrong count ends the test before the labels are collected.
    ASSERT_EQ(r.warnings.size(), 7u);
    // Collects the labels in report order; the comparison below therefore checks the order of the
    // warnings as well as which are set.
    QStringList set;
    for (const ReportFact &w : r.warnings) {
        if (w.value == QLatin1String("yes"))
            set << w.label;
    }
    EXPECT_EQ(set, (QStringList{"Over current", "Soft Disable"}));
    EXPECT_EQ(fact(r.live, "Vel Feed"), QStringLiteral("1200 RPM"));
    EXPECT_EQ(fact(r.live, "Supply voltage"), QStringLiteral("24 V"));
    EXPECT_TRUE(r.note.isEmpty());
}

TEST(ReportModel, AComparedFileStandsBesideTheSettingsAndTheDifferencesAreMarked)
{
    const RegisterBlock words = DriveModel().registers();
    // The file starts as a copy of the drive's words, so the two edits below are the sole source
    // of differences.
    RegisterBlock file = words;
    // The word counts hundredths of an ampere: 1500 shows as 15.00 against the drive's 10.00.
    file[CurrentLimit] = 1500;
    // One word carries two settings. Changing half of it must mark HallPhase and leave PolePairs
    // alone, so the comparison has to be made per setting and not per word.
    file[HallPhasePolePair] = 0x0202; // the next Hall phase, the same pole pairs
    ReportSource source = driveSource();
    // The folder is there to be stripped: the report shows the bare file name.
    source.compareFile = QStringLiteral("/somewhere/cabinet 3.esp");
    const Report r = makeReport(source, words, file, kC);

    EXPECT_EQ(r.comparedName, QStringLiteral("cabinet 3.esp"));
    EXPECT_EQ(fact(r.head, "Compared with"), QStringLiteral("cabinet 3.esp"));
    // CurrentLimit and HallPhase, one from each edited word.
    EXPECT_EQ(r.differing(), 2);
    const ReportSetting &limit = setting(r, "CurrentLimit");
    EXPECT_EQ(limit.value, QStringLiteral("10.00"));
    EXPECT_EQ(limit.compared, QStringLiteral("15.00"));
    EXPECT_TRUE(limit.differs);
    EXPECT_EQ(setting(r, "HallPhase").compared, QStringLiteral("Deg_300"));
    EXPECT_TRUE(setting(r, "HallPhase").differs);
    EXPECT_FALSE(setting(r, "PolePairs").differs);

    // In both text forms the mark stands on those two rows only.
    const QString markdown = reportMarkdown(r);
    EXPECT_TRUE(markdown.contains(QStringLiteral("| CurrentLimit | 10.00 | A | 15.00 | yes |\n")));
    // A row that does not differ still shows the compared value, but its last cell stays empty.
    EXPECT_TRUE(markdown.contains(QStringLiteral("| PolePairs | 2 pair |  | 2 pair |  |\n")));
    // The pattern runs to the end of the line, so a "yes" counts only in the last column of a row.
    EXPECT_EQ(markdown.count(QStringLiteral(" | yes |\n")), 2);
    const QString html = reportHtml(r);
    EXPECT_EQ(html.count(QStringLiteral("<tr class=\"differs\">")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("<tr class=\"differs\"><td>CurrentLimit</td>")));
}

TEST(ReportModel, OfAFileHasNoDriveHeadWarningsOrLiveValues)
{
    ReportSource source = driveSource();
    // Naming a file turns this into a report of that file. The port, baud rate and address from
    // driveSource() are still filled in, and the test checks that the port does not reach the
    // head.
    source.file = QStringLiteral("/tmp/line 2.esp");
    const Report r = makeReport(source, DriveModel().registers(), std::nullopt, kC);
    EXPECT_EQ(fact(r.head, "Parameter file"), QStringLiteral("line 2.esp"));
    EXPECT_EQ(fact(r.head, "Port"), QStringLiteral("(none)"));
    // Register words saved in a file say nothing of a drive's present state, so both lists must be
    // empty even though the words passed in would supply values for them.
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_TRUE(r.live.empty());
    // A drive report has an empty note; a file report must carry one.
    EXPECT_FALSE(r.note.isEmpty());
    EXPECT_EQ(r.settings.size(), 26u);
}

// A small report by hand, with the characters Markdown and HTML give a meaning.
Report smallReport()
{
    // Filled in without makeReport(), so the tests of the written forms depend on the writers
    // alone and can compare exact text.
    Report r;
    r.title = QStringLiteral("Drive settings: A|B");
    // The file name mixes characters special to HTML (< > &) with ones special to Markdown (* |),
    // and it appears in several places of the output, each of which must escape it.
    r.head = {{QStringLiteral("Tool"), QStringLiteral("t 1.0")}, {QStringLiteral("Compared with"), QStringLiteral("a<b>&c*|d.esp")}};
    r.comparedName = QStringLiteral("a<b>&c*|d.esp");
    // The fields are name, value, unit, compared value and the differs flag. One row differs and
    // one does not, which gives the sentence "1 of 2 settings differ"; the first has no unit, to
    // show an empty cell.
    r.settings = {{QStringLiteral("Vp"), QStringLiteral("300"), QString(), QStringLiteral("400"), true},
                  {QStringLiteral("RiseTime"), QStringLiteral("1.5"), QStringLiteral("s"), QStringLiteral("1.5"), false}};
    r.warnings = {{QStringLiteral("Short"), QStringLiteral("no")}};
    r.live = {{QStringLiteral("Vel Feed"), QStringLiteral("0 RPM")}};
    // The line break must become a space in Markdown, and the underscores and backquotes must not
    // turn into emphasis or code.
    r.note = QStringLiteral("_note_ with `code`\nand a second line");
    return r;
}

TEST(ReportForms, MarkdownIsExactAndEscaped)
{
    // Compares the whole text, so blank lines and table rules count too. An unescaped | in the
    // file name would split the heading cell and shift the columns after it.
    EXPECT_EQ(reportMarkdown(smallReport()),
              QStringLiteral("# Drive settings: A\\|B\n"
                             "\n"
                             "- **Tool:** t 1.0\n"
                             "- **Compared with:** a\\<b\\>\\&c\\*\\|d.esp\n"
                             "\n"
                             "## Settings\n"
                             "\n"
                             "1 of 2 settings differ from a\\<b\\>\\&c\\*\\|d.esp.\n"
                             "\n"
                             "| Setting | Value | Unit | a\\<b\\>\\&c\\*\\|d.esp | Differs |\n"
                             "|---|---|---|---|---|\n"
                             "| Vp | 300 |  | 400 | yes |\n"
                             "| RiseTime | 1.5 | s | 1.5 |  |\n"
                             "\n"
                             "\\_note\\_ with \\`code\\` and a second line\n"
                             "\n"
                             "## Warnings\n"
                             "\n"
                             "| Warning | Set |\n"
                             "|---|---|\n"
                             "| Short | no |\n"
                             "\n"
                             "## Live values\n"
                             "\n"
                             "| Value | Reading |\n"
                             "|---|---|\n"
                             "| Vel Feed | 0 RPM |\n"));
}

TEST(ReportForms, HtmlIsOneWellFormedPageWithEveryTextEscaped)
{
    const QString html = reportHtml(smallReport());
    EXPECT_TRUE(html.startsWith(QLatin1String("<!DOCTYPE html>\n<html lang=\"en\">")));
    EXPECT_TRUE(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
    // Self-contained: nothing fetched, nothing run.
    for (const char *outside : {"<script", "<link", "src=", "href=", "url("})
        EXPECT_FALSE(html.contains(QLatin1String(outside))) << outside;
    // The * and | stay as they are, since HTML gives them no meaning; < > and & become entities.
    EXPECT_EQ(html.count(QStringLiteral("a&lt;b&gt;&amp;c*|d.esp")), 3); // head, sentence, column
    EXPECT_FALSE(html.contains(QLatin1String("a<b>")));
    // One table head each for the settings, the warnings and the live values.
    EXPECT_EQ(html.count(QStringLiteral("<thead>")), 3);

    // Well formed once the doctype and the one void element are read as XML.
    QString xml = html;
    // HTML lets meta stand without an end tag, but an XML reader would report the missing end as
    // an error, so the tag is closed here before parsing.
    xml.remove(QStringLiteral("<!DOCTYPE html>\n")).replace(QStringLiteral("<meta charset=\"utf-8\">"),
                                                              QStringLiteral("<meta charset=\"utf-8\"/>"));
    QXmlStreamReader reader(xml);
    QStringList cells;
    // atEnd() also turns true after a parse error, so the loop ends on a broken page and
    // hasError() below tells the two cases apart.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("th"))
            cells << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The reader has turned the entities back into characters, so a heading cell must equal the
    // original name; escaping twice would fail here.
    EXPECT_TRUE(cells.contains(QStringLiteral("a<b>&c*|d.esp")));
}

// pdfinfo's answer for a file: "Pages" and "Page size".
QMap<QString, QString> pdfInfo(const QByteArray &pdf)
{
    // Removed with its contents on return, whichever way the function leaves.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    // Closing flushes the buffered bytes to disk; without it pdfinfo could read a file cut short.
    f.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    // This also covers a pdfinfo that is not installed, since waiting then fails. Every failure
    // gives an empty map, which the caller asserts against.
    if (!info.waitForFinished(30000) || info.exitCode() != 0)
        return {};
    QMap<QString, QString> fields;
    for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Splits at the first colon, because a value such as a time of day can hold more of them.
        // Lines without a colon give -1 and are skipped.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            fields[line.left(colon)] = line.mid(colon + 1).trimmed();
    }
    return fields;
}

TEST(ReportForms, PdfHasThePageSizeAskedForAndItsPages)
{
    RegisterBlock file = DriveModel().registers();
    // One changed word, so that the printed table has a comparison with a difference in it.
    file[Vp] = 400;
    ReportSource source = driveSource();
    source.compareFile = QStringLiteral("cabinet.esp");
    const Report r = makeReport(source, DriveModel().registers(), file, kC);
    struct Row {
        ReportPage page;
        const char *size;
    };
    // The sizes are in points of 1/72 inch: Letter is 8.5 x 11 inches, so 612 x 792, and A4 is 210
    // x 297 mm, which rounds to 595 x 842.
    const Row rows[] = {{ReportPage::A4, "595 x 842 pts (A4)"}, {ReportPage::Letter, "612 x 792 pts (letter)"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size);
        const QByteArray pdf = reportBytes(r, ReportFormat::Pdf, row.page);
        ASSERT_TRUE(pdf.startsWith("%PDF-"));
        const QMap<QString, QString> info = pdfInfo(pdf);
        ASSERT_FALSE(info.isEmpty()) << "pdfinfo (poppler-utils) did not read it";
        EXPECT_EQ(info.value(QStringLiteral("Page size")), QLatin1String(row.size));
        // The page count is tied to the length and layout of the report; more settings or a larger
        // font may change it.
        EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("2"));
        EXPECT_EQ(info.value(QStringLiteral("Title")), r.title);
    }
}

TEST(ReportForms, FormBySuffixAndPageByName)
{
    // The upper-case entry shows that case is ignored, and a.txt that an unknown suffix falls back
    // to PDF.
    const std::pair<const char *, ReportFormat> suffixes[] = {
        {"a.md", ReportFormat::Markdown}, {"a.MARKDOWN", ReportFormat::Markdown}, {"a.html", ReportFormat::Html},
        {"a.htm", ReportFormat::Html},    {"a.pdf", ReportFormat::Pdf},           {"a.txt", ReportFormat::Pdf},
    };
    for (const auto &[name, format] : suffixes)
        EXPECT_EQ(reportFormatOf(QLatin1String(name)), format) << name;
    // Starts as A4 so that the first parse has to change it; the second then has to change it
    // back.
    ReportPage page = ReportPage::A4;
    EXPECT_TRUE(parseReportPage(QStringLiteral("letter"), &page));
    EXPECT_EQ(page, ReportPage::Letter);
    EXPECT_TRUE(parseReportPage(QStringLiteral("A4"), &page));
    EXPECT_EQ(page, ReportPage::A4);
    EXPECT_FALSE(parseReportPage(QStringLiteral("A5"), &page));
}

TEST(ReportForms, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.md"));
    {
        // The inner block closes the file, so the old text is on disk before the new report is
        // attempted.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    // A writer that fails as a full disk does.
    struct FullDisk : FileWriter {
        // Leaves the path untouched and hands its reason back through error, from where it must
        // reach the message of the AppError.
        AtomicResult writeAtomically(const QString &, const QByteArray &, QString *error) const override
        {
            *error = QStringLiteral("No space left on device");
            return AtomicResult::Failed;
        }
    } full;
    try {
        writeReportFile(path, smallReport(), ReportFormat::Markdown, ReportPage::A4, full);
        // Reached only if the failure was swallowed; without it a call that throws nothing would
        // pass the test.
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot write the report %1: No space left on device.").arg(path));
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Holds only if writeReportFile() leaves the target alone before the writer is called, for
    // instance by not truncating it.
    EXPECT_EQ(old.readAll(), QByteArray("old report"));
}

} // namespace
