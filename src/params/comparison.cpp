/*
 * Compares two register blocks word by word, over the words of DownloadTable, and lists what
 * differs as rows for display. A word that holds several writable parameters gives one row for
 * each that differs.
 */
#include "comparison.h"

#include "download.h"
#include "parameterimage.h"
#include "parametertable.h"

#include <algorithm>

namespace {

QString wordText(uint16_t word)
{
    // The upper-casing also catches the prefix, so it is put back: 0x00ab becomes 0X00AB and then
    // 0x00AB.
    return QStringLiteral("0x%1").arg(word, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"),
                                                                                        QLatin1String("0x"));
}

QString valueText(const Parameter *p, uint16_t word, const QLocale &locale)
{
    if (!p)
        return wordText(word);
    QString text = parameterText(*p, word, locale);
    if (*p->unit)
        text += QLatin1Char(' ') + QLatin1String(p->unit);
    return text;
}

} // namespace

bool isComparedSetting(int word)
{
    // These two words never count as settings, even if DownloadTable lists them.
    return word != SvInputVoltage && word != CurFeedback
        && std::find(DownloadTable.begin(), DownloadTable.end(), word) != DownloadTable.end();
}

QString Difference::name() const
{
    // A row without a parameter takes the name of its register.
    return QLatin1String(parameter ? parameter->name : kRegisterMap[size_t(word)].name);
}

QString Difference::wantedText(const QLocale &locale) const
{
    return valueText(parameter, wanted, locale);
}

QString Difference::heldText(const QLocale &locale) const
{
    return valueText(parameter, held, locale);
}

std::vector<Difference> compareSettings(const RegisterBlock &wanted, const RegisterBlock &held)
{
    std::vector<Difference> rows;
    for (int word : DownloadTable) {
        const uint16_t want = wanted[size_t(word)];
        const uint16_t have = held[size_t(word)];
        if (!isComparedSetting(word) || want == have)
            continue;
        const size_t before = rows.size();
        for (const Parameter &p : kParameters) {
            if (p.writable && p.word == word && p.bitsOf(want) != p.bitsOf(have))
                rows.push_back({word, &p, want, have});
        }
        // The words differ but no writable parameter accounts for it, so one row shows the whole
        // word in hex.
        if (rows.size() == before)
            rows.push_back({word, nullptr, want, have});
    }
    return rows;
}
