/*
 * Finds the settings in which two register blocks differ and puts names and values to them.
 * compareSettings goes through the download table word by word and splits each differing word into
 * its writable parameters. A null parameter stands for the whole word throughout, and the text
 * functions then fall back to the register's name and hexadecimal.
 */
#include "comparison.h"

#include "parameterimage.h"
#include "parametertable.h"

#include <algorithm>

bool isComparedSetting(int word)
{
    return word != SvInputVoltage && word != CurFeedback
        && std::find(DownloadTable.begin(), DownloadTable.end(), word) != DownloadTable.end();
}

QString settingName(int word, const Parameter *parameter)
{
    // Without a parameter, word indexes kRegisterMap directly and must lie within it.
    return QLatin1String(parameter ? parameter->name : kRegisterMap[size_t(word)].name);
}

QString settingText(const Parameter *parameter, uint16_t word, const QLocale &locale)
{
    if (parameter)
        return parameterText(*parameter, word, locale);
    // Only the digits are made upper case and padded: 42 becomes 0x002A.
    return QStringLiteral("0x") + QString::number(word, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString textWithUnit(const Parameter *p, uint16_t word, const QLocale &locale)
{
    const QString text = settingText(p, word, locale);
    // No parameter or an empty unit gives the bare text, without a trailing space.
    return p && *p->unit ? text + QLatin1Char(' ') + QLatin1String(p->unit) : text;
}

QString Difference::name() const
{
    return settingName(word, parameter);
}

QString Difference::wantedText(const QLocale &locale) const
{
    return textWithUnit(parameter, wanted, locale);
}

QString Difference::heldText(const QLocale &locale) const
{
    return textWithUnit(parameter, held, locale);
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
        // No row added means that no writable parameter accounts for the difference, so the word
        // is reported whole.
        if (rows.size() == before)
            rows.push_back({word, nullptr, want, have});
    }
    return rows;
}
