#pragma once

#include <QString>

class DriveLink;
class ParameterImage;

// For every user command that would send: while a sequence holds the line
// (a download, a step test, a search) it is refused with "Download in
// progress", and this returns true.
bool refusedWhileDownloading(DriveLink &link);
// For every user command that would send: with the port closed it is
// refused with a message saying so, as while a download runs.
bool refusedToSend(DriveLink &link);
inline const QString kPortClosedText =
    QStringLiteral("Please connect the drive, and connected with the serial port open!");

// A setting that shares its register with others is written merged into
// the drive's word, so it waits for a read of that word: until then this
// says so ("what shares register ...") and returns true.
bool refusedUntilRead(DriveLink &link, const ParameterImage &image, int word, const QString &what);
