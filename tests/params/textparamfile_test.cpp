// The .bldc.json parameter set: its text, its round trip to the same words,
// and its strict reading.
#include "apperror.h"
#include "filebytes.h"
#include "linedjson.h"
#include "parameterfiles.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "textparamfile.h"
#include "units.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The simulated drive's registers as it starts: variant 1 (20 A ceiling).
constexpr RegisterBlock kDrive = {0x0100, 200, 1000, 50, 32768, 2400, 300, 50, 0, 0, 0, 1, 0, 5000, 1667, 0x0102,
                                  2, 6667, 10, 10, 0, 833, 1667, 2500, 3333, 4167, 5000, 5833, 0, 0, 1, 83};

// The time is fixed and in UTC, so it prints as 2026-03-01T14:05:09Z on a machine in whatever time
// zone, and two texts written with this stamp differ just where their words differ.
const TextFileStamp kStamp{QStringLiteral("bldc-config 9.9"),
                           QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC), QString()};

// Holds a default locale for one scope. The default is state of the whole process, so the
// destructor puts the old one back even when a failed ASSERT returns early from the test.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }
    // Members are initialised before the constructor body runs, and a default-constructed QLocale
    // takes the current default, so this holds the locale in force before setDefault replaces it.
    QLocale m_saved;
};

// Every settable parameter's code in its word, as a download judges it.
uint16_t code(const Parameter &p, const RegisterBlock &words)
{
    const uint16_t word = words[size_t(p.word)];
    // HallPhase is compared by the whole high byte of its word, so 0x0102 gives 1; the other
    // parameters go through bitsOf. The std::string makes this a comparison of characters, not of
    // pointers.
    return p.name == std::string("HallPhase") ? uint16_t(word >> 8) : p.bitsOf(word);
}

// With ceilingVariant at -1 the variant named in the file sets the current ceiling. A value of 0
// or more judges by that variant instead: 15.00 A passes the 20.00 A of variant 1 but not the
// 10.00 A of variant 0.
TextParameterSet readText(const QByteArray &text, std::vector<TextFileProblem> *problems, int ceilingVariant = -1)
{
    return TextParameterSet::read(text, ceilingVariant, problems);
}

// Gives one "line N: reason" per problem in the order of the vector. The closing newline lets a
// search for a reason match its very end, so a longer message with the same beginning does not
// pass.
std::string problemsText(const std::vector<TextFileProblem> &problems)
{
    std::string text;
    for (const TextFileProblem &p : problems)
        text += "line " + std::to_string(p.line) + ": " + p.reason.toStdString() + "\n";
    return text;
}

