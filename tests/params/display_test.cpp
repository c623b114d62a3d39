/*
 * Checks how raw register words become the texts, lamps and list choices on the screen.
 * imageWith() builds a register image from a few words, liveView() and settingsView() convert it
 * for a locale, and the tests compare single fields of the result. ViewCache gives the same views
 * but remembers the last one, so its tests run as sequences in which each step depends on the one
 * before.
 */
#include "display.h"

#include <gtest/gtest.h>

namespace {

// A fixed locale with a decimal point keeps the expected texts the same on any machine.
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);

// Words not listed stay as a new image has them, so a row names only what it tests. If an index is
// listed twice, the later value wins.
ParameterImage imageWith(std::initializer_list<std::pair<int, uint16_t>> words)
{
    ParameterImage image;
    for (auto [k, v] : words)
        image.setWord(k, v);
    return image;
}

TEST(FullDisplay, LiveValuesAndLamps)
{
    struct Row {
        const char *name;
        ParameterImage image;
        // A pointer to the one field a row checks, so that texts, pin states and the title share a
        // single loop.
        QString LiveView::*label;
        QString expected;
    };
    // The voltage inputs show 65535 as 5 V, so 8192 gives about 0.625 and reads 0.63. Supply is in
    // hundredths with trailing zeros dropped: 2450 reads 24.5. Current is signed hundredths:
    // 0xFF9C is -100, so -1.00. Speeds are unsigned and scaled by 0.6: 5000 gives 3000 and 65535
    // gives 39321.
    const Row rows[] = {
        {"adc 8192", imageWith({{AdcOffset, 8192}}), &LiveView::label23, QStringLiteral("0.63 V")},
        {"adc 40960", imageWith({{AdcOffset, 40960}}), &LiveView::label23, QStringLiteral("3.13 V")},
        {"sv 65535", imageWith({{SvInputVoltage, 65535}}), &LiveView::label22, QStringLiteral("5.00 V")},
        {"supply 2450", imageWith({{SupplyVoltage, 2450}}), &LiveView::label21, QStringLiteral("24.5 V")},
        {"supply 5", imageWith({{SupplyVoltage, 5}}), &LiveView::label21, QStringLiteral("0.05 V")},
        {"cur -1", imageWith({{CurFeedback, 0xFF9C}}), &LiveView::label56, QStringLiteral("-1.00 A")},
        {"cur 0x8000", imageWith({{CurFeedback, 0x8000}}), &LiveView::label56, QStringLiteral("-327.68 A")},
        {"vel 5000", imageWith({{VelFeed, 5000}}), &LiveView::label13, QStringLiteral("3000 RPM")},
        {"vel fb 65535", imageWith({{VelFeedback, 65535}}), &LiveView::label14, QStringLiteral("39321 RPM")},
        {"hall 5", imageWith({{HallStates, 5}}), &LiveView::label27, QStringLiteral("101")},
        {"hall 0xFFF8", imageWith({{HallStates, 0xFFF8}}), &LiveView::label27, QStringLiteral("000")},
        {"x123 0x28", imageWith({{IoStates, 0x28}}), &LiveView::label28, QStringLiteral("101")},
        {"en pin", imageWith({{IoStates, 3}}), &LiveView::label12, QStringLiteral("Hi-1")},
        {"bk pin", imageWith({{IoStates, 3}}), &LiveView::label26, QStringLiteral("Hi-1")},
        {"fr pin", imageWith({{IoStates, 3}}), &LiveView::label25, QStringLiteral("Low-0")},
        {"variant 5", imageWith({{DriveVariant, 0x0500}}), &LiveView::title,
         QStringLiteral(" Brushless DC drive configuration software Korvane--Vision_B")},
        {"variant 4 low byte", imageWith({{DriveVariant, 0x04FF}}), &LiveView::title,
         QStringLiteral(" Brushless DC drive configuration software Korvane--Vision_B")},
        {"variant 3", imageWith({{DriveVariant, 0x0300}}), &LiveView::title,
         QStringLiteral(" Brushless DC drive configuration software Korvane--Vision_A")},
        {"variant 6", imageWith({{DriveVariant, 0x0600}}), &LiveView::title,
         QStringLiteral(" Brushless DC drive configuration software Korvane--Vision_A")},
    };
    // The other rows pick bits. Hall 5 shows its low three bits, 101, and 0xFFF8 has none of them.
    // IoStates 0x28 has bits 3 and 5 set, which reads 101; its value 3 sets bits 0 and 1, the en
    // and bk pins, and leaves bit 2, fr, low. The title depends on the high byte of the variant: 4
    // and 5 give one name, 3 and 6 the other.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(liveView(r.image, kPoint).*r.label, r.expected);
    }
    // Lamp n follows bit n: 0x0044 is bits 2 and 6. Bit 7, tested next, has no lamp and must light
    // none.
    const LiveView lamps = liveView(imageWith({{WarningStates, 0x0044}}), kPoint);
    EXPECT_EQ(lamps.lamps, (std::array<bool, 7>{false, false, true, false, false, false, true}));
    EXPECT_EQ(liveView(imageWith({{WarningStates, 0x0080}}), kPoint).lamps, (std::array<bool, 7>{}));
}

