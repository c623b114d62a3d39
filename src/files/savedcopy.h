#pragma once

#include <QString>

class ParameterImage;

// What a file saved from the window's copy would hold where the copy does
// not hold the drive's values: the values read from a drive before the
// port was opened again (naming port, address and time), a file's, values
// sent without confirmation, or 0; a sentence or two ending in a full stop.
// Empty when every downloaded setting holds the drive's value.
QString unheldCopyText(const ParameterImage &image);
