/*
 * Loads and saves a parameter image as a raw binary file, turning each failure into an AppError
 * with text for the user.
 */
#include "paramfile.h"

#include "apperror.h"
#include "parameterimage.h"

#include <QFile>
#include <QFileInfo>

// The image changes only on success, since fromFileBytes checks the size before it stores
// anything.
void LoadBinFileToServoPra(const QString &fileName, ParameterImage &image)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2.").arg(fileName, file.errorString()));
    // Read one byte more than wanted to see a file that is too long.
    const QByteArray bytes = file.read(ParameterImage::kFileBytes + 1);
    // read() can return fewer bytes after an error, so this is tested before the size; otherwise a
    // failing disk would be reported as a wrong file.
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2.").arg(fileName, file.errorString()));
    if (!image.fromFileBytes(bytes))
        throw AppError(QStringLiteral("Not a parameter file: %1 must be exactly %2 bytes.")
                           .arg(QFileInfo(fileName).fileName())
                           .arg(ParameterImage::kFileBytes));
}

// How the bytes reach the disk is up to the writer, which also supplies the reason on failure.
void SaveServoPraToBinFile(const QString &fileName, const ParameterImage &image, const FileWriter &writer)
{
    QString error;
    if (!writer.write(fileName, image.toFileBytes(), &error))
        throw AppError(QStringLiteral("Cannot save %1: %2.").arg(fileName, error));
}
