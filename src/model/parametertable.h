#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>

// How the bits of a parameter stand for its value in its unit.
enum class Scale {
    Plain,            // the bits themselves, no unit
    Hundredths,       // 0.01 of the unit (A, V)
    Tenths,           // 0.1 s
    TwoMs,            // 2 ms; entered milliseconds are halved, truncated
    Speed,            // 0.01 revolution per second, in whole RPM
    Reading5V,        // a 16-bit reading, 65536 = 5 V
    SignedHundredths, // two's complement, 0.01 A
    PolePairCode,     // one of PolePairCodes
    Bits,             // shown as binary digits, the highest first
};

// Decimals of the unit wherever a value is written as a number of fixed
// form (the command-line tool, its JSON, the recording, the Monitor page):
// the last digit weighs about one step of the register, so neighbouring
// readings stay apart without digits the drive cannot tell.
constexpr int writtenDecimals(Scale scale)
{
    switch (scale) {
    case Scale::Hundredths:       // 0.01 A, 0.01 V
    case Scale::SignedHundredths: // 0.01 A
        return 2;
    case Scale::Tenths: // 0.1 s
        return 1;
    case Scale::Reading5V: // 5 V / 65536 = 0.076 mV
        return 4;
    case Scale::Speed: // 0.6 RPM: whole RPM, as entered
    case Scale::TwoMs: // 2 ms
    case Scale::Plain:
    case Scale::PolePairCode:
    case Scale::Bits: // digits, not a number
        return 0;
    }
    return 0;
}

// One named value of the register block: a whole word, or some bits of one.
// The window, the parameter files, the command-line tool and the monitor
// all read their names, units, conversions and ranges from here.
struct Parameter {
    const char *name;   // the register map's name; its own name for some bits of a word
    int word;           // image word, register 0x8000 + word
    uint16_t mask;      // its bits, after shifting the word right by shift
    int shift;
    Scale scale;
    const char *unit;   // "A", "ms", "s", "RPM", "V" or ""
    const char *label;  // how a refusal names it: "Current limit must be ..."
    bool trimmed;       // decimals shown without trailing zeros
    bool writable;      // false for what the drive measures or reports
    const char *const *choices = nullptr; // list items by value, if it is a choice
    int choiceCount = 0;

    uint16_t bitsOf(uint16_t word) const { return uint16_t((word >> shift) & mask); }
    // word with this parameter's bits replaced, the other bits kept.
    uint16_t withBits(uint16_t word, uint16_t bits) const
    {
        return uint16_t((word & ~(mask << shift)) | ((bits & mask) << shift));
    }
    // Decimals of the value in its unit: 0, 1 or 2.
    int decimals() const;
    // The highest value that fits, in the parameter's own bits.
    uint16_t maxBits() const;
};

extern const std::array<Parameter, 46> kParameters;

// By name, case-insensitively; nullptr when there is none.
const Parameter *findParameter(const QString &name);
// By name, for names that exist; a missing name is a programming error.
const Parameter &parameterNamed(const char *name);

// The value of the parameter held in word, in its unit, as the window
// shows it (without the unit, with the locale's decimal separator).
QString parameterText(const Parameter &p, uint16_t word, const QLocale &locale);
// number followed by the parameter's unit, if it has one: "10.00 A", "350".
QString withUnit(const Parameter &p, const QString &number);
// The value in its unit as a number, for scripts and files.
double parameterValue(const Parameter &p, uint16_t word);
// The range alone: "0 to 6553.5 s", "1, 2, 4, 5, 8 or 10".
QString rangeText(const Parameter &p, const QLocale &locale);
// Whether an entry may set the parameter's bits to this value: within its
// range, and for the pole pairs one of PolePairCodes.
bool acceptedBits(const Parameter &p, int64_t bits);
