/*
 * Writes a block of words as JSON text and reads such text back into a TextParameterSet. For
 * writing, parameterSetText cuts the code of each writable parameter out of its word and prints it
 * in its unit. For reading, TextParameterSet::read passes the parsed text to a TextSetReader,
 * which checks the format, then the variant, then the parameters, as the variant can decide the
 * bounds for the values. Accepted codes go into the set's words and the bits they cover into its
 * mask, by which laidOver fills the rest from a base. Problems are collected with their lines
 * instead of ending the read at the first bad value.
 */
#include "textparamfile.h"

#include "display.h"
#include "linedjson.h"
#include "parametertable.h"
#include "settingscheck.h"
#include "units.h"
#include "valuecheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>

namespace {

const QString kFormatName = QStringLiteral("bldc-config parameters");
constexpr int kFormatVersion = 1;

// The bits a setting holds in its word. The Hall phase's code is the whole
// high byte, as a download judges it, though its list needs only two bits.
struct Field {
    // The mask applies after the shift: {0xFF, 8} is the high byte, 0xFF00 in the word.
    uint16_t mask;
    int shift;
};

Field fieldOf(const Parameter &p)
{
    // A high byte of 5 must come out as 5, which names no item if the list is shorter; two bits of
    // it would give 1 and show another item instead.
    if (&p == &parameterNamed("HallPhase"))
        return {0xFF, 8};
    return {p.mask, p.shift};
}

// The value of code in the parameter's unit, '.' for decimals, exact.
QString fileValueText(const Parameter &p, uint16_t code)
{
    return exactValueText(p, code, QLocale::c());
}

QString quoted(const QString &text)
{
    // Qt escapes quotes, backslashes and control characters as JSON wants.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The compact array is the string's literal between two brackets, so dropping the first and
    // last byte leaves the literal with its quotes: of the 6 bytes ["ab"] the middle 4 stay.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A value as the file should give it: a number the user wrote, with its unit.
QString example(const Parameter &p, const LinedJson &given)
{
    // A list item cannot be made from a number, and other kinds of value give nothing to go by, so
    // the example is then the value of code 0.
    if (given.kind != LinedJson::Number || p.choiceCount > 0)
        return fileValueText(p, 0);
    // The number stays as written: 12.5 for a parameter in A becomes "12.5 A". It is not checked
    // here, so the example shows the form, not a value sure to be accepted.
    return *p.unit ? given.text + QLatin1Char(' ') + QLatin1String(p.unit) : given.text;
}

QString itemList(const Parameter &p)
{
    QStringList items;
    for (int i = 0; i < p.choiceCount; ++i)
        items << QLatin1Char('"') + QLatin1String(p.choices[i]) + QLatin1Char('"');
    return items.join(QStringLiteral(", "));
}

} // namespace

bool isTextParameterFile(const QString &path)
{
    return path.endsWith(kTextParameterSuffix, Qt::CaseInsensitive);
}

TextFileStamp stampNow(const QString &note)
{
    return {QStringLiteral("bldc-config %1").arg(QLatin1String(BLDC_PROJECT_VERSION)),
            QDateTime::currentDateTimeUtc(), note};
}

QByteArray parameterSetText(const RegisterBlock &words, const TextFileStamp &stamp)
{
    // The high byte is the variant: a word 0 of 0x0C05 gives 12. The low byte is not written as
    // part of it.
    const int variant = words[0] >> 8;
    QString text = QStringLiteral("{\n  \"format\": %1,\n  \"formatVersion\": %2,\n  \"edition\": %3,\n"
                                  "  \"variant\": %4,\n  \"tool\": %5,\n  \"saved\": %6,\n")
                       .arg(quoted(kFormatName))
                       .arg(kFormatVersion)
                       .arg(quoted(editionName(variant)))
                       .arg(variant)
                       .arg(quoted(stamp.tool), quoted(stamp.saved.toUTC().toString(Qt::ISODate)));
    // The note's line brings its own comma, which is valid because "parameters" follows in any
    // case.
    if (!stamp.note.isEmpty())
        text += QStringLiteral("  \"note\": %1,\n").arg(quoted(stamp.note));
    text += QStringLiteral("  \"parameters\": {\n");
    QStringList lines;
    for (const Parameter &p : kParameters) {
        // The reader refuses a parameter that is not writable, so writing one would make a file
        // that cannot be loaded.
        if (!p.writable)
            continue;
        const Field f = fieldOf(p);
        const uint16_t code = uint16_t((words[size_t(p.word)] >> f.shift) & f.mask);
        lines << QStringLiteral("    %1: %2").arg(quoted(QLatin1String(p.name)), quoted(fileValueText(p, code)));
    }
    // Joining puts commas between the lines and none after the last, where JSON allows none.
    text += lines.join(QStringLiteral(",\n")) + QStringLiteral("\n  }\n}\n");
    return text.toUtf8();
}

RegisterBlock laidOver(const RegisterBlock &words, const RegisterBlock &held, const RegisterBlock &base)
{
    RegisterBlock block{};
    // Works bit by bit, so a word can be shared: base 0x1234, words 0x0500 and held 0xFF00 give
    // 0x0534. Bits of words outside held have no effect.
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = uint16_t((base[k] & ~held[k]) | (words[k] & held[k]));
    return block;
}

// Reads a text file's JSON into a TextParameterSet, noting each problem
// with its line.
class TextSetReader {
public:
    // The reader keeps references to the set and the problem list, so both must outlive it.
    TextSetReader(TextParameterSet &set, int ceilingVariant, std::vector<TextFileProblem> &problems)
        : m_set(set), m_ceilingVariant(ceilingVariant), m_problems(problems) {}

