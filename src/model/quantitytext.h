#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

struct Parameter;

// The one written form of each value, shared by the command-line tool (its
// lines and its JSON), the Monitor page and the recording. The main
// window's fields and labels keep the design's own form (parameterText).

// The number in the parameter's unit with the decimals of writtenDecimals()
// and a point whatever the locale, or a bit pattern's binary digits, the
// highest first ("011"): what JSON and CSV hold.
QString quantityNumber(const Parameter &p, uint16_t word);
// The same number with the locale's decimal separator, then its unit:
// "24.00 V", "600 RPM", "011".
QString quantityText(const Parameter &p, uint16_t word, const QLocale &locale);
// Whether quantityNumber gives binary digits rather than a number, so that
// JSON holds it as a string: "011" read as a number would be eleven.
bool isBitPattern(const Parameter &p);
