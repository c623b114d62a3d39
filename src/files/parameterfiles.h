#pragma once

#include "drivelink.h"
#include "filewriter.h"
#include "settingscheck.h"
#include "textparamfile.h"

#include <QString>

class ParameterImage;

// The file dialogs' filters: the 64-byte .esp first, the default.
inline const QString kParameterFileFilters = QStringLiteral("*.esp (*.esp);;*.bldc.json (*.bldc.json)");

// A parameter file of either kind, as the 32 words of an image.
struct ParameterFileRead {
    RegisterBlock words{};
    RegisterBlock held{}; // the bits the file sets: all of a .esp's
    bool text = false;    // a .bldc.json file
    QString note;         // a text file's

    // The file's bits laid over another base, such as a drive read later.
    RegisterBlock over(const RegisterBlock &base) const;
};

// The one way to read a parameter file, by its suffix. A ".bldc.json" is
// read strictly (see TextParameterSet::read; ceilingVariant judges its
// current limit, kVariantOfWords: the file's own variant) and its settings
// and variant laid over base, which fills what a text file does not say.
// Any other name is a 64-byte .esp, base unused. Throws AppError naming the
// file and, for a text file, every problem with its line.
ParameterFileRead readParameterFile(const QString &path, const RegisterBlock &base = {},
                                    int ceilingVariant = kVariantOfWords);

// Writes words by the name's suffix: a ".bldc.json" as text with stamp,
// any other name as 64 bytes. Whole or not at all; throws AppError.
void writeParameterFile(const QString &path, const RegisterBlock &words, const TextFileStamp &stamp,
                        const FileWriter &writer = FileWriter::standard());

// After saving words that a load of the file would refuse (see
// checkDownload): "NAME is saved, but the tool will not load it back: these
// values are outside what the drive accepts: ...", the values named as a
// load names them.
QString notLoadableText(const QString &fileName, const std::vector<SettingFailure> &failures,
                        const QLocale &locale);

// The words image holds a drive's or a file's value for (see
// ParameterImage::held), 0 for the others: what a text file is laid over.
RegisterBlock heldWords(const ParameterImage &image);
ParameterImage imageOf(const RegisterBlock &words);
