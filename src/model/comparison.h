#pragma once

#include "drivelink.h"

#include <QLocale>
#include <QString>
#include <vector>

struct Parameter;

// One setting that differs between two register blocks (a parameter file
// and a drive, say). parameter is null when the word differs only in bits
// that no parameter names; then the whole words are compared.
struct Difference {
    int word;
    const Parameter *parameter;
    uint16_t wanted; // the whole word on each side
    uint16_t held;

    QString name() const;
    // The two values in the parameter's unit, or as hexadecimal words.
    QString wantedText(const QLocale &locale) const;
    QString heldText(const QLocale &locale) const;
};

// A setting's name: its parameter's, or its register's when only bits no
// parameter names differ.
QString settingName(int word, const Parameter *parameter);
// Its value in the parameter's unit (without the unit's name), or the whole
// word in hexadecimal.
QString settingText(const Parameter *parameter, uint16_t word, const QLocale &locale);
// The same with the parameter's unit: "8.50 A".
QString textWithUnit(const Parameter *parameter, uint16_t word, const QLocale &locale);

// The words a download writes that are settings: all but the measured
// SvInputVoltage and CurFeedback, which change on their own.
bool isComparedSetting(int word);

// Every compared setting of wanted that held does not have, in word order,
// one row per differing parameter.
std::vector<Difference> compareSettings(const RegisterBlock &wanted, const RegisterBlock &held);
