#include "fileadoption.h"

#include "apperror.h"
#include "valuecheck.h"

#include <algorithm>
#include <climits>

namespace {

// The variant whose ceiling is the lowest known one, to read a text file
// by: its refusal then names the line. A variant not known, or one without
// a ceiling, only when there is no other.
int strictestVariant(const std::vector<int> &variants)
{
    int strictest = kVariantOfWords;
    int lowest = INT_MAX;
    for (int variant : variants) {
        const int ceiling = variant >= 0 ? currentCeiling(variant) : 0;
        if (ceiling > 0 && ceiling < lowest) {
            lowest = ceiling;
            strictest = variant;
        }
    }
    return strictest;
}

} // namespace

QString FileAdoption::refusal(const QLocale &locale) const
{
    if (!unreadable.isEmpty())
        return unreadable;
    return failures.empty() ? QString() : notDownloadedText(failures, locale);
}

FileAdoption adoptParameterFile(const QString &path, const RegisterBlock &copy, const std::vector<int> &variants)
{
    const std::vector<int> judged = variants.empty() ? std::vector<int>{kVariantOfWords} : variants;
    FileAdoption adoption;
    try {
        adoption.file = readParameterFile(path, copy, strictestVariant(judged));
    } catch (const AppError &e) {
        adoption.unreadable = e.message();
        return adoption;
    }
    adoption.words = adoption.file.words;
    for (int variant : judged) {
        adoption.failures = checkDownload(adoption.words, variant);
        if (!adoption.failures.empty())
            break;
    }
    return adoption;
}
