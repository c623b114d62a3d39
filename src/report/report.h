#pragma once

#include "comm.h"
#include "drivelink.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// A settings report: made once from the register words, then written as
// Markdown, HTML or PDF. Every text in it is plain; the writers escape it.

// A label and its value: a line of the report's head, a warning, a live value.
struct ReportFact {
    QString label;
    QString value;
};

// One setting: its value as the window shows it and, when a file is
// compared, the file's value and whether the two differ.
struct ReportSetting {
    QString name;
    QString value;
    QString unit;
    QString compared;
    bool differs = false;
};

struct Report {
    QString title;
    std::vector<ReportFact> head; // edition, date, tool, where the values come from
    QString comparedName;         // the compared file's name; empty: none
    std::vector<ReportSetting> settings;
    std::vector<ReportFact> warnings; // by the window's lamp names: "yes" or "no"
    std::vector<ReportFact> live;     // by the window's captions, with units
    QString note;                     // why warnings and live values are missing
    int differing() const;
    // The settings table as every form shows it: the heading, and a row's
    // cells; with a compared file, its values and the mark "yes".
    QStringList settingsHeading() const;
    QStringList settingCells(const ReportSetting &s) const;
};

// Where the words came from, and what else the head of the report tells.
struct ReportSource {
    QString tool; // program and version, "bldc-config-cli 1.0.0"
    QDateTime made;
    // A drive: its port and line, and its bus address.
    QString port;
    int32_t baud = 0;
    Comm::Parity parity = Comm::Parity::None;
    int stopBits = 1;
    int address = 0;
    // Or a parameter file, when the words are the file's.
    QString file;
    QString compareFile; // shown by its name only
};

// The lamps' names as the window's captions show them, bit 0 first.
extern const std::array<const char *, 7> kLampNames;

// words: the 32 registers as read (or as the file holds them); compare: the
// words of the file compared with them, if any.
Report makeReport(const ReportSource &source, const RegisterBlock &words, const std::optional<RegisterBlock> &compare,
                  const QLocale &locale);

// The tool's name and version for ReportSource::tool.
QString reportTool(const QString &program);

// The words of a parameter file a report is made of or compared with.
// Throws AppError naming the file when it cannot be read.
RegisterBlock readReportFile(const QString &fileName);