// Writes each set of words as text, reads it back and lays the result over two bases. Over the
// original words it shows that nothing is disturbed; over zeros it shows that the settings really
// come from the text, since a value lost on the way would be hidden by the first base.
TEST(TextParameterFile, RoundTripGivesBackEveryWordUnderAnyLocale)
{
    // Edge values: every settable parameter at its highest and its lowest
    // accepted code, and speeds that are no whole RPM.
    RegisterBlock highest = kDrive;
    // Both blocks start from kDrive, not from zeros, so they keep its variant 1, which is what
    // makes a CurrentLimit of 2000 acceptable.
    RegisterBlock lowest = kDrive;
    for (const Parameter &p : kParameters) {
        if (!p.writable)
            continue;
        int top = p.maxBits();
        // Zero is no valid pole pair count, so the lowest code there is the first of the list; the
        // other settings go down to 0.
        int bottom = p.scale == Scale::PolePairCode ? PolePairCodes.front() : 0;
        if (p.word == CurrentLimit)
            top = 2000; // the ceiling of variant 1
        // The code goes into the word as built so far, not into the word of kDrive, so parameters
        // that share a word keep the bits set for one another in earlier rounds.
        highest[size_t(p.word)] = p.withBits(highest[size_t(p.word)], uint16_t(top));
        lowest[size_t(p.word)] = p.withBits(lowest[size_t(p.word)], uint16_t(bottom));
    }
    // A speed step is 0.6 RPM, so most of these codes need a decimal in the text, and 65534
    // becomes 39320.4 RPM. Rounding to whole RPM on either side would change the word.
    RegisterBlock oddSpeeds = kDrive;
    for (int k = 0; k < 8; ++k)
        oddSpeeds[size_t(Speed0 + k)] = uint16_t(1 + k); // 0.6, 1.2, 1.8 ... RPM
    oddSpeeds[MaxInputSpeed] = 65534;
    oddSpeeds[CurrentLimit] = 1;
    RegisterBlock stray = kDrive; // bits and words no parameter of a text file names
    // The high byte, 3, is the variant and goes into the text. The low byte, 0xA5, does not, so it
    // has to come from the base when the set is laid over it.
    stray[DriveVariant] = 0x03A5;
    // The word becomes 0xF0FD: set bits that the text does not carry, around low bits that it
    // does. A reader that rebuilt the whole word would lose the upper ones.
    stray[SignalPolarity] = uint16_t(0xF0F8 | 0x0005);
    stray[SvInputVoltage] = 0x1234;
    stray[AdcOffset] = 777;
    struct Row {
        const char *name;
        RegisterBlock words;
    } rows[] = {{"the simulated drive", kDrive}, {"highest", highest}, {"lowest", lowest},
                {"speeds of no whole RPM", oddSpeeds}, {"bits no parameter names", stray}};
    // Each list item in turn.
    std::vector<Row> items;
    for (const Parameter &p : kParameters) {
        // Parameters without a list have a choiceCount of 0 and add no row. Each row changes one
        // parameter of kDrive, so a failure points to a single item.
        for (int i = 0; i < p.choiceCount; ++i) {
            Row row{p.name, kDrive};
            row.words[size_t(p.word)] = p.withBits(row.words[size_t(p.word)], uint16_t(i));
            items.push_back(row);
        }
    }

    // German writes decimals with a comma, so a number written or read through the default locale
    // would show up under de_DE while passing under C.
    for (const char *localeName : {"C", "de_DE"}) {
        const DefaultLocale locale{QLocale(QLatin1String(localeName))};
        std::vector<Row> all(std::begin(rows), std::end(rows));
        all.insert(all.end(), items.begin(), items.end());
        for (const Row &row : all) {
            SCOPED_TRACE(std::string(localeName) + " " + row.name);
            const QByteArray text = parameterSetText(row.words, kStamp);
            std::vector<TextFileProblem> problems;
            const TextParameterSet set = readText(text, &problems);
            // Stops here on a problem, since the comparisons below would merely repeat it. The
            // text is printed too, so that the line numbers can be looked up.
            ASSERT_TRUE(problems.empty()) << problemsText(problems) << text.toStdString();
            // Over the words it came from: byte for byte the same .esp.
            EXPECT_EQ(set.over(row.words), row.words);
            // Over nothing: every setting and the variant are the file's.
            const RegisterBlock fromText = set.over(RegisterBlock{});
            // The base is zero here, so the low byte must stay 0: 0x03A5 comes back as 0x0300.
            EXPECT_EQ(fromText[DriveVariant], row.words[DriveVariant] & 0xFF00);
            for (const Parameter &p : kParameters) {
                if (p.writable) {
                    EXPECT_EQ(code(p, fromText), code(p, row.words)) << p.name;
                }
            }
            // The commas of JSON itself follow a quote or end a line, so a comma between two
            // digits can only come from a number written in the manner of a locale.
            EXPECT_FALSE(QString::fromUtf8(text).contains(QRegularExpression(QStringLiteral("\\d,\\d"))));
        }
    }
}

