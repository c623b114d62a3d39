#include "display.h"

#include "parametertable.h"
#include "units.h"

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
    for (int i = 0; i < int(PolePairCodes.size()); ++i) {
        if (PolePairCodes[i] == bits("PolePairs"))
            v.polePair = i;
    }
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
    const uint16_t warnings = image.word(WarningStates);
    for (int bit = 0; bit < kLamps; ++bit)
        v.lamps[bit] = (warnings >> bit) & 1;
    return v;
}
