#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

// Text to signed 32-bit integer: leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Anything else, an empty text or a value outside the signed 32-bit range
// throws AppError("'<text>' is not a valid integer value").
int32_t textToInt(const QString &text);

// The same rules, without throwing: false when the text is no integer.
bool tryTextToInt(const QString &text, int32_t *value);

// Text to double with the locale's decimal separator or '.'; surrounding
// blanks, a sign and an exponent are accepted. Anything else (a group
// separator, a second separator) throws
// AppError("'<text>' is not a valid floating point value").
double textToFloat(const QString &text, const QLocale &locale = QLocale());
