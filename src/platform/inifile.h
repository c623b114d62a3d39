#pragma once

#include "filewriter.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// A small INI reader/writer that works entry by entry: a write replaces the
// line of that section and key, or adds one, and leaves every other line of
// the file (comments, other sections and keys, line ends) byte for byte as
// it was. Section and key names compare case-insensitively. A file that is
// not valid UTF-8 is GBK (as written on Chinese Windows), and the lines
// written into it are GBK too; a new file is UTF-8.
class IniFile {
public:
    explicit IniFile(const QString &path, const FileWriter &writer = FileWriter::standard())
        : m_path(path), m_writer(&writer)
    {
    }
    const QString &path() const { return m_path; }

    // Missing file, section or key give the default. Up to 2047 characters.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int32_t readInteger(const QString &section, const QString &key, int32_t defaultValue) const;

    // Writes through to the file at once; a missing file is created.
    // Throws AppError("Unable to write to <path>") when it cannot.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int32_t value);

private:
    struct Line {
        QByteArray bytes; // as in the file, without the line end
        QByteArray end;   // "\r\n", "\n", or empty on a last line without one
        QString text;
    };
    struct Contents {
        QByteArray bom;
        std::vector<Line> lines;
        bool gbk = false;
        QByteArray lineEnd = "\n"; // of lines we add
    };
    Contents load() const;
    // Index of the key's line within the section, or -1; sectionEnd gets the
    // index after the section's last entry (-1 when there is no section).
    static int findKey(const std::vector<Line> &lines, const QString &section, const QString &key,
                       int *sectionStart, int *sectionEnd);

    QString m_path;
    const FileWriter *m_writer;
};
