/*
 * Decides whether a value may go into a setting and words the refusal if not. checkValue matches
 * text against list items first, then passes it to nearestValue or exactValue, which turn it into
 * register bits; checkBits starts from bits. The bits go to judged, which tests them against the
 * drive's ceiling and then the parameter's own range. Text that is no number, or that lies between
 * two steps in exact mode, gets its verdict before that. DriveBounds brings in what is known of
 * the drive, and default bounds apply neither a ceiling nor a speed note.
 */
#include "valuecheck.h"

#include "apperror.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "textnumbers.h"
#include "units.h"

#include <QRegularExpression>

namespace {

// One step of the register in hundredths of the parameter's unit; every
// setting's step is a whole number of them.
int64_t stepHundredths(const Parameter &p)
{
    // exactValue divides by this: 1000.2 RPM is 100020 hundredths, and 100020 / 60 is step 1667
    // with nothing left over.
    switch (p.scale) {
    case Scale::Hundredths: return 1;
    case Scale::Tenths: return 10;
    case Scale::TwoMs: return 200;
    case Scale::Speed: return 60; // 0.01 rev/s is exactly 0.6 RPM
    default: return 100;
    }
}

bool isSpeedSetting(const Parameter &p)
{
    // The range test relies on Speed0 to Speed7 being consecutive words.
    return p.word == InternalSpeed || p.word == MaxInputSpeed || (p.word >= Speed0 && p.word <= Speed7);
}

// The highest value the setting may take, in its own bits.
int64_t highestBits(const Parameter &p, const DriveBounds &bounds)
{
    // A ceiling of 0 means none, so the parameter's own maximum holds.
    if (p.word == CurrentLimit && bounds.ceiling > 0)
        return bounds.ceiling;
    return p.maxBits();
}

QString rangeFor(const Parameter &p, const DriveBounds &bounds, const QLocale &locale, Steps steps)
{
    // The current limit goes on even for Nearest, because its top depends on the bounds and
    // rangeText does not receive them.
    if (p.scale == Scale::PolePairCode || p.choiceCount > 0 || (p.word != CurrentLimit && steps == Steps::Nearest))
        return rangeText(p, locale);
    const int64_t highest = highestBits(p, bounds);
    // Exactly: the highest value the register holds. Nearest: the field's
    // conversion, so that the range names what an entry may type.
    const QString top = steps == Steps::Exact ? exactValueText(p, uint16_t(highest), locale)
                                              : withUnit(p, parameterText(p, p.withBits(0, uint16_t(highest)), locale));
    return QStringLiteral("0 to %1").arg(top);
}

// "Current limit must be 0 to 20.00 A.", with the drive's words above it
// for the ceiling and what holds before the drive was read.
QString windowMessage(const Parameter &p, ValueVerdict::Kind kind, const DriveBounds &bounds, const QString &range,
                      const QString &speedNote)
{
    QString text = QStringLiteral("%1 must be %2.").arg(QLatin1String(p.label), range);
    // The note starts in lower case because the reason joins it after a semicolon; here it becomes
    // a sentence of its own.
    if (!speedNote.isEmpty())
        text += QLatin1Char(' ') + speedNote.left(1).toUpper() + speedNote.mid(1) + QLatin1Char('.');
    if (kind == ValueVerdict::AboveCeiling) {
        text = ceilingText(bounds.ceiling) + QLatin1Char('\n') + text;
        // Only ofImage pairs an unknown variant with a ceiling. ofVariant(-1) leaves the ceiling
        // at 0, so it cannot lead to this kind.
        if (!bounds.variantKnown)
            text += QStringLiteral(" The drive has not been read yet: until \"Read Data to PC\" tells its variant, the "
                                   "lowest limit of any drive holds.");
    }
    return text;
}

ValueVerdict refusal(const Parameter &p, ValueVerdict::Kind kind, const QString &shown, int64_t bits,
                     const DriveBounds &bounds, const QLocale &locale, Steps steps)
{
    ValueVerdict v;
    v.kind = kind;
    v.shown = shown;
    const QString range = rangeFor(p, bounds, locale, steps);
    const QString note = speedLimitNote(p, bits, bounds);
    // The pole-pair range is a list of codes with gaps, so "outside" would be the wrong word for
    // it.
    const bool list = p.scale == Scale::PolePairCode;
    v.reason = QStringLiteral("%1 %2 is %3 %4").arg(QLatin1String(p.name), shown, list ? QStringLiteral("not one of")
                                                                                         : QStringLiteral("outside"),
                                                     range);
    if (kind == ValueVerdict::AboveCeiling)
        v.reason += QStringLiteral(" (%1)").arg(ceilingText(bounds.ceiling));
    if (!note.isEmpty())
        v.reason += QStringLiteral("; ") + note;
    v.message = windowMessage(p, kind, bounds, range, note);
    return v;
}

ValueVerdict judged(const Parameter &p, int64_t bits, const DriveBounds &bounds, const QLocale &locale,
                    const QString &shown, Steps steps)
{
    // The ceiling is tested first, so that a current beyond both limits is reported with the
    // drive's ceiling. Bits equal to the ceiling pass on to the range test.
    if (p.word == CurrentLimit && bounds.ceiling > 0 && bits > bounds.ceiling)
        return refusal(p, ValueVerdict::AboveCeiling, shown, bits, bounds, locale, steps);
    if (!acceptedBits(p, bits))
        return refusal(p, ValueVerdict::OutsideRange, shown, bits, bounds, locale, steps);
    ValueVerdict v;
    v.shown = shown;
    // Narrowed to 16 bits only after both tests have passed.
    v.bits = uint16_t(bits);
    return v;
}

ValueVerdict noNumber(const Parameter &p, const QString &shown, const QString &message)
{
    ValueVerdict v;
    v.kind = ValueVerdict::NoNumber;
    v.shown = shown;
    v.reason = QStringLiteral("%1 \"%2\" is no number").arg(QLatin1String(p.name), shown);
    // The window gets the caller's message about the text, while the reason also names the
    // parameter.
    v.message = message;
    return v;
}

// The window's conversions: halves to even, milliseconds halved and cut.
ValueVerdict nearestValue(const Parameter &p, const QString &text, const QLocale &locale, const DriveBounds &bounds)
{
    int64_t value = 0;
    try {
        switch (p.scale) {
        case Scale::Hundredths: value = ampsToRegister(textToFloat(text, locale)); break;
        // A half goes to the even step: 2.25 s is 22.5 tenths and becomes 22, 2.75 s becomes 28.
        case Scale::Tenths: value = secondsToRegister(textToFloat(text, locale)); break;
        case Scale::TwoMs: {
            const int32_t ms = textToInt(text);
            // Halving would turn -1 ms into 0, a valid setting, so a negative entry is kept
            // negative for judged.
            value = ms < 0 ? -1 : millisToRegister(ms);
            break;
        }
        case Scale::Speed: value = rpmToRegister(textToInt(text)); break;
        default: value = textToInt(text); break;
        }
    } catch (const AppError &e) {
        // A failed conversion becomes a verdict here, so callers need not catch it.
        return noNumber(p, text.trimmed(), e.message());
    }
    return judged(p, value, bounds, locale, withUnit(p, text.trimmed()), Steps::Nearest);
}

// Exactly what the text names, in hundredths of the unit, or a refusal
// naming the two steps around it.
ValueVerdict exactValue(const Parameter &p, const QString &text, const QLocale &locale, const DriveBounds &bounds)
{
    QString number = text.trimmed();
    // The unit is taken off before withUnit adds it again, so the shown text names it once whether
    // or not it was typed.
    if (*p.unit && number.endsWith(QLatin1String(p.unit)))
        number = number.chopped(int(qstrlen(p.unit))).trimmed();
    const QString shown = withUnit(p, number);
    if (locale.decimalPoint() != QLatin1String("."))
        number.replace(locale.decimalPoint(), QStringLiteral("."));
    // Digits are required on both sides of a point, so ".5" and "5." do not match, nor do
    // exponents or group separators.
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch n = decimal.match(number);
    if (!n.hasMatch())
        return noNumber(p, text.trimmed(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    // No setting has a step finer than a hundredth: what lies below is noted.
    QString fraction = n.captured(3);
    // Trailing zeros go first, so that "1.500" does not count as finer than a hundredth but
    // "1.505" does.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const bool finer = fraction.size() > 2;
    const QString whole = n.captured(2);
    // Twelve digits times 100 still fit 64 bits; longer numbers are not converted at all.
    const bool huge = whole.size() > 12;
    const int64_t hundredths =
        huge ? 0 : whole.toLongLong() * 100 + (fraction + QStringLiteral("00")).left(2).toLongLong();
    // "-0.00" counts as plain zero, but "-0.001" is negative although its hundredths are 0.
    const bool negative = n.captured(1) == QLatin1String("-") && (hundredths > 0 || finer);
    const int64_t step = stepHundredths(p);
    const int64_t below = hundredths / step;
    const bool inexact = finer || hundredths % step != 0;
    const int64_t highest = highestBits(p, bounds);
    if (huge || negative)
        return judged(p, huge ? int64_t(1) << 40 : -1, bounds, locale, shown, Steps::Exact);
    // Just above the top is out of range, not between steps: with a ceiling of 2000, 20.001 A is
    // judged as 2001. Past this test an inexact value has a valid step count above it, since below
    // + 1 is at most highest.
    if (below > highest || (below == highest && inexact))
        return judged(p, below + 1, bounds, locale, shown, Steps::Exact);
    if (inexact) {
        ValueVerdict v;
        v.kind = ValueVerdict::BetweenSteps;
        v.shown = shown;
        // Digits below a hundredth put a value that looks like a half above it.
        const int64_t twice = 2 * (hundredths % step) + (finer ? 1 : 0);
        // For tenths of a second, 0.25 s gives below 2 and twice 10, a tie that stays at the even
        // 2; 0.35 s goes up to 4. 0.251 s gives twice 11 and goes up to 3.
        const bool up = twice > step || (twice == step && below % 2 != 0);
        // These bits are the nearest step, not an accepted value: checkedBits throws on this
        // verdict instead of returning them.
        v.bits = uint16_t(below + (up ? 1 : 0));
        v.reason = QStringLiteral("%1 %2 is no value the drive can hold: the nearest are %3 and %4")
                       .arg(QLatin1String(p.name), shown, exactValueText(p, uint16_t(below), locale),
                            exactValueText(p, uint16_t(below + 1), locale));
        const QString note = speedLimitNote(p, below, bounds);
        if (!note.isEmpty())
            v.reason += QStringLiteral("; ") + note;
        v.message = v.reason + QLatin1Char('.');
        return v;
    }
    return judged(p, below, bounds, locale, shown, Steps::Exact);
}

} // namespace

int currentCeiling(int driveVariantCode)
{
    // Hundredths of an ampere, so 1000 is 10.00 A. The 0 for other codes turns off the ceiling
    // test in judged.
    switch (driveVariantCode) {
    case 0: case 2: case 4: return 1000;
    case 1: case 3: case 5: return 2000;
    default: return 0;
    }
}

QString ceilingText(int ceiling)
{
    // There is one text for each ceiling currentCeiling can give; a third ceiling would need its
    // own text here, or it would read as 20A.
    return ceiling == 1000 ? QStringLiteral("Max portect current 10A") : QStringLiteral("Max portect current 20A");
}

DriveBounds DriveBounds::ofVariant(int variant)
{
    DriveBounds b;
    b.ceiling = currentCeiling(variant);
    // Known means only that the code is not negative: code 7 counts as known yet has no ceiling.
    b.variantKnown = variant >= 0;
    return b;
}

DriveBounds DriveBounds::ofWords(const RegisterBlock &words)
{
    DriveBounds b = ofVariant(words[DriveVariant] >> 8);
    b.velocityLimit = words[VelocityLimit];
    return b;
}

DriveBounds DriveBounds::ofImage(const ParameterImage &image)
{
    DriveBounds b;
    if (image.held(DriveVariant)) {
        b = ofVariant(image.driveVariantCode());
    } else {
        // Variant 0 has the lower of the two ceilings. The flag makes windowMessage explain why it
        // applies.
        b.ceiling = currentCeiling(0);
        b.variantKnown = false;
    }
    // This has to follow the branch above, because ofVariant replaces the whole of b and would
    // reset the limit to -1.
    if (image.held(VelocityLimit))
        b.velocityLimit = image.word(VelocityLimit);
    return b;
}

ValueVerdict checkValue(const Parameter &p, const QString &text, const QLocale &locale, const DriveBounds &bounds,
                        Steps steps)
{
    // Trying to set a reported value throws even here, where a bad value would only give a
    // verdict.
    if (!p.writable)
        throw AppError(QStringLiteral("%1 is reported by the drive and cannot be set.").arg(QLatin1String(p.name)));
    // An item's index is its code, and case is ignored. Text that matches no item is still read as
    // a number, so a list also takes its codes.
    for (int i = 0; i < p.choiceCount; ++i) {
        if (text.trimmed().compare(QLatin1String(p.choices[i]), Qt::CaseInsensitive) == 0)
            return judged(p, i, bounds, locale, text.trimmed(), steps);
    }
    return steps == Steps::Nearest ? nearestValue(p, text, locale, bounds) : exactValue(p, text, locale, bounds);
}

uint16_t checkedBits(const Parameter &p, const QString &text, const QLocale &locale, const DriveBounds &bounds,
                     Steps steps)
{
    const ValueVerdict v = checkValue(p, text, locale, bounds, steps);
    if (!v.accepted())
        throw AppError(v.message);
    return v.bits;
}

ValueVerdict checkBits(const Parameter &p, int64_t bits, const DriveBounds &bounds, const QLocale &locale,
                       const QString &shown)
{
    // Bits outside the field are named as a plain integer, since the 16-bit cast would misname
    // them: 65541 would appear as 5.
    const QString named = !shown.isEmpty()               ? shown
        : bits < 0 || bits > p.mask                       ? integerText(bits)
                                                          : exactValueText(p, uint16_t(bits), locale);
    return judged(p, bits, bounds, locale, named, Steps::Exact);
}

QString effectiveRangeText(const Parameter &p, const DriveBounds &bounds, const QLocale &locale)
{
    return rangeFor(p, bounds, locale, Steps::Exact);
}

QString speedLimitNote(const Parameter &p, int64_t bits, const DriveBounds &bounds)
{
    // This only adds words. judged does not test the velocity limit, so a speed is not refused for
    // exceeding it.
    if (!isSpeedSetting(p) || bounds.velocityLimit < 0 || bits <= bounds.velocityLimit)
        return {};
    return QStringLiteral("the drive limits its speed to %1 RPM (VelocityLimit)")
        .arg(integerText(SpeedToRpm(uint16_t(bounds.velocityLimit))));
}

QString exactValueText(const Parameter &p, uint16_t code, const QLocale &locale)
{
    if (p.choiceCount > 0)
        return code < p.choiceCount ? QLatin1String(p.choices[code]) : integerText(code);
    // Code 1667 times 6 is 10002 tenths, "1000.2"; whole RPM from SpeedToRpm would give 1000,
    // which is not an exact step.
    const QString number = p.scale == Scale::Speed ? shortDecimalText(int64_t(code) * 6, 10, locale)
                                                   : parameterText(p, p.withBits(0, code), locale);
    return withUnit(p, number);
}
