#include "inifile.h"

#include "apperror.h"
#include "textnumbers.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr int kMaxStringLength = 2047;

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

IniFile::Lines IniFile::load() const
{
    Lines result;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.isEmpty())
        return result;
    if (text.contains(QStringLiteral("\r\n")))
        result.lineEnd = QStringLiteral("\r\n");
    result.endsWithLineEnd = text.endsWith(QLatin1Char('\n'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.lines = text.split(QLatin1Char('\n'));
    if (result.endsWithLineEnd)
        result.lines.removeLast();
    return result;
}

int IniFile::findKey(const QStringList &lines, const QString &section, const QString &key,
                     int *sectionStart, int *sectionEnd)
{
    *sectionStart = -1;
    *sectionEnd = -1;
    bool inSection = false;
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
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
    const Lines file = load();
    int start = 0, end = 0;
    const int at = findKey(file.lines, section, key, &start, &end);
    if (at < 0)
        return defaultValue;
    const QString line = file.lines.at(at);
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
    Lines file = load();
    int start = 0, end = 0;
    const int at = findKey(file.lines, section, key, &start, &end);
    const QString entry = key + QLatin1Char('=') + value;
    if (at >= 0) {
        file.lines[at] = entry;
    } else if (start >= 0) {
        file.lines.insert(end, entry);
    } else {
        file.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        file.lines.append(entry);
    }
    QString text = file.lines.join(file.lineEnd);
    // A file that had no line end after its last line keeps none, unless
    // we appended to it.
    if (file.endsWithLineEnd || at < 0)
        text += file.lineEnd;

    QSaveFile out(m_path);
    out.setDirectWriteFallback(false);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(QStringLiteral("Unable to write to %1").arg(m_path));
}

void IniFile::writeInteger(const QString &section, const QString &key, int32_t value)
{
    writeString(section, key, QString::number(value));
}
