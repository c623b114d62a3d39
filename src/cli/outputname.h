#pragma once

#include <QString>

// A parameter file the tool writes says its kind by its name: a name ending
// in neither ".esp" nor ".bldc.json" (such as drive.json) would get 64 bytes
// nobody expects under it. Throws an ExitUsage CliFailure naming both.
void requireParameterFileName(const QString &command, const QString &name);
