#pragma once

#include "filewriter.h"

#include <QString>

class ParameterImage;

// Reads a 64-byte parameter file into the image. Throws AppError, and
// leaves the image as it was, for a missing, unreadable or wrong-sized file
// and, without waiting on it, for a FIFO, a device or a folder.
void LoadBinFileToServoPra(const QString &fileName, ParameterImage &image);

// Writes the image as a 64-byte parameter file. The bytes go to a temporary
// file in the same folder that replaces the target only when complete, so
// a failed save leaves an existing file intact; in a folder where no
// temporary file can be made, the file is rewritten in place. A FIFO, a
// device or a folder of that name is refused at once. Throws AppError on
// failure.
void SaveServoPraToBinFile(const QString &fileName, const ParameterImage &image,
                           const FileWriter &writer = FileWriter::standard());