TEST(TextParameterFile, OneLinePerSettingInTableOrderSoADiffShowsOneLine)
{
    const QString text = QString::fromUtf8(parameterSetText(kDrive, kStamp));
    // A reader of JSON other than ours takes it as it is meant.
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(root.value("variant").toInt(), 1);
    EXPECT_EQ(root.value("edition").toString(), QStringLiteral("Vision_A"));
    EXPECT_EQ(root.value("saved").toString(), QStringLiteral("2026-03-01T14:05:09Z"));
    EXPECT_EQ(root.value("tool").toString(), QStringLiteral("bldc-config 9.9"));
    const QJsonObject values = root.value("parameters").toObject();
    // The values follow from the codes in kDrive: 5000 steps of 0.6 RPM give 3000 RPM, 1667 give
    // 1000.2 RPM and 50 steps of 2 ms give 100 ms. Currents keep both decimals, as in 10.00 A,
    // while times and speeds drop a zero fraction, as in 1 s.
    struct Row {
        const char *name;
        const char *value;
    } rows[] = {{"Ci", "200"},          {"CurrentLimit", "10.00 A"}, {"OverCurTime", "100 ms"},
                {"MaxInputSpeed", "3000 RPM"}, {"InternalSpeed", "1000.2 RPM"}, {"HallPhase", "Deg_120"},
                {"PolePairs", "2"},     {"InputSelect", "Internal setting"}, {"RiseTime", "1 s"},
                {"Speed1", "499.8 RPM"}, {"EnPolarity", "Active high"}, {"StopVel", "49.8 RPM"}};
    for (const Row &r : rows)
        EXPECT_EQ(values.value(QLatin1String(r.name)).toString(), QLatin1String(r.value)) << r.name;

    QStringList names;
    // QJsonObject sorts its names, so the order has to be taken from the text. Four spaces of
    // indent tell a parameter from the top-level fields, which have two; the comma is optional
    // because the last entry has none.
    const QRegularExpression entry(QStringLiteral("^    \"(\\w+)\": \"[^\"]*\",?$"), QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    QStringList settings;
    for (const Parameter &p : kParameters) {
        if (p.writable)
            settings << QLatin1String(p.name);
    }
    EXPECT_EQ(names, settings);

    RegisterBlock changed = kDrive;
    changed[Vp] = 400;
    const QStringList before = text.split(QLatin1Char('\n'));
    const QStringList after = QString::fromUtf8(parameterSetText(changed, kStamp)).split(QLatin1Char('\n'));
    // The loop below indexes both lists by the same i, so unequal lengths must end the test first.
    ASSERT_EQ(before.size(), after.size());
    QStringList differing;
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            differing << after[i];
    }
    EXPECT_EQ(differing, QStringList{QStringLiteral("    \"Vp\": \"400\",")});
}

TEST(TextParameterFile, ANoteOfAnyCharactersComesBackAsWritten)
{
    TextFileStamp stamp = kStamp;
    stamp.tool = QStringLiteral("bldc-config %1 %2");
    // Each piece needs its own care: quotes, the backslash and control characters must be escaped,
    // the emoji is a surrogate pair in UTF-16, and %1 would be replaced if the note passed through
    // a later QString::arg.
    stamp.note = QStringLiteral("Förderband 3 \"links\"\\ neu\n\tTab\x01 \u2028 😀 %1");
    const QByteArray text = parameterSetText(kDrive, stamp);
    EXPECT_EQ(QJsonDocument::fromJson(text).object().value("note").toString(), stamp.note);
    EXPECT_EQ(QJsonDocument::fromJson(text).object().value("tool").toString(), stamp.tool);
    std::vector<TextFileProblem> problems;
    EXPECT_EQ(readText(text, &problems).note(), stamp.note);
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
}

