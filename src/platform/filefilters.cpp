/*
 * Takes dialog filter strings apart and uses their patterns to decide whether a typed file name
 * needs a suffix.
 */
#include "filefilters.h"

#include <QFileInfo>
#include <QRegularExpression>

QStringList filterPatterns(const QString &filter)
{
    // The last pair of brackets counts: "Logs (old) (*.log)" gives "*.log". Without a pair the
    // whole text is read as patterns.
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString filterSuffix(const QString &filter)
{
    const QString first = filterPatterns(filter).value(0);
    // Turns down patterns that give no fixed ending, such as "*.", "*.*" or "data.txt".
    if (!first.startsWith(QLatin1String("*.")) || first.size() < 3 || first.indexOf(QLatin1Char('*'), 1) >= 0)
        return {};
    return first.mid(2);
}

QString withChosenSuffix(const QString &name, const QString &chosen, const QString &filters)
{
    const QString fileName = QFileInfo(name).fileName();
    if (fileName.isEmpty())
        return name;
    for (const QString &filter : filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        for (const QString &pattern : filterPatterns(filter)) {
            const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption);
            // Only the file name is matched, ignoring case, so "A.ESP" passes "*.esp" unchanged.
            if (glob.match(fileName).hasMatch())
                return name;
        }
    }
    const QString suffix = filterSuffix(chosen);
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}
