/*
 * Draws the chart pair as a PNG or SVG picture and saves it. chartImageFile() settles the path and
 * type, chartImageBytes() renders in memory through the same paintPicture() for both types, and
 * writeChartImage() passes the finished bytes to the FileWriter.
 */
#include "chartimage.h"

#include "chartpair.h"
#include "filewriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace {

const QString kPngType = QStringLiteral("PNG image (*.png)");
const QString kSvgType = QStringLiteral("SVG image (*.svg)");

} // namespace

QStringList chartImageTypes()
{
    return {kPngType, kSvgType};
}

ChartImageFile chartImageFile(const QString &typed, const QString &chosenType)
{
    // A known suffix wins over the type chosen: "run.PNG" stays a PNG even with SVG chosen. Other
    // names have the suffix appended, so "run.v2" becomes "run.v2.png".
    const QString suffix = QFileInfo(typed).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return {typed, ChartImageType::Png};
    if (suffix == QLatin1String("svg"))
        return {typed, ChartImageType::Svg};
    if (chosenType == kSvgType)
        return {typed + QStringLiteral(".svg"), ChartImageType::Svg};
    return {typed + QStringLiteral(".png"), ChartImageType::Png};
}

QByteArray chartImageBytes(const ChartPair &charts, ChartImageType type)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (type == ChartImageType::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(charts.size());
        svg.setViewBox(charts.rect());
        svg.setTitle(QStringLiteral("Monitor charts"));
        // Declared after the generator so that it ends first, which completes the SVG in the
        // buffer before the bytes are returned.
        QPainter painter(&svg);
        charts.paintPicture(painter);
    } else {
        QImage image(charts.size(), QImage::Format_RGB32);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            charts.paintPicture(painter);
        }
        image.save(&buffer, "PNG");
    }
    return bytes;
}

bool writeChartImage(const ChartPair &charts, const ChartImageFile &file, const FileWriter &writer, QString *error)
{
    return writer.write(file.path, chartImageBytes(charts, file.type), error);
}
