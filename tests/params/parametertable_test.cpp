/*
 * Checks the table that maps named drive parameters to bits of 16-bit register words, and the
 * comparison of two register images built on it. A word goes to text and value in the parameter's
 * unit, and text goes back through checkedBits to raw bits, which withBits merges into a word.
 * checkedBits and parameterNamed refuse by throwing AppError, so refusals are tested by message.
 * Several parameters can share one word, which is why many cases use words with neighbouring bits
 * set.
 */
#include <cstring>
#include "apperror.h"
#include "parameterimage.h"
#include "comparison.h"
#include "parametertable.h"
#include "valuecheck.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

const QLocale kC = QLocale::c();
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Turns a refusal into its message, so a table row can compare text. An empty result means the
// text was accepted. An unknown name also ends up here as a message, because parameterNamed is
// called inside the try.
QString refusal(const char *name, const QString &text, const QLocale &locale = kC)
{
    try {
        checkedBits(parameterNamed(name), text, locale);
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Names are lowered before the duplicate check, since two that differ only in case could not be
// told apart by findParameter, which is asked in upper case here and must still return the address
// of the same table entry.
TEST(ParameterTable, NamesEveryRegisterOnceAndCoversEveryWord)
{
    QSet<QString> names;
    // A set, because parts of one word repeat its index: HallPhase and PolePairs add a single
    // entry between them. Its size can then be compared with the number of words in the image.
    QSet<int> words;
    for (const Parameter &p : kParameters) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(p.name).toLower())) << p.name;
        names.insert(QString::fromLatin1(p.name).toLower());
        words.insert(p.word);
        EXPECT_EQ(findParameter(QString::fromLatin1(p.name).toUpper()), &p);
    }
    // Words named as a whole in the register map, or covered by their parts.
    for (const RegisterInfo &r : kRegisterMap) {
        const QString name = QLatin1String(r.name);
        if (name != QLatin1String("HallPhasePolePair") && name != QLatin1String("SignalPolarity")
            && name != QLatin1String("IoStates")) {
            EXPECT_NE(findParameter(name), nullptr) << r.name;
        }
    }
    EXPECT_EQ(words.size(), kImageWords);
    EXPECT_EQ(findParameter(QStringLiteral("NoSuchThing")), nullptr);
}

