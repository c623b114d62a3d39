#pragma once

#include "parameterimage.h"

#include <QLocale>
#include <QString>
#include <array>
#include <optional>

// What the two displays put on the main window, as texts and selections
// computed from the image; the window applies them without running any of
// its handlers.

// The settings that the main window can edit.
struct SettingsView {
    QString edit7;  // Ci
    QString edit5;  // current limit, A
    QString edit6;  // over-current time, ms
    QString edit2;  // Vp
    QString edit3;  // Vi
    int hallPhase = 0;            // ComboBox1
    std::optional<int> polePair;  // ComboBox3; none: keep the selection
    int inputSelect = -1;         // ComboBox4; -1: no selection, empty text
    QString edit4;  // velocity limit, RPM
    QString edit8;  // rise time, s
    QString edit9;  // deceleration time, s
    QString edit10; // stop velocity, RPM
    int enSignal = 0; // ComboBox5
    int frSignal = 0; // ComboBox6
    int bkSignal = 0; // ComboBox7
};

constexpr int kLamps = 7;

// The read-only values, the lamps and the title.
struct LiveView {
    QString title;
    QString label23; // ADC offset
    QString label22; // Sv input voltage
    QString label21; // supply voltage
    QString label13; // Vel Feed
    QString label14; // Vel Feedback
    QString label56; // Cur Feedback
    QString label12; // En pin
    QString label26; // BK pin
    QString label25; // FR pin
    QString label28; // X1,X2,X3
    QString label27; // Hall states
    std::array<bool, kLamps> lamps{}; // warning bits 0..6
};

SettingsView settingsView(const ParameterImage &image, const QLocale &locale);
LiveView liveView(const ParameterImage &image, const QLocale &locale);
bool operator==(const SettingsView &a, const SettingsView &b);
bool operator==(const LiveView &a, const LiveView &b);
inline bool operator!=(const SettingsView &a, const SettingsView &b) { return !(a == b); }
inline bool operator!=(const LiveView &a, const LiveView &b) { return !(a == b); }

// The views of the image last shown, each text made again only when its
// word or the locale changed: reads that bring the same values format
// nothing.
class ViewCache {
public:
    // changed: whether the view differs from the one this returned last.
    const LiveView &live(const ParameterImage &image, const QLocale &locale, bool *changed = nullptr);
    const SettingsView &settings(const ParameterImage &image, const QLocale &locale);

private:
    template <class View>
    struct Slot {
        RegisterBlock words{};
        QLocale locale;
        bool valid = false;
        View view;
    };
    Slot<LiveView> m_live;
    Slot<SettingsView> m_settings;
};

inline const QString kDesignTitle = QStringLiteral("Brushless DC drive configuration software Korvane");
QString editionTitle(int driveVariantCode);
// The edition alone, "Vision_A": what a list of drives found shows.
QString editionName(int driveVariantCode);

// The value label and the fill colour of a lamp.
QString lampText(bool set);
