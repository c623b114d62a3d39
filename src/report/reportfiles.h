#pragma once

#include "filewriter.h"
#include "reportpage.h"

#include <QByteArray>
#include <QString>

struct Report;

// The PDF: the HTML laid out on pages of that size with margins, the
// settings' heading repeated on each page it runs onto, and each page
// numbered. Needs a QGuiApplication (the offscreen platform will do).
QByteArray reportPdf(const Report &report, ReportPage page);
// The file's bytes in that format (Markdown and HTML as UTF-8).
QByteArray reportBytes(const Report &report, ReportFormat format, ReportPage page);

// Written whole or not at all. Throws AppError naming the file and the
// reason; an existing file is then left as it was.
void writeReportFile(const QString &fileName, const Report &report, ReportFormat format, ReportPage page,
                     const FileWriter &writer = FileWriter::standard());
