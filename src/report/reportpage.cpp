/*
 * Turns what the user gives, a file name or a page size, into the report's enum values by
 * comparing text without regard to case.
 */
#include "reportpage.h"

#include <QFileInfo>

ReportFormat reportFormatOf(const QString &fileName)
{
    // suffix() is what follows the last dot, so "a.html.md" is Markdown.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown"))
        return ReportFormat::Markdown;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return ReportFormat::Html;
    return ReportFormat::Pdf;
}

bool parseReportPage(const QString &text, ReportPage *page)
{
    if (text.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        *page = ReportPage::A4;
    else if (text.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
        *page = ReportPage::Letter;
    else
        return false;
    // On false, *page keeps its old value.
    return true;
}
