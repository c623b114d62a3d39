/*
 * Parses UTF-8 JSON into a tree whose values and member names carry the line they start on, so
 * that later messages can point there. The bytes are decoded first, then a Reader descends from
 * parseValue into objects and arrays, its methods sharing one position and one line count. A
 * syntax error is thrown with the line reached, so no partial tree comes out. Numbers and literals
 * keep their spelling as text; nothing here converts them.
 */
#include "linedjson.h"

#include <QStringDecoder>
#include <utility>

namespace {

constexpr int kMaxDepth = 64; // deeper is no parameter file, and would eat the stack

// Good for one document, as position and line only move forward. The methods for objects, arrays
// and strings step over their opening character unchecked, so the caller must have peeked at it.
class Reader {
public:
    explicit Reader(QString text) : m_text(std::move(text)) {}

    LinedJson document()
    {
        LinedJson value = parseValue(0);
        skipBlanks();
        // Only blanks may follow the value: "{} {}" fails at the second brace.
        if (m_pos < m_text.size())
            fail(QStringLiteral("text after the end of the JSON value"));
        return value;
    }

private:
    [[noreturn]] void fail(const QString &reason) const
    {
        throw JsonSyntaxError{m_line, reason};
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a null character, which matches no punctuation or digit, so callers
    // can compare without testing for the end first.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    void skipBlanks()
    {
        // Newlines between tokens are counted here. A carriage return is a plain blank, so a CRLF
        // ending counts as one line.
        while (!atEnd()) {
            const QChar ch = m_text.at(m_pos);
            if (ch == QLatin1Char('\n'))
                ++m_line;
            else if (ch != QLatin1Char(' ') && ch != QLatin1Char('\t') && ch != QLatin1Char('\r'))
                return;
            ++m_pos;
        }
    }

    void expect(char wanted, const char *where)
    {
        skipBlanks();
        if (peek() != QLatin1Char(wanted))
            fail(QStringLiteral("expected '%1' %2").arg(QLatin1Char(wanted)).arg(QLatin1String(where)));
        ++m_pos;
    }

    LinedJson parseValue(int depth)
    {
        // The outermost value has depth 0, so one at depth 64 still parses and one at 65 is
        // refused.
        if (depth > kMaxDepth)
            fail(QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth));
        skipBlanks();
        LinedJson value;
        // Taken after the blanks, so it is the line of the value itself and not of the token
        // before it.
        value.line = m_line;
        if (atEnd())
            fail(QStringLiteral("the text ends where a value was expected"));
        const QChar ch = peek();
        if (ch == QLatin1Char('{')) {
            parseObject(value, depth);
        } else if (ch == QLatin1Char('[')) {
            parseArray(value, depth);
        } else if (ch == QLatin1Char('"')) {
            value.kind = LinedJson::String;
            value.text = parseString();
        } else if (ch == QLatin1Char('-') || ch.isDigit()) {
            value.kind = LinedJson::Number;
            value.text = parseNumber();
        } else {
            parseLiteral(value);
        }
        return value;
    }

    void parseObject(LinedJson &value, int depth)
    {
        value.kind = LinedJson::Object;
        ++m_pos;
        skipBlanks();
        // The empty object is settled before the loop, because the loop demands a name each time
        // round. That is also why a trailing comma, as in {"a": 1,}, is refused.
        if (peek() == QLatin1Char('}')) {
            ++m_pos;
            return;
        }
        for (;;) {
            skipBlanks();
            if (peek() != QLatin1Char('"'))
                fail(QStringLiteral("expected a name in double quotes"));
            // The name's own line; its value may start on a later one and records that itself.
            const int line = m_line;
            const QString name = parseString();
            expect(':', "after a name");
            // A name that occurs twice is added twice, in file order; nothing here merges or
            // refuses it.
            value.members.push_back({name, line, parseValue(depth + 1)});
            skipBlanks();
            if (peek() == QLatin1Char(','))
                ++m_pos;
            else if (peek() == QLatin1Char('}'))
                break;
            else
                fail(QStringLiteral("expected ',' or '}' after a value"));
        }
        ++m_pos;
    }

