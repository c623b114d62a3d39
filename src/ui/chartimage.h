#pragma once

#include <QString>
#include <QStringList>

class ChartPair;
class FileWriter;

// Saving the charts as a picture: PNG (pixels, as on screen) or SVG (lines
// that stay sharp at any size).
enum class ChartImageType { Png, Svg };

// The file types the save dialog offers, PNG first.
QStringList chartImageTypes();

// The name to write and its type: a name that ends in .png or .svg (any
// case) keeps it and is that type; any other name gets the suffix of the
// type chosen in the dialog.
struct ChartImageFile {
    QString path;
    ChartImageType type;
};
ChartImageFile chartImageFile(const QString &typed, const QString &chosenType);

// The picture's bytes, then the file written whole: false, with the reason
// in *error, leaves what was there before.
QByteArray chartImageBytes(const ChartPair &charts, ChartImageType type);
bool writeChartImage(const ChartPair &charts, const ChartImageFile &file, const FileWriter &writer, QString *error);
