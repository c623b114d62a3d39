#pragma once

#include "drivelink.h"
#include "wordwrite.h"

#include <QLocale>
#include <QString>
#include <vector>

struct Parameter;

// One row of "Compare With File...": a downloadable setting, as the file
// and the drive have it.
struct CompareRow {
    int word;
    const Parameter *parameter; // null: bits of the word that no parameter names
    uint16_t fileWord;
    uint16_t driveWord;
    bool differs; // as compareSettings finds it

    QString name() const;
    // Values as the window shows them: list items by their text, numbers in
    // the parameter's unit (without it); hexadecimal words for bits no
    // parameter names.
    QString fileText(const QLocale &locale) const;
    QString driveText(const QLocale &locale) const;
    QString unit() const;
};

// Every setting the comparison covers (the measured words 28 and 29 are left
// out), in the parameter table's order; a word that differs only in bits no
// parameter names gets a row of its own.
std::vector<CompareRow> compareRows(const RegisterBlock &file, const RegisterBlock &drive);

// The writes that put the file's value of each ticked row into the drive:
// one per word, the file's bits of each ticked setting merged into the drive's
// word, so that the settings not ticked keep the drive's value.
std::vector<WordWrite> writesFor(const std::vector<CompareRow> &rows, const std::vector<bool> &ticked);

// The table as tab-separated text: a header row "Setting File Drive Unit
// Differs", then one line per row, the last column "yes" or "no".
QString compareTableText(const std::vector<CompareRow> &rows, const QLocale &locale);
