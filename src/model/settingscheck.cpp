#include "settingscheck.h"

#include "comparison.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "units.h"
#include "valuecheck.h"

#include <QStringList>
#include <array>

namespace {

// A setting's value as the word holds it. The Hall phase's code is the
// whole high byte, though its list needs only the two bits the table reads
// for it: a 4 there names no entry, yet those two bits alone read 0.
uint16_t heldBits(const Parameter &p, uint16_t word)
{
    if (&p == &parameterNamed("HallPhase"))
        return uint16_t(word >> p.shift);
    return p.bitsOf(word);
}

// The settings of the words marked written, judged as an entry of them is.
std::vector<SettingFailure> check(const RegisterBlock &words, const std::array<bool, kImageWords> &written,
                                  int variantCode)
{
    const DriveBounds bounds = DriveBounds::ofVariant(variantCode);
    std::vector<SettingFailure> failures;
    for (const Parameter &p : kParameters) {
        if (!p.writable || !written[size_t(p.word)] || !isComparedSetting(p.word))
            continue;
        const uint16_t bits = heldBits(p, words[size_t(p.word)]);
        const ValueVerdict v = checkBits(p, bits, bounds, QLocale::c());
        if (!v.accepted())
            failures.push_back({&p, bits, v.kind == ValueVerdict::AboveCeiling ? bounds.ceiling : 0});
    }
    return failures;
}

} // namespace

QString SettingFailure::name() const
{
    return QLatin1String(parameter->name);
}

QString SettingFailure::valueText(const QLocale &locale) const
{
    // A Hall code wider than the table's two bits, as it stands.
    if (bits > parameter->mask)
        return integerText(bits);
    return withUnit(*parameter, parameterText(*parameter, parameter->withBits(0, bits), locale));
}

QString SettingFailure::rangeText(const QLocale &locale) const
{
    if (ceiling > 0)
        return QStringLiteral("0 to ") + withUnit(*parameter, parameterText(*parameter, uint16_t(ceiling), locale));
    return ::rangeText(*parameter, locale);
}

std::vector<SettingFailure> checkDownload(const RegisterBlock &words, int variantCode)
{
    std::array<bool, kImageWords> written;
    written.fill(true); // the settings among them are what a download writes
    const int variant = variantCode >= 0 ? variantCode : words[DriveVariant] >> 8;
    return check(words, written, variant);
}

std::vector<SettingFailure> checkWrites(const std::vector<WordWrite> &writes, int variantCode)
{
    RegisterBlock words{};
    std::array<bool, kImageWords> written{};
    for (const WordWrite &w : writes) {
        words[size_t(w.word)] = w.value;
        written[size_t(w.word)] = true;
    }
    return check(words, written, variantCode);
}

QString failuresText(const std::vector<SettingFailure> &failures, const QLocale &locale)
{
    QStringList clauses;
    for (const SettingFailure &f : failures)
        clauses.append(QStringLiteral("%1 %2 (%3)").arg(f.name(), f.valueText(locale), f.rangeText(locale)));
    return clauses.join(QStringLiteral("; "));
}

QString notDownloadedText(const std::vector<SettingFailure> &failures, const QLocale &locale)
{
    return QStringLiteral("The file was not downloaded: these values are outside what the drive accepts: %1.")
        .arg(failuresText(failures, locale));
}