    void read(const LinedJson &root)
    {
        if (root.kind != LinedJson::Object) {
            problem(root.line, QStringLiteral("the file holds no JSON object"));
            return;
        }
        // The pointers lead into root's members, so they are good only as long as root is. The
        // first of two members with one name stays, and a later one is reported with the first
        // one's line.
        std::map<QString, const LinedMember *> fields;
        for (const LinedMember &m : root.members) {
            static const QStringList known{"format", "formatVersion", "edition", "variant", "tool", "saved", "note",
                                           "parameters"};
            if (!known.contains(m.name))
                problem(m.line, QStringLiteral("unknown field \"%1\"").arg(m.name));
            else if (fields.count(m.name))
                problem(m.line, QStringLiteral("\"%1\" is given twice (also on line %2)").arg(m.name).arg(fields[m.name]->line));
            else
                fields[m.name] = &m;
        }
        const auto field = [&](const char *name) -> const LinedMember * {
            const auto it = fields.find(QLatin1String(name));
            return it == fields.end() ? nullptr : it->second;
        };
        // Anything else wrong in a file of another kind would only be noise.
        if (!readFormat(root, field("format"), field("formatVersion")))
            return;
        // These four may be missing. Apart from the note, they are checked for being text and not
        // used further; word 0 gets its variant from "variant", not from "edition".
        for (const char *name : {"edition", "tool", "saved", "note"}) {
            const LinedMember *m = field(name);
            if (m && m->value.kind != LinedJson::String)
                problem(m->line, QStringLiteral("\"%1\" must be a text in double quotes").arg(QLatin1String(name)));
        }
        if (const LinedMember *note = field("note"))
            m_set.m_note = note->value.text;
        const bool variantKnown = readVariant(root, field("variant"));
        // A ceilingVariant of 0 or more goes before the file's own variant; -1 is passed on when
        // neither is known. The parameters are read even then, so that their problems show up in
        // the same pass. m_bounds must be set before readParameters, as codeOf judges values by
        // it.
        const int ceilingVariant = m_ceilingVariant >= 0 ? m_ceilingVariant : variantKnown ? m_set.variant() : -1;
        m_bounds = DriveBounds::ofVariant(ceilingVariant);
        if (const LinedMember *parameters = field("parameters"))
            readParameters(*parameters);
        else
            problem(root.line, QStringLiteral("the file has no \"parameters\""));
    }

private:
    void problem(int line, const QString &reason) { m_problems.push_back({line, reason}); }

