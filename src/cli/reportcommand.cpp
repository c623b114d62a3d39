// report: a document of a drive's settings, or of a parameter file's.
#include "apperror.h"
#include "clicontext.h"
#include "perdrive.h"
#include "report.h"
#include "reportfiles.h"
#include "reportmarkdown.h"

#include <QDateTime>

namespace {

// Keeps the reader's message but gives the failure the status ExitFile, so a parameter file that
// cannot be read ends the command.
RegisterBlock fileWords(const QString &name)
{
    try {
        return readReportFile(name);
    } catch (const AppError &e) {
        throw CliFailure{ExitFile, e.message()};
    }
}

// True when no form was asked for at all, or when markdown was asked for without a name or as "-".
// With only a PDF name it is false: noneAsked fails and o.markdown is unset.
bool markdownToOutput(const CliOptions &o)
{
    const bool noneAsked = o.pdf.isEmpty() && o.html.isEmpty() && !o.markdown;
    return noneAsked || (o.markdown && (o.markdown->isEmpty() || *o.markdown == QLatin1String("-")));
}

void writeForms(CliContext &c, const Report &report)
{
    const CliOptions &o = c.options;
    ReportPage page = ReportPage::A4;
    parseReportPage(o.page, &page);
    QTextStream &told = markdownToOutput(o) ? c.err : c.out; // the document's own stream stays clean
    const auto write = [&](const QString &name, ReportFormat format) {
        try {
            writeReportFile(name, report, format, page);
        } catch (const AppError &e) {
            throw CliFailure{ExitFile, e.message()};
        }
        told << "wrote " << name << '\n';
    };
    // Files are written before Markdown goes to the output, so a file that fails throws while the
    // output is still empty.
    if (!o.pdf.isEmpty())
        write(o.pdf, ReportFormat::Pdf);
    if (!o.html.isEmpty())
        write(o.html, ReportFormat::Html);
    if (markdownToOutput(o))
        c.out << reportMarkdown(report);
    else if (o.markdown)
        write(*o.markdown, ReportFormat::Markdown);
}

} // namespace

int runReport(CliContext &c, const QString &settingsFile)
{
    const CliOptions &o = c.options;
    ReportSource source;
    source.tool = reportTool(QStringLiteral("bldc-config-cli"));
    source.made = QDateTime::currentDateTime();
    source.compareFile = o.compare;
    std::optional<RegisterBlock> compare;
    // Read before the bus is resolved, so a bad comparison file fails before any drive is read.
    if (!o.compare.isEmpty())
        compare = fileWords(o.compare);
    // People read it: numbers in their locale, as the window shows them.
    const QLocale locale;
    // A parameter file needs no drive: this path returns before resolveBus and sets no port, line
    // or address in source.
    if (!o.file.isEmpty()) {
        source.file = o.file;
        writeForms(c, makeReport(source, fileWords(o.file), compare, locale));
        return ExitOk;
    }
    c.resolveBus(settingsFile);
    if (c.buses.size() > 1 || c.addresses.size() > 1)
        throw CliFailure{ExitUsage, QStringLiteral("report is about one drive: give one port and one address.")};
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        // The client's own settings describe the line, not the options. source is captured by
        // reference and must be complete before makeReport takes it.
        const BusClient::Settings &line = bus.settings();
        source.port = line.port;
        source.baud = line.baud;
        source.parity = line.parity;
        source.stopBits = line.stopBits;
        source.address = address;
        writeForms(c, makeReport(source, bus.readAll(), compare, locale));
        return int(ExitOk);
    });
}
