#pragma once

#include "filewriter.h"

#include <QByteArray>
#include <QString>

struct Report;

enum class ReportFormat { Markdown, Html, Pdf };
enum class ReportPage { A4, Letter };

// By the name's suffix: .md or .markdown, .html or .htm, anything else PDF.
ReportFormat reportFormatOf(const QString &fileName);
// "A4" or "Letter", case as typed does not matter; false for anything else.
bool parseReportPage(const QString &text, ReportPage *page);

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