    bool readFormat(const LinedJson &root, const LinedMember *format, const LinedMember *version)
    {
        if (!format || format->value.kind != LinedJson::String || format->value.text != kFormatName) {
            problem(format ? format->line : root.line,
                    QStringLiteral("not a bldc-config parameter file: \"format\" must be \"%1\"").arg(kFormatName));
            return false;
        }
        // The version is compared as written, so 1.0 is refused although it equals 1.
        if (version && version->value.kind == LinedJson::Number && version->value.text == QString::number(kFormatVersion))
            return true;
        // toInt gives 0 for a text that is no whole number, so 2 is called newer while 2.5 gets
        // the general message.
        const bool newer = version && version->value.kind == LinedJson::Number && version->value.text.toInt() > kFormatVersion;
        problem(version ? version->line : root.line,
                newer ? QStringLiteral("format version %1 is newer than this tool reads (%2)")
                            .arg(version->value.text)
                            .arg(kFormatVersion)
                      : QStringLiteral("\"formatVersion\" must be %1").arg(kFormatVersion));
        return false;
    }

    bool readVariant(const LinedJson &root, const LinedMember *variant)
    {
        if (!variant) {
            problem(root.line, QStringLiteral("the file has no \"variant\""));
            return false;
        }
        bool ok = variant->value.kind == LinedJson::Number;
        const int code = variant->value.text.toInt(&ok);
        if (!ok || code < 0 || code > 255) {
            problem(variant->line, QStringLiteral("\"variant\" must be a whole number from 0 to 255"));
            return false;
        }
        // Variant 12 becomes 0x0C00, and the mask claims the high byte alone, so the low byte
        // stays the base's. Both are assigned, not merged: after readParameters this would wipe
        // whatever a parameter had set in word 0.
        m_set.m_words[0] = uint16_t(code << 8);
        m_set.m_held[0] = 0xFF00;
        return true;
    }

    void readParameters(const LinedMember &parameters)
    {
        if (parameters.value.kind != LinedJson::Object) {
            problem(parameters.line, QStringLiteral("\"parameters\" must be an object of names and values"));
            return;
        }
        std::map<const Parameter *, int> seen; // and the line
        for (const LinedMember &m : parameters.value.members) {
            // findParameter may return a parameter whose name is spelled differently from the one
            // asked for, so the spelling is compared as well, and the right one offered.
            const Parameter *p = findParameter(m.name);
            if (!p) {
                problem(m.line, QStringLiteral("no parameter is named %1").arg(m.name));
            } else if (m.name != QLatin1String(p->name)) {
                problem(m.line, QStringLiteral("no parameter is named %1; did you mean %2?").arg(m.name, QLatin1String(p->name)));
            } else if (!p->writable) {
                problem(m.line, QStringLiteral("%1 is reported by the drive; a parameter file does not set it").arg(m.name));
            } else if (seen.count(p)) {
                problem(m.line, QStringLiteral("%1 is given twice (also on line %2)").arg(m.name).arg(seen[p]));
            } else {
                // Noted before the value is judged, so that a parameter with a bad value is not
                // reported as missing too. A misspelled name is not noted, and its parameter does
                // count as missing.
                seen[p] = m.line;
                if (m.value.kind != LinedJson::String)
                    problem(m.line, QStringLiteral("%1 must be a text in double quotes, such as \"%2\"")
                                        .arg(m.name, example(*p, m.value)));
                else
                    readValue(*p, m.line, m.value.text);
            }
        }
        // A missing parameter has no line of its own, so it is reported at the line of
        // "parameters".
        for (const Parameter &p : kParameters) {
            if (p.writable && !seen.count(&p))
                problem(parameters.line, QStringLiteral("%1 is missing from the parameters").arg(QLatin1String(p.name)));
        }
    }

    void readValue(const Parameter &p, int line, const QString &text)
    {
        QString reason;
        const int code = codeOf(p, text, &reason);
        // A refused value leaves both the word and its mask untouched.
        if (code < 0) {
            problem(line, reason);
            return;
        }
        const Field f = fieldOf(p);
        const size_t k = size_t(p.word);
        // The field is cleared before the code goes in, and the word's other bits stay, as several
        // parameters may share a word. With {0xFF, 8} and code 3, 0x0012 becomes 0x0312 and the
        // mask gains 0xFF00.
        m_set.m_words[k] = uint16_t((m_set.m_words[k] & ~(f.mask << f.shift)) | (code << f.shift));
        m_set.m_held[k] = uint16_t(m_set.m_held[k] | (f.mask << f.shift));
    }

