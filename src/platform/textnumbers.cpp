/*
 * Checks the text of a number strictly and converts it, or rejects it whole. The integer path
 * parses by hand, with textToInt() turning a false from tryTextToInt() into an AppError; the
 * floating point path matches a pattern first and converts afterwards.
 */
#include "textnumbers.h"

#include "apperror.h"

#include <QRegularExpression>

// *value is written only on success, so the caller's old value survives a false.
bool tryTextToInt(const QString &text, int32_t *value)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x')
                  || text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix alone, such as "-" or "0x", has no digits and ends here.
    if (i >= n)
        return false;
    int64_t magnitude = 0;
    // The negative side reaches one further: -2147483648 passes, +2147483648 does not. Checking
    // after each digit also keeps magnitude far from overflowing 64 bits.
    const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

int32_t textToInt(const QString &text)
{
    int32_t value = 0;
    if (!tryTextToInt(text, &value))
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

double textToFloat(const QString &text, const QLocale &locale)
{
    const QString separator = locale.decimalPoint();
    const QString trimmed = text.trimmed();
    // A point is taken in every locale too: on many keyboards it is the
    // keypad's separator key, and the key filter lets it through.
    const QString anySeparator = QStringLiteral("(?:\\.|%1)").arg(QRegularExpression::escape(separator));
    const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+(%1[0-9]*)?|%1[0-9]+)([eE][+-]?[0-9]+)?$").arg(anySeparator));
    if (!pattern.match(trimmed).hasMatch())
        throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    QString plain = trimmed;
    // The C locale reads only a point, so "2,5" becomes "2.5" where the separator is a comma.
    plain.replace(separator, QStringLiteral("."));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // The pattern checks the form, not the size: 1e999 matches but is too large for a double.
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}
