/*
 * Keeps an INI file in memory as a list of lines, each with its raw bytes, decoded text and line
 * end. The constructor reads and parses the file, reads and changes look up their line through
 * findKey, and save joins the raw bytes again, so unchanged lines keep their exact form. A file
 * that could not be read leaves a text in m_refusal, which turns save into a no-op.
 */
#include "inifile.h"

#include "apperror.h"
#include "regularfile.h"
#include "textnumbers.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Longest value readString returns, in UTF-16 units; the rest is cut off.
constexpr int kMaxStringLength = 2047;
// Chinese Windows writes INI files in its ANSI code page, 936.
constexpr char kGbk[] = "GBK";
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool isSectionLine(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString sectionName(const QString &trimmed)
{
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The key of an entry line, or a null string when the line is no entry.
QString entryKey(const QString &trimmed)
{
    // The first '=' ends the key, so "a=b=c" has the key "a". A commented-out entry such as ";a=1"
    // is no entry.
    const int eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0 || isComment(trimmed))
        return {};
    return trimmed.left(eq).trimmed();
}

} // namespace

IniFile::IniFile(const QString &path, const FileWriter &writer) : m_path(path), m_writer(&writer)
{
    const QString kept = QStringLiteral("; the defaults are used and the file is kept as it is.");
    RegularFileRead file = readRegularFile(path, kMaxBytes);
    switch (file.status) {
    case RegularFileRead::Read:
        parse(std::move(file.bytes));
        break;
    // No refusal here: a missing file starts out empty, and save may create it.
    case RegularFileRead::Missing:
        break;
    case RegularFileRead::NotRegular:
        m_refusal = QStringLiteral("%1 is not a regular file and was not read").arg(path) + kept;
        break;
    case RegularFileRead::TooLarge:
        m_refusal = QStringLiteral("%1 is larger than 1 MiB and was not read").arg(path) + kept;
        break;
    case RegularFileRead::Failed:
        m_refusal = QStringLiteral("%1 could not be read (%2)").arg(path, file.error) + kept;
        break;
    }
}

void IniFile::parse(QByteArray bytes)
{
    if (bytes.startsWith(kUtf8Bom)) {
        m_bom = kUtf8Bom;
        bytes.remove(0, kUtf8Bom.size());
    }
    // Pure ASCII is valid UTF-8 too, so GBK is assumed only when the bytes cannot be UTF-8 and no
    // byte order mark was found.
    m_gbk = m_bom.isEmpty() && !bytes.isValidUtf8();
    // Split on bytes: in GBK neither CR nor LF occurs inside a character,
    // and lines the tool leaves alone are written back as they were read.
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        Line line;
        if (lf < 0) {
            // The last line has no line feed; its end stays empty, so that save does not add one.
            line.bytes = bytes.mid(from);
            from = bytes.size();
        } else {
            const bool crlf = lf > from && bytes.at(lf - 1) == '\r';
            line.bytes = bytes.mid(from, lf - from - (crlf ? 1 : 0));
            line.end = crlf ? QByteArray("\r\n") : QByteArray("\n");
            // A single CRLF in the file is enough to make CRLF the ending of added lines.
            if (crlf)
                m_lineEnd = line.end;
            from = lf + 1;
        }
        line.text = m_gbk ? QStringDecoder(kGbk).decode(line.bytes) : QString::fromUtf8(line.bytes);
        m_lines.push_back(line);
    }
}

// Returns the index of the key's line, or -1. sectionStart gets the index of the section's header,
// or -1 without one; sectionEnd gets the index after its last entry, where a new entry belongs.
// For the lines "[A]", "x=1", "; note", "[B]" and section A these are 0 and 2, so an addition
// lands before the note. Names compare without regard to case.
int IniFile::findKey(const QString &section, const QString &key, int *sectionStart, int *sectionEnd) const
{
    const std::vector<Line> &lines = m_lines;
    *sectionStart = -1;
    *sectionEnd = -1;
    bool inSection = false;
    int found = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QString trimmed = lines[size_t(i)].text.trimmed();
        if (isSectionLine(trimmed)) {
            if (inSection)
                return found; // the first section of that name is the one used
            inSection = sectionName(trimmed).compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                *sectionStart = i;
                *sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        const QString k = entryKey(trimmed);
        if (k.isNull())
            continue;
        *sectionEnd = i + 1;
        // The first of duplicate keys wins. The scan goes on after a match because sectionEnd
        // still has to reach the last entry.
        if (found < 0 && k.compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    int start = 0, end = 0;
    const int at = findKey(section, key, &start, &end);
    if (at < 0)
        return defaultValue;
    const QString &line = m_lines[size_t(at)].text;
    // Cut at the first '=', as entryKey does, so the value may contain more of them: "a=b=c" reads
    // as "b=c".
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    return value.left(kMaxStringLength);
}

int32_t IniFile::readInteger(const QString &section, const QString &key, int32_t defaultValue) const
{
    const QString text = readString(section, key, QString());
    int32_t value = 0;
    // A missing key, an empty value and a text that is no number all give the default.
    if (text.isEmpty() || !tryTextToInt(text, &value))
        return defaultValue;
    return value;
}

// Replaces the key's line, or inserts a new one, adding the section at the end of the file when it
// is not there. The change stays in memory until save.
void IniFile::setString(const QString &section, const QString &key, const QString &value)
{
    int start = 0, end = 0;
    const int at = findKey(section, key, &start, &end);
    auto encoded = [this](const QString &text) {
        Line line;
        line.text = text;
        // New text takes the file's own encoding, as one file cannot mix GBK and UTF-8 and still
        // be decoded whole.
        line.bytes = m_gbk ? QByteArray(QStringEncoder(kGbk).encode(text)) : text.toUtf8();
        line.end = m_lineEnd;
        return line;
    };
    const QString entry = key + QLatin1Char('=') + value;
    if (at >= 0) {
        Line &line = m_lines[size_t(at)];
        const QByteArray lineEnd = line.end; // a last line without one keeps none
        line = encoded(entry);
        line.end = lineEnd;
        return;
    }
    std::vector<Line> added;
    if (start < 0)
        added.push_back(encoded(QLatin1Char('[') + section + QLatin1Char(']')));
    added.push_back(encoded(entry));
    const size_t insertAt = start >= 0 ? size_t(end) : m_lines.size();
    // A last line without an end gets one first; otherwise "x=1" and a new "y=2" would run
    // together as "x=1y=2".
    if (insertAt > 0 && m_lines[insertAt - 1].end.isEmpty())
        m_lines[insertAt - 1].end = m_lineEnd;
    m_lines.insert(m_lines.begin() + long(insertAt), added.begin(), added.end());
}

void IniFile::setInteger(const QString &section, const QString &key, int32_t value)
{
    setString(section, key, QString::number(value));
}

void IniFile::save() const
{
    // Nothing of a refused file was parsed, so writing here would replace its contents with just
    // the entries set since.
    if (!m_refusal.isEmpty())
        return;
    QByteArray bytes = m_bom;
    for (const Line &line : m_lines)
        bytes += line.bytes + line.end;
    QString error;
    // A failed write throws with the system's reason as the detail; the lines in memory are
    // unchanged, so save can be called again.
    if (!m_writer->write(m_path, bytes, &error))
        throw AppError(QStringLiteral("Unable to write to %1").arg(m_path), error);
}
