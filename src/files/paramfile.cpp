/*
 * Moves a ParameterImage to and from its 64-byte file, and turns a failure in either direction
 * into an AppError that names the file. Loading passes the image's size to readRegularFile as the
 * limit; saving leaves the writing to the FileWriter.
 */
#include "paramfile.h"

#include "apperror.h"
#include "parameterimage.h"
#include "regularfile.h"

#include <QFileInfo>

void LoadBinFileToServoPra(const QString &fileName, ParameterImage &image)
{
    const QString shortName = QFileInfo(fileName).fileName();
    // Anything longer is no parameter file, and is not read at all.
    const RegularFileRead file = readRegularFile(fileName, ParameterImage::kFileBytes);
    switch (file.status) {
    case RegularFileRead::Read:
    // Too long a file goes on to the size check below, so that it gets the same message as one too
    // short.
    case RegularFileRead::TooLarge:
        break;
    case RegularFileRead::NotRegular:
        throw AppError(QStringLiteral("Not a parameter file: %1 is not a regular file.").arg(shortName));
    case RegularFileRead::Missing:
    case RegularFileRead::Failed:
        throw AppError(QStringLiteral("Cannot read %1: %2.").arg(fileName, file.error));
    }
    // The status is tested first, so the image is offered the bytes of a complete read only.
    if (file.status != RegularFileRead::Read || !image.fromFileBytes(file.bytes))
        throw AppError(QStringLiteral("Not a parameter file: %1 must be exactly %2 bytes.")
                           .arg(shortName)
                           .arg(ParameterImage::kFileBytes));
}

void SaveServoPraToBinFile(const QString &fileName, const ParameterImage &image, const FileWriter &writer)
{
    QString error;
    if (!writer.write(fileName, image.toFileBytes(), &error))
        throw AppError(QStringLiteral("Cannot save %1: %2.").arg(fileName, error));
}
