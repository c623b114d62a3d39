/*
 * Turns the words of a parameter image into the strings and selector indexes a window shows, one
 * view for settings and one for live readings. settingsView and liveView build a view from nothing
 * but the image and the locale, finding parameters in the table by name. ViewCache keeps the last
 * view of either kind with the words and locale it was built from, and builds anew when that pair
 * is no longer current. For the live view it also tells the caller whether anything shown has
 * changed.
 */
#include "display.h"

#include "parametertable.h"
#include "units.h"

// Codes 4 and 5 give the Vision_B title; any other code, an unknown one included, falls back to
// Vision_A.
QString editionTitle(int driveVariantCode)
{
    const bool visionB = driveVariantCode == 4 || driveVariantCode == 5;
    return QStringLiteral(" ") + kDesignTitle
        + (visionB ? QStringLiteral("--Vision_B") : QStringLiteral("--Vision_A"));
}

QString lampText(bool set)
{
    return set ? QStringLiteral("yes") : QStringLiteral("no");
}

SettingsView settingsView(const ParameterImage &image, const QLocale &locale)
{
    const auto text = [&](const char *name) {
        const Parameter &p = parameterNamed(name);
        return parameterText(p, image.word(p.word), locale);
    };
    const auto bits = [&](const char *name) {
        const Parameter &p = parameterNamed(name);
        return int(p.bitsOf(image.word(p.word)));
    };
    SettingsView v;
    v.edit7 = text("Ci");
    v.edit5 = text("CurrentLimit");
    v.edit6 = text("OverCurTime");
    v.edit2 = text("Vp");
    v.edit3 = text("Vi");

    v.hallPhase = bits("HallPhase");
    // polePair is a position in PolePairCodes, not the code itself. With no matching code it keeps
    // the default of SettingsView.
    for (int i = 0; i < int(PolePairCodes.size()); ++i) {
        if (PolePairCodes[i] == bits("PolePairs"))
            v.polePair = i;
    }
    // The whole word is compared, not the masked field, so a word with stray high bits gives -1
    // (no entry) instead of passing for a valid choice.
    const uint16_t mode = image.word(InputSelect);
    v.inputSelect = mode <= parameterNamed("InputSelect").maxBits() ? int(mode) : -1;

    v.edit4 = text("VelocityLimit");
    v.edit8 = text("RiseTime");
    v.edit9 = text("DecTime");
    v.edit10 = text("StopVel");

    v.enSignal = bits("EnPolarity");
    v.bkSignal = bits("BkPolarity");
    v.frSignal = bits("FrPolarity");
    return v;
}

LiveView liveView(const ParameterImage &image, const QLocale &locale)
{
    // Unlike the settings texts, these carry their unit. An empty unit string adds nothing, not
    // even the space.
    const auto text = [&](const char *name) {
        const Parameter &p = parameterNamed(name);
        return parameterText(p, image.word(p.word), locale) + (*p.unit ? QStringLiteral(" ") + QLatin1String(p.unit)
                                                                         : QString());
    };
    const auto pin = [&](const char *name) {
        const Parameter &p = parameterNamed(name);
        return p.bitsOf(image.word(p.word)) ? QStringLiteral("Hi-1") : QStringLiteral("Low-0");
    };
    LiveView v;
    v.title = editionTitle(image.driveVariantCode());
    v.label23 = text("AdcOffset");
    v.label22 = text("SvInputVoltage");
    v.label21 = text("SupplyVoltage");
    v.label13 = text("VelFeed");
    v.label14 = text("VelFeedback");
    v.label56 = text("CurFeedback");
    v.label12 = pin("EnPin");
    v.label26 = pin("BkPin");
    v.label25 = pin("FrPin");
    v.label28 = text("X1X2X3");
    v.label27 = text("HallStates");
    // Bit n of the warning word drives lamp n: 0x0001 lights lamp 0 alone.
    const uint16_t warnings = image.word(WarningStates);
    for (int bit = 0; bit < kLamps; ++bit)
        v.lamps[bit] = (warnings >> bit) & 1;
    return v;
}

namespace {
// A field added to LiveView must be compared here too, or a change in that field alone is reported
// as no change.
bool sameView(const LiveView &a, const LiveView &b)
{
    return a.title == b.title && a.label23 == b.label23 && a.label22 == b.label22 && a.label21 == b.label21
        && a.label13 == b.label13 && a.label14 == b.label14 && a.label56 == b.label56 && a.label12 == b.label12
        && a.label26 == b.label26 && a.label25 == b.label25 && a.label28 == b.label28 && a.label27 == b.label27
        && a.lamps == b.lamps;
}
} // namespace

// The reference is to the cached view itself, which the next rebuild overwrites. changed may be
// null.
const LiveView &ViewCache::live(const ParameterImage &image, const QLocale &locale, bool *changed)
{
    bool differs = false;
    if (!m_live.current(image, locale)) {
        LiveView view = liveView(image, locale);
        // Words can change without altering a live text, for example when only a setting was
        // written, so the texts decide. The comparison has to come before the move, while the old
        // view is still there. The first build counts as a change.
        differs = !m_live.valid || !sameView(view, m_live.view);
        m_live.view = std::move(view);
        m_live.words = image.words();
        m_live.locale = locale;
        m_live.valid = true;
    }
    if (changed)
        *changed = differs;
    return m_live.view;
}

const SettingsView &ViewCache::settings(const ParameterImage &image, const QLocale &locale)
{
    if (!m_settings.current(image, locale)) {
        m_settings.view = settingsView(image, locale);
        m_settings.words = image.words();
        m_settings.locale = locale;
        m_settings.valid = true;
    }
    return m_settings.view;
}
