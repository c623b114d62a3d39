#include "quantitytext.h"

#include "parametertable.h"
#include "units.h"

namespace {

QString numberText(const Parameter &p, uint16_t word, const QLocale &locale)
{
    const uint16_t bits = p.bitsOf(word);
    const int decimals = writtenDecimals(p.scale);
    // Each scale as an exact fraction of its unit, rounded once.
    switch (p.scale) {
    case Scale::Hundredths:
        return fixedDecimalText(bits, 100, decimals, locale);
    case Scale::SignedHundredths:
        return fixedDecimalText(int16_t(bits), 100, decimals, locale);
    case Scale::Tenths:
        return fixedDecimalText(bits, 10, decimals, locale);
    case Scale::TwoMs:
        return fixedDecimalText(int64_t(bits) * 2, 1, decimals, locale);
    case Scale::Speed:
        // 0.6 RPM a step never ends in a half: the same as SpeedToRpm.
        return fixedDecimalText(int64_t(bits) * 60, 100, decimals, locale);
    case Scale::Reading5V:
        return fixedDecimalText(int64_t(bits) * 5, 65536, decimals, locale);
    case Scale::Plain:
    case Scale::PolePairCode:
    case Scale::Bits:
        break;
    }
    return parameterText(p, word, locale); // whole numbers and digits: no separator
}

} // namespace

bool isBitPattern(const Parameter &p)
{
    return p.scale == Scale::Bits;
}

QString quantityNumber(const Parameter &p, uint16_t word)
{
    return numberText(p, word, QLocale::c());
}

QString quantityText(const Parameter &p, uint16_t word, const QLocale &locale)
{
    return withUnit(p, numberText(p, word, locale));
}
