/*
 * Turns a parameter file of either kind into a block of 32 words and back, choosing the kind by
 * the name's suffix in both directions. A text file goes through readTextFile, which turns a
 * failed read or a faulty text into one AppError; a .esp goes through a ParameterImage. Either way
 * the result carries a mask of the bits the file sets, so that its words can be laid over another
 * base later without reading the file again. heldWords and imageOf convert between an image and a
 * plain block.
 */
#include "parameterfiles.h"

#include "apperror.h"
#include "parameterimage.h"
#include "paramfile.h"
#include "regularfile.h"

#include <QFileInfo>
#include <QStringList>

namespace {

constexpr qint64 kMaxTextBytes = 256 * 1024; // some forty times a whole set with a long note

TextParameterSet readTextFile(const QString &path, int ceilingVariant)
{
    const QString shortName = QFileInfo(path).fileName();
    const RegularFileRead file = readRegularFile(path, kMaxTextBytes);
    switch (file.status) {
    case RegularFileRead::Read:
        break;
    case RegularFileRead::TooLarge:
        throw AppError(QStringLiteral("Not a parameter file: %1 is larger than %2 KiB.").arg(shortName).arg(kMaxTextBytes / 1024));
    case RegularFileRead::NotRegular:
        throw AppError(QStringLiteral("Not a parameter file: %1 is not a regular file.").arg(shortName));
    case RegularFileRead::Missing:
    case RegularFileRead::Failed:
        throw AppError(QStringLiteral("Cannot read %1: %2.").arg(path, file.error));
    }
    std::vector<TextFileProblem> problems;
    const TextParameterSet set = TextParameterSet::read(file.bytes, ceilingVariant, &problems);
    if (!problems.empty()) {
        QStringList lines;
        for (const TextFileProblem &p : problems)
            lines << QStringLiteral("%1: line %2: %3").arg(shortName, QString::number(p.line), p.reason);
        throw AppError(lines.join(QLatin1Char('\n')));
    }
    return set;
}

} // namespace

ParameterFileRead readParameterFile(const QString &path, const RegisterBlock &base, int ceilingVariant)
{
    ParameterFileRead read;
    read.text = isTextParameterFile(path);
    if (read.text) {
        const TextParameterSet set = readTextFile(path, ceilingVariant);
        read.held = set.held();
        // With the default base of zeros, the bits the file does not set come out 0.
        read.words = set.over(base);
        read.note = set.note();
    } else {
        ParameterImage image;
        LoadBinFileToServoPra(path, image);
        read.words = image.words();
        // A .esp sets all 16 bits of each word, so over() gives its words back whatever the base:
        // base & ~0xFFFF leaves nothing.
        read.held.fill(0xFFFF);
    }
    return read;
}

RegisterBlock ParameterFileRead::over(const RegisterBlock &base) const
{
    return laidOver(words, held, base);
}

void writeParameterFile(const QString &path, const RegisterBlock &words, const TextFileStamp &stamp,
                        const FileWriter &writer)
{
    if (!isTextParameterFile(path)) {
        SaveServoPraToBinFile(path, imageOf(words), writer);
        return;
    }
    QString error;
    if (!writer.write(path, parameterSetText(words, stamp), &error))
        throw AppError(QStringLiteral("Cannot save %1: %2.").arg(path, error));
}

QString notLoadableText(const QString &fileName, const std::vector<SettingFailure> &failures,
                        const QLocale &locale)
{
    return QStringLiteral("%1 is saved, but the tool will not load it back: these values are outside what the "
                          "drive accepts: %2.")
        .arg(fileName, failuresText(failures, locale));
}

RegisterBlock heldWords(const ParameterImage &image)
{
    RegisterBlock words{};
    for (int k = 0; k < kImageWords; ++k)
        words[size_t(k)] = image.held(k) ? image.word(k) : 0;
    return words;
}

ParameterImage imageOf(const RegisterBlock &words)
{
    ParameterImage image;
    for (int k = 0; k < kImageWords; ++k)
        image.setWord(k, words[size_t(k)]);
    return image;
}
