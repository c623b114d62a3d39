/*
 * Picks a value's display text by trying the list item first, then the pole-pair form, then the
 * general number text.
 */
#include "shownvalue.h"

#include "parametertable.h"
#include "units.h"

#include <algorithm>

QString shownText(const Parameter &p, uint16_t word, const QLocale &locale)
{
    const uint16_t bits = p.bitsOf(word);
    if (bits < p.choiceCount)
        return QLatin1String(p.choices[bits]);
    // Code 4 gives "4 pair"; 3 is not in PolePairCodes and falls through.
    if (p.scale == Scale::PolePairCode
        && std::find(PolePairCodes.begin(), PolePairCodes.end(), bits) != PolePairCodes.end())
        return QStringLiteral("%1 pair").arg(integerText(bits));
    return parameterText(p, word, locale);
}

QString shownUnit(const Parameter &p)
{
    return QLatin1String(p.unit);
}