// A valid file with the line of one setting replaced.
QByteArray withValue(const char *name, const QString &json)
{
    QString text = QString::fromUtf8(parameterSetText(kDrive, kStamp));
    // The lazy middle part leaves a trailing comma to the second group, so the replaced line keeps
    // it, or stays without one if it is the last entry. The name goes into the pattern unescaped,
    // so it must be a plain word.
    const QRegularExpression line(QStringLiteral("(\"%1\": )[^\\n]*?(,?)\\n").arg(QLatin1String(name)));
    // The json is put in as it stands, so the caller supplies the quotes, or omits them to get a
    // bare number. The line count stays the same, which the expected line numbers rely on.
    text.replace(line, QStringLiteral("\\1%1\\2\n").arg(json));
    return text.toUtf8();
}

// Replaces every occurrence of the given text. If there is none, the file stays valid and a row
// expecting a refusal fails, so a changed layout is noticed.
QByteArray edited(const QString &from, const QString &to)
{
    return QString::fromUtf8(parameterSetText(kDrive, kStamp)).replace(from, to).toUtf8();
}

TEST(TextParameterFile, RefusesEachMistakeWithItsLineAndWhy)
{
    // Lines: 5 variant, 8 parameters, 9 Ci, 10 CurrentLimit, 11 OverCurTime,
    // 12 Vp, 14 MaxInputSpeed, 16 HallPhase, 17 PolePairs, 20 RiseTime.
    struct Row {
        const char *name;
        QByteArray text;
        int line;
        const char *reason;
        // Rows that leave this out are judged by the variant in their own text.
        int ceilingVariant = -1;
    };
    const Row rows[] = {
        {"not JSON", edited("\"Vp\": \"300\",", "\"Vp\": \"300\""), 13, "expected ',' or '}' after a value"},
        {"a text not ended", edited("\"Vp\": \"300\",", "\"Vp\": \"300,"), 12,
         "a text in double quotes does not end on its line"},
        {"no object", "[1, 2]", 1, "the file holds no JSON object"},
        {"another format", edited("bldc-config parameters", "vesc"), 2,
         "not a bldc-config parameter file: \"format\" must be \"bldc-config parameters\""},
        {"a newer format", edited("\"formatVersion\": 1", "\"formatVersion\": 2"), 3,
         "format version 2 is newer than this tool reads (1)"},
        {"no variant", edited("  \"variant\": 1,\n", ""), 1, "the file has no \"variant\""},
        {"a variant beyond a byte", edited("\"variant\": 1", "\"variant\": 256"), 5,
         "\"variant\" must be a whole number from 0 to 255"},
        {"an unknown field", edited("\"tool\"", "\"tol\""), 6, "unknown field \"tol\""},
        {"an unknown name", edited("\"CurrentLimit\"", "\"CurrentLimt\""), 10, "no parameter is named CurrentLimt"},
        {"a name in other case", edited("\"CurrentLimit\"", "\"currentlimit\""), 10,
         "no parameter is named currentlimit; did you mean CurrentLimit?"},
        {"a measured value", edited("\"Ci\":", "\"SupplyVoltage\": \"24.00 V\", \"Ci\":"), 9,
         "SupplyVoltage is reported by the drive; a parameter file does not set it"},
        {"a missing parameter", edited("    \"Vp\": \"300\",\n", ""), 8, "Vp is missing from the parameters"},
        {"a number, not a text", withValue("CurrentLimit", "8.5"), 10,
         "CurrentLimit must be a text in double quotes, such as \"8.5 A\""},
        {"no unit", withValue("CurrentLimit", "\"8.50\""), 10,
         "CurrentLimit 8.50 has no unit: write it in A, as \"8.50 A\""},
        {"the wrong unit", withValue("CurrentLimit", "\"8.50 V\""), 10,
         "CurrentLimit 8.50 V is in the wrong unit: CurrentLimit is in A"},
        {"a unit where there is none", withValue("Ci", "\"200 A\""), 9, "Ci 200 A: Ci has no unit"},
        {"a decimal comma", withValue("CurrentLimit", "\"8,50 A\""), 10,
         "CurrentLimit 8,50 A has a ',': decimals are written with '.'"},
        {"no number", withValue("Vp", "\"high\""), 12, "Vp \"high\" is no number"},
        {"above the variant's ceiling", withValue("CurrentLimit", "\"97.11 A\""), 10,
         "CurrentLimit 97.11 A is outside 0 to 20.00 A (Max portect current 20A)"},
        {"above the ceiling of the drive as read", withValue("CurrentLimit", "\"15.00 A\""), 10,
         "CurrentLimit 15.00 A is outside 0 to 10.00 A (Max portect current 10A)", 0},
        {"outside its range", withValue("RiseTime", "\"7000 s\""), 20, "RiseTime 7000 s is outside 0 to 6553.5 s"},
        {"negative", withValue("MaxInputSpeed", "\"-0.6 RPM\""), 14,
         "MaxInputSpeed -0.6 RPM is outside 0 to 39321 RPM"},
        {"beyond the last step", withValue("MaxInputSpeed", "\"39321.3 RPM\""), 14,
         "MaxInputSpeed 39321.3 RPM is outside 0 to 39321 RPM"},
        {"between two speeds", withValue("MaxInputSpeed", "\"1000 RPM\""), 14,
         "MaxInputSpeed 1000 RPM is no value the drive can hold: the nearest are 999.6 RPM and 1000.2 RPM"},
        {"between two times", withValue("OverCurTime", "\"5 ms\""), 11,
         "OverCurTime 5 ms is no value the drive can hold: the nearest are 4 ms and 6 ms"},
        {"finer than a hundredth", withValue("CurrentLimit", "\"8.505 A\""), 10,
         "CurrentLimit 8.505 A is no value the drive can hold: the nearest are 8.50 A and 8.51 A"},
        {"no pole pair count", withValue("PolePairs", "\"3\""), 17, "PolePairs 3 is not one of 1, 2, 4, 5, 8 or 10"},
        {"no item of the list", withValue("HallPhase", "\"Deg_90\""), 16,
         "HallPhase \"Deg_90\" is not an item of its list: \"Deg_60\", \"Deg_120\", \"Deg_300\", \"Deg_240\""},
        {"a list code, not its item", withValue("HallPhase", "\"2\""), 16,
         "HallPhase \"2\" is not an item of its list: \"Deg_60\", \"Deg_120\", \"Deg_300\", \"Deg_240\""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<TextFileProblem> problems;
        // The returned set is ignored. Text that is not even JSON must also arrive as a problem
        // here; an exception would fail the row.
        readText(r.text, &problems, r.ceilingVariant);
        // A misspelt name is also a missing one: the row's problem is among them.
        const std::string told = problemsText(problems);
        EXPECT_NE(told.find("line " + std::to_string(r.line) + ": " + std::string(r.reason) + "\n"), std::string::npos)
            << told;
    }
}

TEST(TextParameterFile, TellsEveryProblemInLineOrderAndAcceptsExactEquivalents)
{
    QByteArray text = withValue("RiseTime", "\"-1 s\"");
    text = QString::fromUtf8(text).replace("\"Vp\": \"300\"", "\"Vp\": \"300\", \"Vp\": \"301\"").toUtf8();
    std::vector<TextFileProblem> problems;
    readText(text, &problems);
    // The whole text is compared, so an additional problem, a missing one or another order fails
    // as well. Reading therefore has to go on after the first mistake.
    EXPECT_EQ(problemsText(problems), "line 12: Vp is given twice (also on line 12)\n"
                                      "line 20: RiseTime -1 s is outside 0 to 6553.5 s\n");

    // Trailing zeros and a '+' name the same step; the value is the file's.
    const TextParameterSet set = readText(withValue("CurrentLimit", "\"+12.500 A\""), &problems);
    // The vector still held the two problems of the reading above, so this also requires read to
    // clear it.
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
    EXPECT_EQ(set.over(kDrive)[CurrentLimit], 1250);
}

TEST(LinedJson, NamesTheLineOfEachSyntaxError)
{
    struct Row {
        const char *name;
        QByteArray text;
        int line;
        const char *reason;
    } rows[] = {
        {"a comma before the end", "{\n\"a\": 1,\n}", 3, "expected a name in double quotes"},
        {"no colon", "{\n\"a\" 1}", 2, "expected ':' after a name"},
        {"an unknown escape", "{\"a\":\n\"\\q\"}", 2, "unknown escape \\q"},
        {"a bare word", "{\"a\": yes}", 1, "unexpected 'y'; texts go in double quotes"},
        {"a leading zero", "[\n\n01]", 3, "a malformed number"},
        {"two values", "{}\n{}", 2, "text after the end of the JSON value"},
        {"nothing", "  \n", 2, "the text ends where a value was expected"},
        {"too deep", QByteArray(70, '['), 1, "nested more than 64 levels deep"},
        {"not UTF-8", "{\"a\": \"\xff\"}", 1, "the file is not UTF-8 text"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        try {
            parseLinedJson(r.text);
            // Reached only if nothing was thrown; without it, text wrongly accepted would pass
            // unnoticed.
            ADD_FAILURE() << "taken as JSON";
        } catch (const JsonSyntaxError &e) {
            EXPECT_EQ(e.line, r.line);
            EXPECT_EQ(e.reason.toStdString(), r.reason);
        }
    }
    const LinedJson doc = parseLinedJson("\xEF\xBB\xBF{\n \"a\": \"\\u00e9\\n\\\"\",\n\n \"a\": [true, null, -1.5e3]\n}");
    ASSERT_EQ(doc.members.size(), 2u);
    EXPECT_EQ(doc.members[0].value.text, QStringLiteral("é\n\""));
    EXPECT_EQ(doc.members[1].line, 4);
    ASSERT_EQ(doc.members[1].value.items.size(), 3u);
    EXPECT_EQ(doc.members[1].value.items[2].text, QStringLiteral("-1.5e3"));
}

TEST(ParameterFiles, EitherKindByItsSuffixAndTextOverABase)
{
    QTemporaryDir dir;
    const QString esp = dir.filePath(QStringLiteral("set.esp"));
    const QString text = dir.filePath(QStringLiteral("set.bldc.json"));
    RegisterBlock words = kDrive;
    words[DriveVariant] = 0x0142;
    words[SvInputVoltage] = 999;
    writeParameterFile(esp, words, kStamp);
    writeParameterFile(text, words, kStamp);
    // 32 words of two bytes each.
    EXPECT_EQ(readAll(esp).size(), 64);
    EXPECT_TRUE(readAll(text).startsWith("{\n  \"format\": \"bldc-config parameters\""));

    // Each word of the base differs from the file's in a part that the text does not carry, so the
    // checks show which side each part came from.
    RegisterBlock base{};
    base[DriveVariant] = 0x0007;
    base[SvInputVoltage] = 5;
    base[SignalPolarity] = 0x8000;
    // The .esp holds every word, so nothing of the base may show through.
    EXPECT_EQ(readParameterFile(esp, base).words, words);
    const ParameterFileRead read = readParameterFile(text, base);
    EXPECT_TRUE(read.text);
    EXPECT_EQ(read.words[DriveVariant], 0x0107); // the file's variant, the base's low byte
    EXPECT_EQ(read.words[SvInputVoltage], 5);
    EXPECT_EQ(read.words[SignalPolarity], 0x8000 | kDrive[SignalPolarity]);
    EXPECT_EQ(read.words[Vp], kDrive[Vp]);

    // The base has variant 0, with a ceiling of 10.00 A, yet the message must name 20.00 A: the
    // variant in the file decides. The error also gives the file name without its directory.
    writeAll(text, withValue("CurrentLimit", "\"97.11 A\""));
    try {
        readParameterFile(text, base);
        ADD_FAILURE() << "read";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("set.bldc.json: line 10: CurrentLimit 97.11 A is outside 0 to 20.00 A (Max portect current 20A)"));
    }
}

} // namespace
