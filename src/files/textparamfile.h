#pragma once

#include "drivelink.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// ".bldc.json": a parameter set as text a person can read, review and keep
// in git. One settable parameter a line, in the parameter table's order,
// each value in its unit, so that a diff shows one line per changed value.
// The 64-byte ".esp" stays the default.
inline const QString kTextParameterSuffix = QStringLiteral(".bldc.json");
bool isTextParameterFile(const QString &path);

// What a text file tells about itself beside the values.
struct TextFileStamp {
    QString tool;    // "bldc-config 1.4.0"
    QDateTime saved; // written as ISO 8601 UTC
    QString note;    // free text, left out when empty
};
// This tool and the present time.
TextFileStamp stampNow(const QString &note = {});

// The file's text for words: the variant of word 0's high byte with its
// edition, then every settable parameter. A list code that names no item
// is written as its number, which reading then refuses, as a download of
// it would be refused.
QByteArray parameterSetText(const RegisterBlock &words, const TextFileStamp &stamp);

// base with the bits held marks taken from words.
RegisterBlock laidOver(const RegisterBlock &words, const RegisterBlock &held, const RegisterBlock &base);

struct TextFileProblem {
    int line;
    QString reason; // "CurrentLimit 97.11 A is outside 0 to 20.00 A (Max portect current 20A)"
};

// A text file as read: the words it sets, and what it does not say, which
// comes from elsewhere (a drive, a .esp) when it becomes a whole image.
class TextParameterSet {
public:
    // Every problem of the text, by line; none when it may be used. Values
    // must each be an exact step of the drive in the parameter's unit, and
    // within its range; the current limit not above the ceiling of
    // ceilingVariant (kVariantOfWords: the file's own variant).
    static TextParameterSet read(const QByteArray &utf8, int ceilingVariant, std::vector<TextFileProblem> *problems);

    int variant() const { return m_words[0] >> 8; }
    const QString &note() const { return m_note; }
    // base with the file's settings laid over it, word 0's high byte its
    // variant. Word 0's low byte, the measured words and the bits of a
    // settings word that no parameter names are base's.
    RegisterBlock over(const RegisterBlock &base) const { return laidOver(m_words, m_held, base); }
    // The bits of each word the file sets.
    const RegisterBlock &held() const { return m_held; }

private:
    RegisterBlock m_words{};
    RegisterBlock m_held{};
    QString m_note;

    friend class TextSetReader;
};