    // The code text stands for, or -1 with the reason.
    int codeOf(const Parameter &p, const QString &text, QString *reason) const
    {
        const QString name = QLatin1String(p.name);
        const QString shown = text.trimmed();
        if (p.choiceCount > 0) {
            // An item's place in the list is its code. The text is compared untrimmed and with
            // case, so "Item " does not match "Item", whereas a number may have spaces around it.
            for (int i = 0; i < p.choiceCount; ++i) {
                if (text == QLatin1String(p.choices[i]))
                    return i;
            }
            *reason = QStringLiteral("%1 \"%2\" is not an item of its list: %3").arg(name, text, itemList(p));
            return -1;
        }
        // Splits "12.50 A" into "12.50" and "A"; the space may be missing. The number part lets
        // ',' through so that the check below can name it as the mistake.
        static const QRegularExpression valueAndUnit(QStringLiteral("^([+-]?[0-9.,]*)\\s*(.*)$"));
        // Digits are needed on both sides of the point: "0.5" passes, while ".5", "5." and "1.2.3"
        // do not.
        static const QRegularExpression decimal(QStringLiteral("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$"));
        const QRegularExpressionMatch parts = valueAndUnit.match(shown);
        const QString number = parts.captured(1);
        const QString unit = parts.captured(2);
        const QString wanted = QLatin1String(p.unit);
        if (shown.isEmpty()) {
            *reason = QStringLiteral("%1 has no value").arg(name);
            return -1;
        }
        // Must come before the match with decimal, which would call "1,5" no number and hide the
        // reason.
        if (number.contains(QLatin1Char(','))) {
            *reason = QStringLiteral("%1 %2 has a ',': decimals are written with '.'").arg(name, shown);
            return -1;
        }
        const QRegularExpressionMatch n = decimal.match(number);
        if (!n.hasMatch()) {
            *reason = QStringLiteral("%1 \"%2\" is no number").arg(name, shown);
            return -1;
        }
        // Units must match exactly, case included. The number is known to be good by now, so the
        // message can repeat it with the wanted unit: "12.5" gives write it "as "12.5 A"".
        if (unit != wanted) {
            if (wanted.isEmpty())
                *reason = QStringLiteral("%1 %2: %1 has no unit").arg(name, shown);
            else if (unit.isEmpty())
                *reason = QStringLiteral("%1 %2 has no unit: write it in %3, as \"%2 %3\"").arg(name, shown, wanted);
            else
                *reason = QStringLiteral("%1 %2 is in the wrong unit: %1 is in %3").arg(name, shown, wanted);
            return -1;
        }
        // Range, step and current ceiling are left to checkValue. Steps::Exact asks for a value
        // the drive can hold as it stands, rather than one to be rounded.
        const ValueVerdict v = checkValue(p, number, QLocale::c(), m_bounds, Steps::Exact);
        if (!v.accepted()) {
            *reason = v.reason;
            return -1;
        }
        return int(v.bits);
    }

    TextParameterSet &m_set;
    int m_ceilingVariant;
    DriveBounds m_bounds;
    std::vector<TextFileProblem> &m_problems;
};

TextParameterSet TextParameterSet::read(const QByteArray &utf8, int ceilingVariant,
                                        std::vector<TextFileProblem> *problems)
{
    // Problems left in the caller's list from an earlier read would make a good file look bad.
    problems->clear();
    TextParameterSet set;
    TextSetReader reader(set, ceilingVariant, *problems);
    try {
        // Parsing ends before the reader starts, so a syntax error is the one problem reported and
        // the set stays empty.
        reader.read(parseLinedJson(utf8));
    } catch (const JsonSyntaxError &e) {
        problems->push_back({e.line, e.reason});
    }
    // Missing parameters are found last but carry the line of "parameters", so the list needs
    // sorting. A stable sort keeps problems of one line in the order they were found.
    std::stable_sort(problems->begin(), problems->end(),
                     [](const TextFileProblem &a, const TextFileProblem &b) { return a.line < b.line; });
    // The set is returned with problems too, holding whatever was accepted; the caller must look
    // at problems before using it.
    return set;
}
