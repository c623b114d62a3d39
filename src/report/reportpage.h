#pragma once

#include <QString>

// The report's forms and page sizes as the user names them; no Qt Gui, so
// that the command line can check them before a report is made.
enum class ReportFormat { Markdown, Html, Pdf };
enum class ReportPage { A4, Letter };

// By the name's suffix: .md or .markdown, .html or .htm, anything else PDF.
ReportFormat reportFormatOf(const QString &fileName);
// "A4" or "Letter", case as typed does not matter; false for anything else.
bool parseReportPage(const QString &text, ReportPage *page);
