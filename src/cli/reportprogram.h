#pragma once

#include <QString>

// The report command runs in a program of its own, bldc-config-report: it
// alone loads Qt Gui, for the PDF, so that every other command starts
// without it. It lies where the install puts it relative to this program,
// in the build tree too.
QString reportProgramPath();

// Replaces this process with the report program, run as
// "bldc-config-report SETTINGS_FILE ARGUMENTS..." with argv's arguments,
// so that the report's output and exit status are the command's. Returns
// only by throwing CliFailure when the program cannot be run.
[[noreturn]] void execReportProgram(const QString &settingsFile, char **argv);
