#include "display.h"

#include "units.h"

namespace {

QString pinText(uint16_t word, int bit)
{
    return (word >> bit) & 1 ? QStringLiteral("Hi-1") : QStringLiteral("Low-0");
}

// Three characters, the highest bit first.
QString bitsText(uint16_t word, int highBit)
{
    QString text;
    for (int bit = highBit; bit > highBit - 3; --bit)
        text += (word >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

QString volts65536(uint16_t reading, const QLocale &locale)
{
    return twoDecimalText(int64_t(reading) * 5, 65536, locale) + QStringLiteral(" V");
}

} // namespace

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
    SettingsView v;
    v.edit7 = integerText(image.word(Ci));
    v.edit5 = twoDecimalText(image.word(CurrentLimit), 100, locale);
    v.edit6 = integerText(int64_t(image.word(OverCurTime)) * 2);
    v.edit2 = integerText(image.word(Vp));
    v.edit3 = integerText(image.word(Vi));

    const uint16_t hallPole = image.word(HallPhasePolePair);
    v.hallPhase = (hallPole >> 8) & 3;
    for (int i = 0; i < int(PolePairCodes.size()); ++i) {
        if (PolePairCodes[i] == (hallPole & 0xFF))
            v.polePair = i;
    }
    const uint16_t mode = image.word(InputSelect);
    v.inputSelect = mode <= 4 ? int(mode) : -1;

    v.edit4 = integerText(SpeedToRpm(image.word(VelocityLimit)));
    v.edit8 = shortDecimalText(image.word(RiseTime), 10, locale);
    v.edit9 = shortDecimalText(image.word(DecTime), 10, locale);
    v.edit10 = integerText(SpeedToRpm(image.word(StopVel)));

    const uint16_t polarity = image.word(SignalPolarity);
    v.enSignal = polarity & 0x0001 ? 1 : 0;
    v.bkSignal = polarity & 0x0002 ? 1 : 0;
    v.frSignal = polarity & 0x0004 ? 1 : 0;
    return v;
}

LiveView liveView(const ParameterImage &image, const QLocale &locale)
{
    LiveView v;
    v.title = editionTitle(image.driveVariantCode());
    v.label23 = volts65536(image.word(AdcOffset), locale);
    v.label22 = volts65536(image.word(SvInputVoltage), locale);
    v.label21 = shortDecimalText(image.word(SupplyVoltage), 100, locale) + QStringLiteral(" V");
    v.label13 = integerText(SpeedToRpm(image.word(VelFeed))) + QStringLiteral(" RPM");
    v.label14 = integerText(SpeedToRpm(image.word(VelFeedback))) + QStringLiteral(" RPM");
    v.label56 = twoDecimalText(int16_t(image.word(CurFeedback)), 100, locale) + QStringLiteral(" A");
    const uint16_t io = image.word(IoStates);
    v.label12 = pinText(io, 0);
    v.label26 = pinText(io, 1);
    v.label25 = pinText(io, 2);
    v.label28 = bitsText(io, 5);
    v.label27 = bitsText(image.word(HallStates), 2);
    const uint16_t warnings = image.word(WarningStates);
    for (int bit = 0; bit < kLamps; ++bit)
        v.lamps[bit] = (warnings >> bit) & 1;
    return v;
}
