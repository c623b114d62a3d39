/*
 * Holds the table that gives each named value its place in the register block, its scale and its
 * unit, and the conversions that work from a row. Callers find a row by name, then pass it with
 * the whole register word; the row's shift and mask pick out the bits, and its scale selects how
 * they become text or a number. The range text and the check of an entry both rest on maxBits(),
 * so what a refusal names and what is accepted agree.
 */
#include "parametertable.h"

#include "apperror.h"
#include "parameterimage.h"
#include "units.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace {

// In this and the lists below, an item's position is the register value it stands for: 2 in
// kInputModes is "Internal setting". Reordering a list changes what is shown for a stored value.
constexpr const char *kInputModes[] = {"analog  input", "PWM mode input", "Internal setting", "X1,X2,X3 Sel mode1",
                                   "X1,X2,X3 Sel mode2"};
constexpr const char *kHallPhases[] = {"Deg_60", "Deg_120", "Deg_300", "Deg_240"};
constexpr const char *kEnLevels[] = {"Active low", "Active high"};
constexpr const char *kBkLevels[] = {"high Level Brake", "low Level Brake"};
constexpr const char *kFrLevels[] = {"low Level Positive", "high Level Positive"};
constexpr const char *kLastSpeedSources[] = {"Internal", "Sv analog Input"};

constexpr uint16_t kWord = 0xFFFF;

// A writable value that fills its word: with the full mask and no shift, bitsOf() returns the word
// unchanged.
constexpr Parameter setting(const char *name, int word, Scale scale, const char *unit, const char *label,
                  bool trimmed = false)
{
    return {name, word, kWord, 0, scale, unit, label, trimmed, true};
}

constexpr Parameter speed(const char *name, int word, const char *label = "Speed")
{
    return setting(name, word, Scale::Speed, "RPM", label);
}

// N is taken from the list itself, so adding an item also raises the highest value that maxBits()
// allows.
template <int N>
constexpr Parameter choice(const char *name, int word, uint16_t mask, int shift, const char *const (&items)[N])
{
    return {name, word, mask, shift, Scale::Plain, "", name, false, true, items, N};
}

// The mask applies after the shift: X1X2X3 has 0x7 and 3, which takes bits 3 to 5 of its word.
constexpr Parameter live(const char *name, int word, Scale scale, const char *unit, uint16_t mask = kWord, int shift = 0,
               bool trimmed = false)
{
    return {name, word, mask, shift, scale, unit, name, trimmed, false};
}

constexpr Parameter bit(const char *name, int word, int bitNo)
{
    return live(name, word, Scale::Plain, "", 1, bitNo);
}

} // namespace

