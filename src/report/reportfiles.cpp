/*
 * Turns a finished Report into bytes of the wanted format and hands them to a FileWriter. The PDF
 * is the page from reportHtml() laid out by a QTextDocument and collected in memory.
 */
#include "reportfiles.h"

#include "apperror.h"
#include "report.h"
#include "reporthtml.h"
#include "reportmarkdown.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

QByteArray reportPdf(const Report &report, ReportPage page)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in an inner block so that it is gone, and its output complete, before
        // bytes is returned.
        QPdfWriter pdf(&buffer);
        pdf.setTitle(report.title);
        pdf.setCreator(QStringLiteral("bldc-config"));
        pdf.setPageSize(QPageSize(page == ReportPage::Letter ? QPageSize::Letter : QPageSize::A4));
        // print() keeps 2 cm around the text and numbers the pages itself.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QTextDocument document;
        document.setHtml(reportHtml(report));
        document.print(&pdf);
    }
    return bytes;
}

QByteArray reportBytes(const Report &report, ReportFormat format, ReportPage page)
{
    switch (format) {
    case ReportFormat::Markdown: return reportMarkdown(report).toUtf8();
    case ReportFormat::Html: return reportHtml(report).toUtf8();
    case ReportFormat::Pdf: return reportPdf(report, page);
    }
    // Reached only by a value outside the enum.
    return {};
}

void writeReportFile(const QString &fileName, const Report &report, ReportFormat format, ReportPage page,
                     const FileWriter &writer)
{
    // reportBytes() finishes before write() is called, so an exception while building the report
    // leaves the file untouched.
    QString error;
    if (!writer.write(fileName, reportBytes(report, format, page), &error))
        throw AppError(QStringLiteral("Cannot write the report %1: %2.").arg(fileName, error));
}
