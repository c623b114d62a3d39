#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// A small INI reader/writer that works entry by entry: a write replaces the
// line of that section and key, or adds one, and leaves every other line of
// the file (comments, other sections and keys, line ends) as it was.
// Section and key names compare case-insensitively; the file is UTF-8.
class IniFile {
public:
    explicit IniFile(const QString &path) : m_path(path) {}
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
    struct Lines {
        QStringList lines;
        QString lineEnd = QStringLiteral("\n");
        bool endsWithLineEnd = true;
    };
    Lines load() const;
    // Index of the key's line within the section, or -1; sectionEnd gets the
    // index after the section's last entry (-1 when there is no section).
    static int findKey(const QStringList &lines, const QString &section, const QString &key,
                       int *sectionStart, int *sectionEnd);

    QString m_path;
};
