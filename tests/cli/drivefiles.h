#pragma once

// The simulated drive's registers as it starts, and parameter files made
// from them: for the tests that run the command-line tool against it.
#include <QByteArray>
#include <QFile>
#include <QMap>

// The simulated drive's registers as it starts.
inline constexpr int kStart[32] = {0x0100, 200, 1000, 50, 32768, 2400, 300, 50, 0, 0, 0, 1, 0, 5000, 1667, 0x0102,
                                   2, 6667, 10, 10, 0, 833, 1667, 2500, 3333, 4167, 5000, 5833, 0, 0, 1, 83};

// A 64-byte parameter file: the drive's start values with some changed.
inline QByteArray parameterFile(const QMap<int, int> &changes)
{
    QByteArray bytes;
    for (int k = 0; k < 32; ++k) {
        const int w = changes.value(k, kStart[k]);
        bytes.append(char(w & 0xFF)).append(char(w >> 8));
    }
    return bytes;
}

// That file written at path; false when it could not be.
inline bool writeParameterFile(const QString &path, const QMap<int, int> &changes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(parameterFile(changes)) == 64;
}
