#pragma once

#include "filewriter.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// A small INI reader/writer. The file is read once, when the object is
// made; reads and writes work on that copy, and save() writes it back in
// one go. A write replaces the line of that section and key, or adds one,
// and every other line of the file (comments, other sections and keys,
// line ends) stays byte for byte as it was. Section and key names compare
// case-insensitively. A file that is not valid UTF-8 is GBK (as written on
// Chinese Windows), and the lines written into it are GBK too; a new file
// is UTF-8.
//
// Only a regular file of at most kMaxBytes is read. Anything else (a FIFO,
// a device, a folder, a huge or unreadable file) is refused without
// blocking: the reads give their defaults, refusal() says why, and save()
// leaves the file alone.
class IniFile {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    explicit IniFile(const QString &path, const FileWriter &writer = FileWriter::standard());
    const QString &path() const { return m_path; }
    // Empty when the file was read or does not exist; else a message for
    // the user.
    const QString &refusal() const { return m_refusal; }

    // Missing file, section or key give the default. Up to 2047 characters.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int32_t readInteger(const QString &section, const QString &key, int32_t defaultValue) const;

    // Change the copy only; save() writes them.
    void setString(const QString &section, const QString &key, const QString &value);
    void setInteger(const QString &section, const QString &key, int32_t value);

    // Writes the copy to the file, creating a missing one. Throws
    // AppError("Unable to write to <path>"), the system's reason as its
    // detail, when it cannot. Does nothing
    // for a refused file.
    void save() const;

private:
    struct Line {
        QByteArray bytes; // as in the file, without the line end
        QByteArray end;   // "\r\n", "\n", or empty on a last line without one
        QString text;
    };
    void parse(QByteArray bytes);
    // Index of the key's line within the section, or -1; sectionEnd gets the
    // index after the section's last entry (-1 when there is no section).
    int findKey(const QString &section, const QString &key, int *sectionStart, int *sectionEnd) const;

    QString m_path;
    const FileWriter *m_writer;
    QString m_refusal;
    QByteArray m_bom;
    std::vector<Line> m_lines;
    bool m_gbk = false;
    QByteArray m_lineEnd = "\n"; // of lines we add
};