// Takes each word to text and number and, where the parameter can be set, back to bits.
// VelocityLimit 5000 reads 3000, so one count is 0.6 RPM; CurFeedback 0xFFFF is signed, so it is
// -1 count or -0.01; X1X2X3 finds 5 in 0x0028 and prints it as the binary digits 101.
TEST(ParameterTable, TextInTheUnitAndBitsAgree)
{
    struct Row {
        const char *name;
        uint16_t word;
        const char *text; // C locale
        double value;
    };
    const Row rows[] = {
        {"CurrentLimit", 1250, "12.50", 12.5},
        {"OverCurTime", 50, "100", 100},
        {"RiseTime", 35, "3.5", 3.5},
        {"RiseTime", 30, "3", 3},
        {"VelocityLimit", 5000, "3000", 3000},
        {"SupplyVoltage", 2400, "24", 24},
        {"CurFeedback", 0xFFFF, "-0.01", -0.01},
        {"AdcOffset", 32768, "2.50", 2.5},
        {"HallPhase", 0x0E05, "2", 2}, // bits 10..15 are not part of it
        {"PolePairs", 0x0E05, "5", 5},
        {"FrPolarity", 0x0104, "1", 1},
        {"LastSpeedSource", 0x0104, "1", 1},
        {"X1X2X3", 0x0028, "101", 5},
        {"DriveVariant", 0x05FF, "5", 5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const Parameter &p = parameterNamed(r.name);
        EXPECT_EQ(parameterText(p, r.word, kC), QLatin1String(r.text));
        EXPECT_DOUBLE_EQ(parameterValue(p, r.word), r.value);
        // Reported parameters are left out because checkedBits refuses them. Starting from 0, the
        // result must equal the word with foreign bits masked off: HallPhase from 0x0E05 gives
        // 0x0200.
        if (p.writable) {
            EXPECT_EQ(p.withBits(0, checkedBits(p, QLatin1String(r.text), kC)), r.word & (p.mask << p.shift));
        }
    }
    EXPECT_EQ(parameterText(parameterNamed("CurrentLimit"), 1250, kGerman), QStringLiteral("12,50"));
}

// withBits may change only the parameter's own bits. Setting HallPhase to 3 in 0x0E05 sets bits 8
// and 9 and keeps bits 10 and 11 as well as the pole pairs, hence 0x0F05.
TEST(ParameterTable, PartsOfAWordKeepTheOtherBits)
{
    const Parameter &hall = parameterNamed("HallPhase");
    EXPECT_EQ(hall.withBits(0x0E05, 3), 0x0F05);
    EXPECT_EQ(parameterNamed("BkPolarity").withBits(0x0105, 1), 0x0107);
    EXPECT_EQ(parameterNamed("EnPolarity").withBits(0x0107, 0), 0x0106);
}

// A choice is accepted by its text and comes back as its code, while a number is read in the given
// locale: "2,5" s in German becomes 25 tenths.
TEST(ParameterTable, AcceptsChoicesByTextAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(checkedBits(parameterNamed("HallPhase"), QStringLiteral("deg_300"), kC), 2);
    EXPECT_EQ(checkedBits(parameterNamed("InputSelect"), QStringLiteral("Internal setting"), kC), 2);
    EXPECT_EQ(checkedBits(parameterNamed("DecTime"), QStringLiteral("2,5"), kGerman), 25);

    struct Row {
        const char *name;
        const char *text;
        const char *message;
    };
    // Speed5 ends at 39321 RPM because 65535 counts of 0.6 RPM is the most a word holds. PolePairs
    // 3 lies between valid codes and is still refused, so that check is a list and not a range.
    const Row rows[] = {
        {"InputSelect", "5", "InputSelect must be 0 to 4."},
        {"HallPhase", "4", "HallPhase must be 0 to 3."},
        {"EnPolarity", "2", "EnPolarity must be 0 to 1."},
        {"PolePairs", "3", "Pole pairs must be 1, 2, 4, 5, 8 or 10."},
        {"PolePairs", "0", "Pole pairs must be 1, 2, 4, 5, 8 or 10."},
        {"Speed5", "39322", "Speed must be 0 to 39321 RPM."},
        {"OverCurTime", "-1", "OverCur time must be 0 to 131071 ms."},
        {"VelFeed", "100", "VelFeed is reported by the drive and cannot be set."},
        {"Ci", "1.5", "'1.5' is not a valid integer value"},
    };
    // Only the start of the message is compared, so a row may leave out its tail, as the one for
    // Ci does. An accepted text gives an empty string and fails the row.
    for (const Row &r : rows)
        EXPECT_EQ(refusal(r.name, QLatin1String(r.text)).left(int(strlen(r.message))), QLatin1String(r.message))
            << r.name << " " << r.text;
    // 6553,6 s would be 65536 tenths, one more than a word holds. The limit in the message has to
    // use the decimal comma too.
    EXPECT_EQ(refusal("RiseTime", QStringLiteral("6553,6"), kGerman), QStringLiteral("Rise time must be 0 to 6553,5 s."));
}

TEST(SettingsComparison, NamesEachDifferingParameterAndIgnoresMeasuredWords)
{
    // Both blocks start zeroed, so only the words set below can differ.
    RegisterBlock file{};
    RegisterBlock drive{};
    file[RiseTime] = 35;                 // 3.5 s against 0
    file[HallPhasePolePair] = 0x0205;    // both parts differ
    drive[HallPhasePolePair] = 0x0004;
    file[SignalPolarity] = 0x0101;       // EN and the last-speed source
    file[SvInputVoltage] = 1234;         // measured: never a difference
    file[CurFeedback] = 0xFFFF;
    file[WarningStates] = 64;            // not written by a download
    file[Vp] = 300;
    drive[Vp] = 300;
    const std::vector<Difference> rows = compareSettings(file, drive);
    // Each row becomes name=wanted/held, wanted coming from the file and held from the drive. The
    // list comparison also fixes the order: RiseTime is set first above but reported after the two
    // parts of the Hall word.
    QStringList got;
    for (const Difference &d : rows)
        got << d.name() + QLatin1Char('=') + d.wantedText(kC) + QLatin1Char('/') + d.heldText(kC);
    EXPECT_EQ(got, (QStringList{"HallPhase=2/0", "PolePairs=5/4", "RiseTime=3.5 s/0 s", "EnPolarity=1/0",
                                "LastSpeedSource=1/0"}));

    // With the rest equal, 0x0101 against 0x0901 differs in bit 11 alone. No part covers it, so
    // the whole word is reported in hex and the difference is not lost.
    drive = file;
    drive[SignalPolarity] = 0x0901; // a bit no parameter names
    const std::vector<Difference> whole = compareSettings(file, drive);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].name(), QStringLiteral("SignalPolarity"));
    EXPECT_EQ(whole[0].heldText(kC), QStringLiteral("0x0901"));
    EXPECT_FALSE(isComparedSetting(SvInputVoltage));
    EXPECT_TRUE(isComparedSetting(Ci));
}

// Unlike findParameter, parameterNamed wants the exact spelling: "ci" is refused although Ci
// exists, and so are a bare "Speed" and the overlong "Vpp".
TEST(ParameterTable, EveryNameIsFoundExactlyAndNoOtherIs)
{
    for (const Parameter &p : kParameters)
        EXPECT_EQ(&parameterNamed(p.name), &p) << p.name;
    for (const char *missing : {"", "ci", "Speed", "Speed8", "Vpp", "Z"})
        EXPECT_THROW(parameterNamed(missing), AppError) << missing;
}
