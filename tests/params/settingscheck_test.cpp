/*
 * Checks the range tests that guard a drive before settings are sent to it. checkDownload judges a
 * whole register image, checkWrites only the words about to be written, and both return a list of
 * failures that becomes text later, in the locale asked. The ceiling for CurrentLimit depends on
 * the drive variant, which is either passed in or taken from the image's own words.
 */
#include "parameterimage.h"
#include "settingscheck.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

const QLocale kC = QLocale::c();

// A drive's words as read from it, variant 1 (20 A), with some changed.
RegisterBlock driveWords(const QMap<int, int> &changes)
{
    // The position is the register's offset, so Vp 300 and Vi 50 stand at 6 and 7. The high byte
    // of the first word is the variant, here 1. These values must pass as they are, or each row
    // would report failures beyond its own.
    RegisterBlock words = {0x0100, 200, 1000, 50, 32768, 2400, 300, 50, 0, 0, 0, 1, 0, 5000, 1667, 0x0102,
                           2, 6667, 10, 10, 0, 833, 1667, 2500, 3333, 4167, 5000, 5833, 0, 0, 1, 83};
    // Keys are word indices and must lie inside the block. Values are plain ints, cut to 16 bits
    // here.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        words[size_t(it.key())] = uint16_t(it.value());
    return words;
}

} // namespace

TEST(SettingsCheck, RefusesWhatAnEntryWouldAndNamesEachValueWithItsRange)
{
    // A variant other than kVariantOfWords overrides the one in the words. With 1500 (15 A) the
    // image's variant 1 would allow 20 A, but variant 0 passed in lowers the ceiling to 10 A and
    // refuses it.
    struct Row {
        const char *name;
        QMap<int, int> changes;
        int variant;
        const char *failures; // failuresText in the C locale; empty: accepted
    };
    // Limits are inclusive: 2000 counts, 20.00 A, passes for variant 1 and 2001 fails for variant
    // 5. HallPhase is judged by its whole high byte and not by the two bits the table masks, since
    // 0x0402 would otherwise read as a valid 0. A variant with no known ceiling refuses no
    // current.
    const Row rows[] = {
        {"a drive's own values", {}, kVariantOfWords, ""},
        {"every setting at its edge, measured and reported words anything",
         {{CurrentLimit, 2000}, {OverCurTime, 0xFFFF}, {Speed7, 0xFFFF}, {HallPhasePolePair, 0x030A},
          {InputSelect, 4}, {SignalPolarity, 0x0107}, {SvInputVoltage, 0xFFFF}, {CurFeedback, 0x8000},
          {WarningStates, 0xFFFF}, {AdcOffset, 0xFFFF}},
         kVariantOfWords, ""},
        {"above the 10 A of variant 0", {{DriveVariant, 0x0000}, {CurrentLimit, 1001}}, kVariantOfWords,
         "CurrentLimit 10.01 A (0 to 10.00 A)"},
        {"above the 20 A of variant 1", {{CurrentLimit, 9711}}, kVariantOfWords, "CurrentLimit 97.11 A (0 to 20.00 A)"},
        {"variant 5 is a 20 A one", {{DriveVariant, 0x0500}, {CurrentLimit, 2001}}, kVariantOfWords,
         "CurrentLimit 20.01 A (0 to 20.00 A)"},
        {"no ceiling known for variant 7", {{DriveVariant, 0x0700}, {CurrentLimit, 9711}}, kVariantOfWords, ""},
        {"the drive's variant wins: 10 A", {{CurrentLimit, 1500}}, 0, "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {"the drive's variant wins: 20 A", {{DriveVariant, 0x0000}, {CurrentLimit, 1500}}, 1, ""},
        {"input mode 5", {{InputSelect, 5}}, kVariantOfWords, "InputSelect 5 (0 to 4)"},
        {"input mode 130", {{InputSelect, 130}}, kVariantOfWords, "InputSelect 130 (0 to 4)"},
        {"Hall code 4, beyond the two bits of its list", {{HallPhasePolePair, 0x0402}}, kVariantOfWords,
         "HallPhase 4 (0 to 3)"},
        {"pole-pair code 0", {{HallPhasePolePair, 0x0100}}, kVariantOfWords, "PolePairs 0 (1, 2, 4, 5, 8 or 10)"},
        {"pole-pair code 3", {{HallPhasePolePair, 0x0103}}, kVariantOfWords, "PolePairs 3 (1, 2, 4, 5, 8 or 10)"},
        {"pole-pair code 11", {{HallPhasePolePair, 0x010B}}, kVariantOfWords, "PolePairs 11 (1, 2, 4, 5, 8 or 10)"},
        {"several, in the table's order",
         {{DriveVariant, 0x0000}, {InputSelect, 130}, {HallPhasePolePair, 0xFF03}, {CurrentLimit, 1500}},
         kVariantOfWords,
         "CurrentLimit 15.00 A (0 to 10.00 A); HallPhase 255 (0 to 3); PolePairs 3 (1, 2, 4, 5, 8 or 10); "
         "InputSelect 130 (0 to 4)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(failuresText(checkDownload(driveWords(r.changes), r.variant), kC), QLatin1String(r.failures));
    }
}

// One failure list is printed in two locales, so failures have to carry values and not finished
// text. German changes the decimal sign in the value and in the range alike.
TEST(SettingsCheck, TheRefusalIsInTheLocaleAsked)
{
    const auto failures = checkDownload(driveWords({{CurrentLimit, 9711}, {InputSelect, 130}}), kVariantOfWords);
    EXPECT_EQ(notDownloadedText(failures, kC),
              QStringLiteral("The file was not downloaded: these values are outside what the drive accepts: "
                             "CurrentLimit 97.11 A (0 to 20.00 A); InputSelect 130 (0 to 4)."));
    EXPECT_EQ(failuresText(failures, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("CurrentLimit 97,11 A (0 to 20,00 A); InputSelect 130 (0 to 4)"));
}

// A partial write carries no variant word of its own, so the variant comes as an argument. With -1
// there is no ceiling and even 97.11 A passes, while variant 0 refuses 15 A.
TEST(SettingsCheck, WritesAreJudgedOnlyByTheWordsTheySend)
{
    struct Row {
        const char *name;
        std::vector<WordWrite> writes;
        int variant;
        const char *failures;
    };
    // Unsent words read 0 here, a pole-pair code no drive takes: judging them would refuse every row.
    const Row rows[] = {
        {"a plain word", {{Vp, 400}}, 0, ""},
        {"the current against the drive's ceiling", {{Vp, 400}, {CurrentLimit, 1500}}, 0,
         "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {"within a 20 A drive's", {{CurrentLimit, 1500}}, 1, ""},
        {"no variant known", {{CurrentLimit, 9711}}, -1, ""},
        {"a merged Hall word", {{HallPhasePolePair, 0x0405}}, 1, "HallPhase 4 (0 to 3)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(failuresText(checkWrites(r.writes, r.variant), kC), QLatin1String(r.failures));
    }
}
