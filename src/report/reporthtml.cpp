/*
 * Builds the HTML page of a report as one string, from the title and the head down to the live
 * values. cells() escapes the texts and makes a row, which table() and factTable() wrap into
 * tables; the head's rows and the paragraphs call esc() themselves. Warnings, live values, the
 * note and the count of differences appear only when the report holds them.
 */
#include "reporthtml.h"

#include "report.h"

#include <QStringList>

namespace {

// What a browser and Qt's own layout (for the PDF) both honour.
const char *const kStyle =
    "body { font-family: sans-serif; font-size: 9pt; color: #000; }\n"
    "h1 { font-size: 16pt; margin-bottom: 6pt; }\n"
    "h2 { font-size: 12pt; margin-top: 14pt; margin-bottom: 4pt; }\n"
    "table { border-collapse: collapse; margin-bottom: 6pt; }\n"
    "th, td { border: 1px solid #808080; padding: 1px 5px; text-align: left; vertical-align: top; }\n"
    "th { background-color: #e6e6e6; }\n"
    "td.number { text-align: right; }\n"
    "tr.differs td { background-color: #ffd6be; font-weight: bold; }\n"
    "table.head td { border: none; padding: 1px 12px 1px 0; }\n";

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString cells(const char *tag, const QStringList &texts, const QStringList &classes = {})
{
    // classes may be shorter than texts: a cell past its end, or with an empty class, gets a plain
    // tag. tag and classes are written unescaped and must come from the code.
    QString row;
    for (int i = 0; i < texts.size(); ++i) {
        const QString cls = i < classes.size() && !classes[i].isEmpty()
            ? QStringLiteral(" class=\"%1\"").arg(classes[i]) : QString();
        // One arg() call with all the values replaces the markers in a single pass, so a "%1"
        // inside a setting's text stays as it is.
        row += QStringLiteral("<%1%2>%3</%1>").arg(QLatin1String(tag), cls, esc(texts[i]));
    }
    return row;
}

// A table whose heading repeats on every page it runs onto.
QString table(const QStringList &heading, const QString &body)
{
    // body must hold finished rows, escaped already; only the heading is escaped here.
    return QStringLiteral("<table>\n<thead><tr>%1</tr></thead>\n<tbody>\n%2</tbody>\n</table>\n")
        .arg(cells("th", heading), body);
}

QString factTable(const QString &what, const QString &value, const std::vector<ReportFact> &facts)
{
    QString body;
    for (const ReportFact &f : facts)
        body += QStringLiteral("<tr>%1</tr>\n").arg(cells("td", {f.label, f.value}));
    return table({what, value}, body);
}

} // namespace

QString reportHtml(const Report &r)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                       .arg(esc(r.title), QLatin1String(kStyle));
    html += QStringLiteral("<table class=\"head\">\n");
    for (const ReportFact &f : r.head)
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>\n").arg(esc(f.label), esc(f.value));
    html += QStringLiteral("</table>\n<h2>Settings</h2>\n");

    // The name goes in last: put in earlier, a "%2" or "%3" within it would be open to the next
    // arg().
    if (!r.comparedName.isEmpty())
        html += QStringLiteral("<p>%1 of %2 settings differ from %3 (highlighted).</p>\n")
                    .arg(r.differing())
                    .arg(r.settings.size())
                    .arg(esc(r.comparedName));
    // Numbers to the right, the file's beside the drive's.
    const QStringList aligned{QString(), QStringLiteral("number"), QString(), QStringLiteral("number")};
    QString body;
    for (const ReportSetting &s : r.settings) {
        // settingCells() gives three or five cells. With three the class for the fourth is unused,
        // and with five the "yes" cell has none.
        body += QStringLiteral("<tr%1>%2</tr>\n")
                    .arg(s.differs ? QStringLiteral(" class=\"differs\"") : QString(),
                         cells("td", r.settingCells(s), aligned));
    }
    html += table(r.settingsHeading(), body);

    if (!r.note.isEmpty())
        html += QStringLiteral("<p>%1</p>\n").arg(esc(r.note));
    if (!r.warnings.empty())
        html += QStringLiteral("<h2>Warnings</h2>\n") + factTable(QStringLiteral("Warning"), QStringLiteral("Set"), r.warnings);
    if (!r.live.empty())
        html += QStringLiteral("<h2>Live values</h2>\n")
            + factTable(QStringLiteral("Value"), QStringLiteral("Reading"), r.live);
    return html + QStringLiteral("</body>\n</html>\n");
}
