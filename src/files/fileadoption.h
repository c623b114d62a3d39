#pragma once

#include "parameterfiles.h"
#include "settingscheck.h"

#include <QLocale>
#include <QString>
#include <vector>

// A parameter file judged for the copy it is to replace and the drives it
// is to be downloaded into: the words to adopt, or why not.
struct FileAdoption {
    ParameterFileRead file; // as read; empty when unreadable is set
    // The file laid over the copy: what a download of it writes.
    RegisterBlock words{};
    // Why the file was not read: its message names the file and, for a
    // text file, the line. For a text file that includes a current limit
    // above the strictest ceiling of the drives it is for.
    QString unreadable;
    // The values one of the drives would not accept, judged by the first
    // variant that refuses any.
    std::vector<SettingFailure> failures;

    bool accepted() const { return unreadable.isEmpty() && failures.empty(); }
    // unreadable, or "The file was not downloaded: these values are outside
    // what the drive accepts: ..."; empty when accepted.
    QString refusal(const QLocale &locale) const;
    // The file laid over another copy, such as each drive's words. The
    // verdict holds for it too: every value judged is one the file sets.
    RegisterBlock over(const RegisterBlock &copy) const { return file.over(copy); }
};

// Reads the parameter file at path (either kind, see readParameterFile) and
// judges it for every variant given: a drive's variant code, or
// kVariantOfWords for a drive whose variant is not known, which judges the
// current limit by the file's own variant. No variant: the file's own. What
// a text file does not set (word 0's low byte, the measured words, the bits
// no parameter names) stays copy's. Reads the file once; throws nothing.
FileAdoption adoptParameterFile(const QString &path, const RegisterBlock &copy, const std::vector<int> &variants);
