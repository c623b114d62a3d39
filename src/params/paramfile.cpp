#include "paramfile.h"

#include "apperror.h"
#include "parameterimage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void LoadBinFileToServoPra(const QString &fileName, ParameterImage &image)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2.").arg(fileName, file.errorString()));
    // Read one byte more than wanted to see a file that is too long.
    const QByteArray bytes = file.read(ParameterImage::kFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2.").arg(fileName, file.errorString()));
    if (!image.fromFileBytes(bytes))
        throw AppError(QStringLiteral("Not a parameter file: %1 must be exactly %2 bytes.")
                           .arg(QFileInfo(fileName).fileName())
                           .arg(ParameterImage::kFileBytes));
}

void SaveServoPraToBinFile(const QString &fileName, const ParameterImage &image)
{
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    const QByteArray bytes = image.toFileBytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot save %1: %2.").arg(fileName, file.errorString()));
}
