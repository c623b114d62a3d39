#pragma once

#include "drivelink.h"
#include "wordwrite.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <vector>

struct Parameter;

// As the variant code: judge the current limit by the variant the words
// themselves hold (word 0's high byte), as a parameter file does.
constexpr int kVariantOfWords = -1;

// A setting whose value an entry of it would refuse: outside its range,
// no entry of its list, or a current limit above the drive's ceiling.
struct SettingFailure {
    const Parameter *parameter;
    uint16_t bits;   // its value as the word holds it; for a list, its code
    int ceiling = 0; // the ceiling it is above (0.01 A), or 0

    QString name() const;
    // "97.11 A", "130": the value in its unit.
    QString valueText(const QLocale &locale) const;
    // "0 to 20.00 A", "1, 2, 4, 5, 8 or 10": what it may be.
    QString rangeText(const QLocale &locale) const;
};

// Every setting a download of words would write that the drive is not to
// be given, one per parameter in the parameter table's order. The current
// limit is judged by variantCode's ceiling (kVariantOfWords: the words'
// own variant; a code without a ceiling leaves it unjudged). The measured
// SvInputVoltage and CurFeedback are no settings and are not looked at.
std::vector<SettingFailure> checkDownload(const RegisterBlock &words, int variantCode);
// The same for the settings of the words these writes send; variantCode is
// the drive's (one without a ceiling, such as -1, leaves it unjudged).
std::vector<SettingFailure> checkWrites(const std::vector<WordWrite> &writes, int variantCode);

// "CurrentLimit 97.11 A (0 to 20.00 A); InputSelect 130 (0 to 4)".
QString failuresText(const std::vector<SettingFailure> &failures, const QLocale &locale);
// The refusal of a parameter file: "The file was not downloaded: these
// values are outside what the drive accepts: ...".
QString notDownloadedText(const std::vector<SettingFailure> &failures, const QLocale &locale);
