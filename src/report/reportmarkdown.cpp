/*
 * Writes a report as Markdown: the title, the head as a list, then a table for the settings and,
 * if there are any, for warnings and live values. Report texts pass through escaped(), either
 * directly or in row(), so the callers of table() hand over raw text.
 */
#include "reportmarkdown.h"

#include "report.h"

#include <QStringList>

namespace {

// Characters that would start emphasis, code, a link, a tag, an entity or
// a table cell take a backslash; a line break would end the line.
QString escaped(const QString &text)
{
    static const QString special = QStringLiteral("\\`*_[]<>&|#~");
    QString out;
    for (QChar ch : text) {
        // A table row must stay on one line, so the break becomes a space; a carriage return with
        // a line feed gives two.
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            out += QLatin1Char(' ');
            continue;
        }
        if (special.contains(ch))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}

QString row(const QStringList &cells)
{
    QStringList texts;
    for (const QString &cell : cells)
        texts << escaped(cell);
    return QStringLiteral("| ") + texts.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
}

QString table(const QStringList &heading, const std::vector<QStringList> &rows)
{
    QString text = row(heading);
    // The delimiter row needs as many columns as the heading: three give "|---|---|---|".
    text += QStringLiteral("|") + QStringLiteral("---|").repeated(int(heading.size())) + QLatin1Char('\n');
    for (const QStringList &cells : rows)
        text += row(cells);
    return text;
}

QString factTable(const QString &what, const QString &value, const std::vector<ReportFact> &facts)
{
    std::vector<QStringList> rows;
    for (const ReportFact &f : facts)
        rows.push_back({f.label, f.value});
    return table({what, value}, rows);
}

} // namespace

QString reportMarkdown(const Report &r)
{
    QString text = QStringLiteral("# %1\n\n").arg(escaped(r.title));
    for (const ReportFact &f : r.head)
        text += QStringLiteral("- **%1:** %2\n").arg(escaped(f.label), escaped(f.value));

    // The blank lines matter: the first ends the list, and the second keeps the table apart from
    // the heading.
    text += QStringLiteral("\n## Settings\n\n");
    if (!r.comparedName.isEmpty())
        text += QStringLiteral("%1 of %2 settings differ from %3.\n\n")
                    .arg(r.differing())
                    .arg(r.settings.size())
                    .arg(escaped(r.comparedName));
    std::vector<QStringList> rows;
    // Cells are collected raw because row() escapes them; escaping here too would show the
    // backslashes.
    for (const ReportSetting &s : r.settings)
        rows.push_back(r.settingCells(s));
    text += table(r.settingsHeading(), rows);

    if (!r.note.isEmpty())
        text += QStringLiteral("\n%1\n").arg(escaped(r.note));
    if (!r.warnings.empty())
        text += QStringLiteral("\n## Warnings\n\n") + factTable(QStringLiteral("Warning"), QStringLiteral("Set"), r.warnings);
    if (!r.live.empty())
        text += QStringLiteral("\n## Live values\n\n") + factTable(QStringLiteral("Value"), QStringLiteral("Reading"), r.live);
    return text;
}