// Settings in register order, then what the drive measures and reports.
// Constant-initialised, so other files' start-up code may read it.
constexpr std::array<Parameter, 46> kParameters = {{
    setting("Ci", Ci, Scale::Plain, "", "Ci"),
    setting("CurrentLimit", CurrentLimit, Scale::Hundredths, "A", "Current limit"),
    setting("OverCurTime", OverCurTime, Scale::TwoMs, "ms", "OverCur time"),
    setting("Vp", Vp, Scale::Plain, "", "Vp"),
    setting("Vi", Vi, Scale::Plain, "", "Vi"),
    speed("MaxInputSpeed", MaxInputSpeed),
    speed("InternalSpeed", InternalSpeed),
    choice("HallPhase", HallPhasePolePair, 0x3, 8, kHallPhases),
    {"PolePairs", HallPhasePolePair, 0xFF, 0, Scale::PolePairCode, "", "Pole pairs", false, true},
    choice("InputSelect", InputSelect, kWord, 0, kInputModes),
    speed("VelocityLimit", VelocityLimit, "Velocity limit"),
    setting("RiseTime", RiseTime, Scale::Tenths, "s", "Rise time", true),
    setting("DecTime", DecTime, Scale::Tenths, "s", "Dec time", true),
    speed("Speed0", Speed0),
    speed("Speed1", Speed0 + 1),
    speed("Speed2", Speed0 + 2),
    speed("Speed3", Speed0 + 3),
    speed("Speed4", Speed0 + 4),
    speed("Speed5", Speed0 + 5),
    speed("Speed6", Speed0 + 6),
    speed("Speed7", Speed7),
    choice("EnPolarity", SignalPolarity, 1, 0, kEnLevels),
    choice("BkPolarity", SignalPolarity, 1, 1, kBkLevels),
    choice("FrPolarity", SignalPolarity, 1, 2, kFrLevels),
    choice("LastSpeedSource", SignalPolarity, 1, 8, kLastSpeedSources),
    speed("StopVel", StopVel, "Stop velocity"),

    live("DriveVariant", DriveVariant, Scale::Plain, "", 0xFF, 8),
    live("AdcOffset", AdcOffset, Scale::Reading5V, "V"),
    live("SupplyVoltage", SupplyVoltage, Scale::Hundredths, "V", kWord, 0, true),
    live("VelFeed", VelFeed, Scale::Speed, "RPM"),
    live("VelFeedback", VelFeedback, Scale::Speed, "RPM"),
    live("HallStates", HallStates, Scale::Bits, "", 0x7),
    bit("EnPin", IoStates, 0),
    bit("BkPin", IoStates, 1),
    bit("FrPin", IoStates, 2),
    live("X1X2X3", IoStates, Scale::Bits, "", 0x7, 3),
    live("WarningStates", WarningStates, Scale::Plain, ""),
    bit("Short", WarningStates, 0),
    bit("HallValueError", WarningStates, 1),
    bit("HallPulseError", WarningStates, 2),
    bit("OverCurrent", WarningStates, 3),
    bit("LowVoltage", WarningStates, 4),
    bit("OverVoltage", WarningStates, 5),
    bit("SoftDisable", WarningStates, 6),
    live("SvInputVoltage", SvInputVoltage, Scale::Reading5V, "V"),
    live("CurFeedback", CurFeedback, Scale::SignedHundredths, "A"),
}};
// Too few rows would still compile, the rest being zero-filled; a null name in the last one shows
// it.
static_assert(kParameters.back().name != nullptr, "every row of the table is filled");

int Parameter::decimals() const
{
    switch (scale) {
    case Scale::Hundredths:
    case Scale::SignedHundredths:
    case Scale::Reading5V:
        return 2;
    case Scale::Tenths:
        return 1;
    default:
        return 0;
    }
}

uint16_t Parameter::maxBits() const
{
    // The list bounds a choice, not its mask: InputSelect has the full mask but five items, so its
    // highest value is 4.
    if (choiceCount > 0)
        return uint16_t(choiceCount - 1);
    // Takes the last code as the highest, so PolePairCodes has to ascend.
    if (scale == Scale::PolePairCode)
        return uint16_t(PolePairCodes.back());
    return mask;
}