TEST(FullDisplay, SettingsFieldsAndLists)
{
    const ParameterImage image = imageWith({{CurrentLimit, 1234}, {OverCurTime, 65535}, {RiseTime, 15},
                                            {DecTime, 10}, {VelocityLimit, 5000}, {StopVel, 1},
                                            {HallPhasePolePair, 0x0304}, {InputSelect, 3},
                                            {SignalPolarity, 0x0006}, {Ci, 7}});
    // Each setting has its own scale: 1234 / 100 is 12.34, 65535 * 2 is 131070, which no longer
    // fits 16 bits, and 15 / 10 is 1.5. Speeds use 0.6 here as well, so a StopVel of 1 is 0.6 and
    // shows as the whole number 1.
    const SettingsView v = settingsView(image, kPoint);
    EXPECT_EQ(v.edit5, QStringLiteral("12.34"));
    EXPECT_EQ(v.edit6, QStringLiteral("131070"));
    EXPECT_EQ(v.edit8, QStringLiteral("1.5"));
    EXPECT_EQ(v.edit9, QStringLiteral("1"));
    EXPECT_EQ(v.edit4, QStringLiteral("3000"));
    EXPECT_EQ(v.edit10, QStringLiteral("1"));
    EXPECT_EQ(v.edit7, QStringLiteral("7"));
    // 0x0304 packs two settings: the high byte 3 is the hall phase and the low byte 4 is the code
    // for pole pair 2.
    EXPECT_EQ(v.hallPhase, 3);
    EXPECT_EQ(v.polePair, 2);
    EXPECT_EQ(v.inputSelect, 3);
    // Polarity 0x0006 has bits 1 and 2 set and bit 0 clear, in the order en, bk, fr.
    EXPECT_EQ((std::array<int, 3>{v.enSignal, v.bkSignal, v.frSignal}), (std::array<int, 3>{0, 1, 1}));

    const SettingsView odd = settingsView(imageWith({{HallPhasePolePair, 0x0E10}, {InputSelect, 130},
                                                     {SignalPolarity, 0x0100}}),
                                          kPoint);
    // The high byte 0x0E is binary 1110, and its two low bits give 2.
    EXPECT_EQ(odd.hallPhase, 2);             // bits 10..15 ignored
    EXPECT_FALSE(odd.polePair.has_value());  // 16 is no pole-pair code: keep the list
    // No list entry stands for 130, the value the hidden test command writes, so the result is -1
    // and not a wrong entry.
    EXPECT_EQ(odd.inputSelect, -1);
    EXPECT_EQ((std::array<int, 3>{odd.enSignal, odd.bkSignal, odd.frSignal}), (std::array<int, 3>{0, 0, 0}));
}

TEST(ViewCache, TellsAChangeOnlyWhenWhatTheLiveValuesShowChanged)
{
    struct Row {
        const char *name;
        ParameterImage image;
        QLocale locale;
        // Whether this step must be reported as a change, judged against the row above and not
        // against an empty view.
        bool changed;
        QString supply; // label21
    };
    const QLocale comma(QLocale::German);
    // Each row is shown after the one above it.
    const Row rows[] = {
        {"first", imageWith({{SupplyVoltage, 2450}}), kPoint, true, QStringLiteral("24.5 V")},
        {"the same words", imageWith({{SupplyVoltage, 2450}}), kPoint, false, QStringLiteral("24.5 V")},
        {"a live value", imageWith({{SupplyVoltage, 2460}}), kPoint, true, QStringLiteral("24.6 V")},
        {"only a setting", imageWith({{SupplyVoltage, 2460}, {RiseTime, 7}}), kPoint, false, QStringLiteral("24.6 V")},
        {"another locale", imageWith({{SupplyVoltage, 2460}, {RiseTime, 7}}), comma, true, QStringLiteral("24,6 V")},
        {"a warning bit", imageWith({{SupplyVoltage, 2460}, {RiseTime, 7}, {WarningStates, 4}}), comma, true,
         QStringLiteral("24,6 V")},
    };
    // One cache serves all rows; a new one per row would report each as a change.
    ViewCache cache;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Starts as the opposite of what is expected, so a call that leaves the flag untouched
        // fails.
        bool changed = !r.changed;
        const LiveView &view = cache.live(r.image, r.locale, &changed);
        EXPECT_EQ(changed, r.changed);
        EXPECT_EQ(view.label21, r.supply);
        // Compared with a view computed afresh, so a stale cached lamp is caught.
        EXPECT_EQ(view.lamps, liveView(r.image, r.locale).lamps);
    }
}

TEST(ViewCache, SettingsFollowEveryWordAndTheLocale)
{
    ViewCache cache;
    ParameterImage image = imageWith({{RiseTime, 15}});
    EXPECT_EQ(cache.settings(image, kPoint).edit8, QStringLiteral("1.5"));
    // The same image object is altered in place, so the cache has to notice the word and not just
    // a different image.
    image.setWord(RiseTime, 25);
    EXPECT_EQ(cache.settings(image, kPoint).edit8, QStringLiteral("2.5"));
    EXPECT_EQ(cache.settings(image, QLocale(QLocale::German)).edit8, QStringLiteral("2,5"));
}

} // namespace
