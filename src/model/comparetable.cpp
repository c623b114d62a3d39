/*
 * Sets a file's settings beside a drive's, and turns the rows a user ticks into register writes.
 * compareRows takes its rows from the parameter table and its differs flags from compareSettings,
 * then adds rows for unnamed bits. Each row carries both whole words, not just its own field,
 * because writesFor merges fields into the drive's word and needs the rest of it.
 */
#include "comparetable.h"

#include "comparison.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "shownvalue.h"

#include <QStringList>
#include <map>

namespace {

// The bits of a word that some setting names.
uint16_t namedBits(int word)
{
    uint16_t bits = 0;
    for (const Parameter &p : kParameters) {
        // The mask is held unshifted: mask 3 with shift 4 names bits 0x30.
        if (p.writable && p.word == word)
            bits |= uint16_t(p.mask << p.shift);
    }
    return bits;
}

} // namespace

QString CompareRow::name() const
{
    return settingName(word, parameter);
}

QString CompareRow::fileText(const QLocale &locale) const
{
    return parameter ? shownText(*parameter, fileWord, locale) : settingText(nullptr, fileWord, locale);
}

QString CompareRow::driveText(const QLocale &locale) const
{
    return parameter ? shownText(*parameter, driveWord, locale) : settingText(nullptr, driveWord, locale);
}

QString CompareRow::unit() const
{
    return parameter ? shownUnit(*parameter) : QString();
}

std::vector<CompareRow> compareRows(const RegisterBlock &file, const RegisterBlock &drive)
{
    const std::vector<Difference> differences = compareSettings(file, drive);
    const auto differs = [&](int word, const Parameter *p) {
        for (const Difference &d : differences) {
            // Compares addresses, so both sides must point into the same kParameters array.
            if (d.word == word && d.parameter == p)
                return true;
        }
        return false;
    };
    std::vector<CompareRow> rows;
    for (const Parameter &p : kParameters) {
        if (!p.writable || !isComparedSetting(p.word))
            continue;
        rows.push_back({p.word, &p, file[size_t(p.word)], drive[size_t(p.word)], differs(p.word, &p)});
    }
    // Bits no parameter names: after the last row of their word.
    for (const Difference &d : differences) {
        if (d.parameter)
            continue;
        auto at = rows.begin();
        // Stops at the first row of a higher word, which needs rows in ascending word order: with
        // words 3, 5, 5, 8 a difference in 5 goes before the 8.
        while (at != rows.end() && at->word <= d.word)
            ++at;
        rows.insert(at, {d.word, nullptr, d.wanted, d.held, true});
    }
    return rows;
}

std::vector<WordWrite> writesFor(const std::vector<CompareRow> &rows, const std::vector<bool> &ticked)
{
    std::map<int, uint16_t> words; // in register order
    // The shorter list ends the loop, so a row without a tick entry counts as not ticked.
    for (size_t i = 0; i < rows.size() && i < ticked.size(); ++i) {
        if (!ticked[i])
            continue;
        const CompareRow &r = rows[i];
        // emplace leaves an existing entry alone, so a second ticked setting of the same word adds
        // to the first one's merge instead of starting again from the drive's word.
        const auto [it, added] = words.emplace(r.word, r.driveWord);
        uint16_t &word = it->second;
        if (r.parameter) {
            word = r.parameter->withBits(word, r.parameter->bitsOf(r.fileWord));
        } else {
            const uint16_t named = namedBits(r.word);
            // Named bits stay as merged so far, the others come from the file: named 0x00FF, word
            // 0x1234 and file 0xABCD give 0xAB34.
            word = uint16_t((word & named) | (r.fileWord & ~named));
        }
    }
    std::vector<WordWrite> writes;
    for (const auto &[word, value] : words)
        writes.push_back({word, value});
    return writes;
}

QString compareTableText(const std::vector<CompareRow> &rows, const QLocale &locale)
{
    // The headings and the yes/no stay the same in every locale; only the values follow it.
    QStringList lines = {QStringLiteral("Setting\tFile\tDrive\tUnit\tDiffers")};
    for (const CompareRow &r : rows) {
        lines.append(QStringList{r.name(), r.fileText(locale), r.driveText(locale), r.unit(),
                                 r.differs ? QStringLiteral("yes") : QStringLiteral("no")}
                         .join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