const Parameter *findParameter(const QString &name)
{
    for (const Parameter &p : kParameters) {
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// Finds the row by binary search in an index of pointers built on the first call. Unlike
// findParameter() it minds the case, and it throws AppError for a name that is not there.
const Parameter &parameterNamed(const char *name)
{
    // Sorted once: the displays look up some twenty names on every read.
    static const std::array<const Parameter *, kParameters.size()> byName = [] {
        std::array<const Parameter *, kParameters.size()> index{};
        for (size_t i = 0; i < kParameters.size(); ++i)
            index[i] = &kParameters[i];
        std::sort(index.begin(), index.end(),
                  [](const Parameter *a, const Parameter *b) { return std::strcmp(a->name, b->name) < 0; });
        return index;
    }();
    // The search must compare just as the sort above does. lower_bound gives the first name not
    // less than the one sought, which may be another name or the end, hence the check that
    // follows.
    const auto it = std::lower_bound(byName.begin(), byName.end(), name,
                                     [](const Parameter *p, const char *n) { return std::strcmp(p->name, n) < 0; });
    if (it == byName.end() || std::strcmp((*it)->name, name) != 0)
        throw AppError(QStringLiteral("No parameter %1").arg(QLatin1String(name)));
    return **it;
}

// Takes the whole register word, not bits already extracted. The text carries no unit; withUnit()
// adds it.
QString parameterText(const Parameter &p, uint16_t word, const QLocale &locale)
{
    const uint16_t bits = p.bitsOf(word);
    switch (p.scale) {
    case Scale::Plain:
    case Scale::PolePairCode:
        return integerText(bits);
    case Scale::Hundredths:
        return p.trimmed ? shortDecimalText(bits, 100, locale) : twoDecimalText(bits, 100, locale);
    case Scale::Tenths:
        return shortDecimalText(bits, 10, locale);
    case Scale::TwoMs:
        // Widened before doubling, since the result can pass 16 bits: 175 gives 350, and 65535
        // gives 131070.
        return integerText(int64_t(bits) * 2);
    case Scale::Speed:
        return integerText(SpeedToRpm(bits));
    case Scale::Reading5V:
        // The product is passed undivided with its divisor, so no fraction is lost here: 32768
        // gives 163840 over 65536, which is 2.5 V.
        return twoDecimalText(int64_t(bits) * 5, 65536, locale);
    case Scale::SignedHundredths:
        // The cast brings back the sign that the unsigned bits hide: 0xFF9C is -100, so -1 A.
        return twoDecimalText(int16_t(bits), 100, locale);
    case Scale::Bits: {
        QString text;
        // The mask decides which digits appear, so leading zeros stay. For X1X2X3 the word 0x28
        // shifted by 3 gives 5, shown as "101"; 0x08 gives "001".
        for (int b = 15; b >= 0; --b) {
            if ((p.mask >> b) & 1)
                text += (bits >> b) & 1 ? QLatin1Char('1') : QLatin1Char('0');
        }
        return text;
    }
    }
    // The switch names every Scale and has no default, which lets a compiler warn when a new one
    // is left out; only a value outside the enum gets here.
    return {};
}

QString withUnit(const Parameter &p, const QString &number)
{
    // Reads the unit's first character, so a row without a unit needs "" and not a null pointer.
    return *p.unit ? number + QLatin1Char(' ') + QLatin1String(p.unit) : number;
}

// Uses the same scales as parameterText() but is not rounded to the decimals shown: a Reading5V of
// 1 is about 0.000076 here. Pole-pair codes and bit groups come back as their plain number.
double parameterValue(const Parameter &p, uint16_t word)
{
    const uint16_t bits = p.bitsOf(word);
    switch (p.scale) {
    case Scale::Hundredths: return bits / 100.0;
    case Scale::Tenths: return bits / 10.0;
    case Scale::TwoMs: return bits * 2.0;
    case Scale::Speed: return SpeedToRpm(bits);
    case Scale::Reading5V: return bits * 5.0 / 65536.0;
    case Scale::SignedHundredths: return int16_t(bits) / 100.0;
    default: return bits;
    }
}

// parameterText() shifts the word down itself, so the highest bits are first moved up to their
// place: for HallPhase, 3 becomes 0x300 and is shown as 3.
QString rangeText(const Parameter &p, const QLocale &locale)
{
    if (p.scale == Scale::PolePairCode) {
        QStringList codes;
        for (int code : PolePairCodes)
            codes.append(integerText(code));
        // Taken off the list so that "or" and not a comma precedes it; this needs at least one
        // code.
        const QString last = codes.takeLast();
        return codes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    }
    // The highest text that still fits: halved milliseconds round down.
    const QString highest = p.scale == Scale::TwoMs ? integerText(int64_t(p.maxBits()) * 2 + 1)
                                                    : parameterText(p, uint16_t(p.maxBits() << p.shift), locale);
    const QString unit = *p.unit ? QStringLiteral(" ") + QLatin1String(p.unit) : QString();
    return QStringLiteral("0 to %1%2").arg(highest, unit);
}

// Takes 64 bits so that an entry too large is still seen as such: cut to 16 bits first, 65536
// would become 0 and pass. The codes for pole pairs have gaps, so there a value must match one
// exactly instead of lying below the highest.
bool acceptedBits(const Parameter &p, int64_t bits)
{
    if (p.scale == Scale::PolePairCode)
        return std::find(PolePairCodes.begin(), PolePairCodes.end(), bits) != PolePairCodes.end();
    return bits >= 0 && bits <= p.maxBits();
}