    void parseArray(LinedJson &value, int depth)
    {
        value.kind = LinedJson::Array;
        ++m_pos;
        skipBlanks();
        if (peek() == QLatin1Char(']')) {
            ++m_pos;
            return;
        }
        for (;;) {
            // After a comma a value must follow, so "[1,]" reaches parseLiteral with the bracket
            // and fails there.
            value.items.push_back(parseValue(depth + 1));
            skipBlanks();
            if (peek() == QLatin1Char(','))
                ++m_pos;
            else if (peek() == QLatin1Char(']'))
                break;
            else
                fail(QStringLiteral("expected ',' or ']' after a value"));
        }
        ++m_pos;
    }

    int hexDigits()
    {
        if (m_pos + 4 > m_text.size())
            fail(QStringLiteral("\\u needs four hexadecimal digits"));
        bool ok = false;
        const int code = m_text.mid(m_pos, 4).toInt(&ok, 16);
        // toInt also takes a sign: without this check "+041" would pass as 0x41.
        if (!ok || m_text.at(m_pos) == QLatin1Char('+') || m_text.at(m_pos) == QLatin1Char('-'))
            fail(QStringLiteral("\\u needs four hexadecimal digits"));
        m_pos += 4;
        return code;
    }

    QString parseString()
    {
        ++m_pos; // the opening quote
        QString out;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("a text in double quotes does not end"));
            const QChar ch = m_text.at(m_pos++);
            if (ch == QLatin1Char('"'))
                return out;
            // A raw line break ends the text with an error before the line is counted, so the
            // message names the line the text stands on.
            if (ch.unicode() < 0x20)
                fail(ch == QLatin1Char('\n') ? QStringLiteral("a text in double quotes does not end on its line")
                                             : QStringLiteral("a control character inside a text must be escaped"));
            if (ch != QLatin1Char('\\')) {
                out += ch;
                continue;
            }
            if (atEnd())
                fail(QStringLiteral("a text in double quotes does not end"));
            const QChar esc = m_text.at(m_pos++);
            // A character outside Latin-1 turns into 0 here and falls to the default case as an
            // unknown escape.
            switch (esc.toLatin1()) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': out += QChar(char16_t(hexDigits())); break;
            default: fail(QStringLiteral("unknown escape \\%1").arg(esc));
            }
        }
    }

    // Checks the form only and returns the spelling: "1.50" stays "1.50", while "01", "1." and a
    // lone "-" are malformed.
    QString parseNumber()
    {
        const int start = m_pos;
        const auto digits = [this] {
            const int from = m_pos;
            // isDigit also accepts digits of other scripts, so the limit of 0x80 keeps to 0 to 9.
            // Such a digit can still lead parseValue here, where it counts as no digits and fails.
            while (peek().isDigit() && peek().unicode() < 0x80)
                ++m_pos;
            return m_pos - from;
        };
        if (peek() == QLatin1Char('-'))
            ++m_pos;
        // Looked at before digits moves on. "0" and "0.5" have one whole digit and pass; "01" has
        // two and does not.
        const bool leadingZero = peek() == QLatin1Char('0');
        const int whole = digits();
        if (whole == 0 || (leadingZero && whole > 1))
            fail(QStringLiteral("a malformed number"));
        if (peek() == QLatin1Char('.')) {
            ++m_pos;
            if (digits() == 0)
                fail(QStringLiteral("a malformed number"));
        }
        if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
            ++m_pos;
            if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-'))
                ++m_pos;
            if (digits() == 0)
                fail(QStringLiteral("a malformed number"));
        }
        return m_text.mid(start, m_pos - start);
    }

    void parseLiteral(LinedJson &value)
    {
        for (const char *word : {"true", "false", "null"}) {
            const QLatin1String literal(word);
            // Only the beginning is compared: "truex" is read as true, and the x then fails where
            // a comma, a closing bracket or the end is expected.
            if (QStringView(m_text).mid(m_pos).startsWith(literal)) {
                m_pos += int(literal.size());
                value.kind = literal == QLatin1String("null") ? LinedJson::Null : LinedJson::Bool;
                value.text = literal;
                return;
            }
        }
        fail(QStringLiteral("unexpected '%1'; texts go in double quotes").arg(peek()));
    }

    const QString m_text;
    int m_pos = 0;
    int m_line = 1;
};

} // namespace

LinedJson parseLinedJson(const QByteArray &utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when its result is converted to QString, so the type must be
    // spelled out and hasError asked only afterwards.
    const QString text = decoder(utf8);
    if (decoder.hasError())
        throw JsonSyntaxError{1, QStringLiteral("the file is not UTF-8 text")};
    // A byte order mark is not JSON, but editors write one.
    return Reader(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text).document();
}
