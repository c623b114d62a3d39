#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing files the user names, where the name may stand for
// a FIFO, a device or a folder. A plain open of a FIFO waits for a writer
// forever, and /dev/zero never ends, so anything that is not a regular
// file is refused before it is opened, and every open is non-blocking and
// checked again on the open descriptor in case the name changed between.
struct RegularFileRead {
    enum Status {
        Read,       // bytes hold the whole file
        Missing,    // no such file
        NotRegular, // a FIFO, device, socket or folder: not opened, or closed unread
        TooLarge,   // larger than the limit: not read
        Failed,     // error holds the system's reason
    };
    Status status = Failed;
    QByteArray bytes;
    QString error;
};

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes);

// True when path names something that exists and is not a regular file
// (symbolic links followed); a missing path is not special.
bool isSpecialFile(const QString &path);

// The reason given when a name is no regular file.
inline const QString kNotRegularFile = QStringLiteral("Not a regular file");
