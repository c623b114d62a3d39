#include "inifile.h"

#include "apperror.h"
#include "textnumbers.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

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
    const int eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0 || isComment(trimmed))
        return {};
    return trimmed.left(eq).trimmed();
}

} // namespace

IniFile::Contents IniFile::load() const
{
    Contents result;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith(kUtf8Bom)) {
        result.bom = kUtf8Bom;
        bytes.remove(0, kUtf8Bom.size());
    }
    result.gbk = result.bom.isEmpty() && !bytes.isValidUtf8();
    // Split on bytes: in GBK neither CR nor LF occurs inside a character,
    // and lines the tool leaves alone are written back as they were read.
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        Line line;
        if (lf < 0) {
            line.bytes = bytes.mid(from);
            from = bytes.size();
        } else {
            const bool crlf = lf > from && bytes.at(lf - 1) == '\r';
            line.bytes = bytes.mid(from, lf - from - (crlf ? 1 : 0));
            line.end = crlf ? QByteArray("\r\n") : QByteArray("\n");
            if (crlf)
                result.lineEnd = line.end;
            from = lf + 1;
        }
        line.text = result.gbk ? QStringDecoder(kGbk).decode(line.bytes) : QString::fromUtf8(line.bytes);
        result.lines.push_back(line);
    }
    return result;
}

int IniFile::findKey(const std::vector<Line> &lines, const QString &section, const QString &key,
                     int *sectionStart, int *sectionEnd)
{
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
        if (found < 0 && k.compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Contents file = load();
    int start = 0, end = 0;
    const int at = findKey(file.lines, section, key, &start, &end);
    if (at < 0)
        return defaultValue;
    const QString &line = file.lines[size_t(at)].text;
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    return value.left(kMaxStringLength);
}

int32_t IniFile::readInteger(const QString &section, const QString &key, int32_t defaultValue) const
{
    const QString text = readString(section, key, QString());
    int32_t value = 0;
    if (text.isEmpty() || !tryTextToInt(text, &value))
        return defaultValue;
    return value;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Contents file = load();
    int start = 0, end = 0;
    const int at = findKey(file.lines, section, key, &start, &end);
    auto encoded = [&file](const QString &text) {
        Line line;
        line.text = text;
        line.bytes = file.gbk ? QByteArray(QStringEncoder(kGbk).encode(text)) : text.toUtf8();
        line.end = file.lineEnd;
        return line;
    };
    const QString entry = key + QLatin1Char('=') + value;
    if (at >= 0) {
        Line &line = file.lines[size_t(at)];
        const QByteArray lineEnd = line.end; // a last line without one keeps none
        line = encoded(entry);
        line.end = lineEnd;
    } else {
        std::vector<Line> added;
        if (start < 0)
            added.push_back(encoded(QLatin1Char('[') + section + QLatin1Char(']')));
        added.push_back(encoded(entry));
        const size_t insertAt = start >= 0 ? size_t(end) : file.lines.size();
        if (insertAt > 0 && file.lines[insertAt - 1].end.isEmpty())
            file.lines[insertAt - 1].end = file.lineEnd;
        file.lines.insert(file.lines.begin() + long(insertAt), added.begin(), added.end());
    }

    QByteArray bytes = file.bom;
    for (const Line &line : file.lines)
        bytes += line.bytes + line.end;
    QString error;
    if (!m_writer->write(m_path, bytes, &error))
        throw AppError(QStringLiteral("Unable to write to %1").arg(m_path));
}

void IniFile::writeInteger(const QString &section, const QString &key, int32_t value)
{
    writeString(section, key, QString::number(value));
}
