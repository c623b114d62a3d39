/*
 * Turns a parameter image into the texts and numbers the window shows, as two views: the settings
 * and the live values. Both are built from scratch by settingsView and liveView. ViewCache keeps
 * the last of each with the words and locale it was made from; it renews the live view row by row,
 * and the settings view as a whole when a word it shows has changed. Which words those are is
 * learnt by running the settings builder once with a recorder.
 */
#include "display.h"

#include "parametertable.h"
#include "units.h"

#include <iterator>

QString editionTitle(int driveVariantCode)
{
    const bool visionB = driveVariantCode == 4 || driveVariantCode == 5;
    return QStringLiteral(" ") + kDesignTitle
        + (visionB ? QStringLiteral("--Vision_B") : QStringLiteral("--Vision_A"));
}

QString editionName(int driveVariantCode)
{
    const QString title = editionTitle(driveVariantCode);
    // Searches from the end, so a "--" within kDesignTitle does no harm; the 2 steps over the
    // dashes, leaving Vision_A or Vision_B.
    return title.mid(title.lastIndexOf(QLatin1String("--")) + 2);
}

QString lampText(bool set)
{
    return set ? QStringLiteral("yes") : QStringLiteral("no");
}

namespace {

using WordSet = std::array<bool, kImageWords>;

// The settings view, noting in read (when given) each word it reads.
SettingsView makeSettingsView(const ParameterImage &image, const QLocale &locale, WordSet *read)
{
    // Every read of the image in this function has to go through here. A word read directly would
    // be missing from the recorded set, and ViewCache::settings would go on returning the old view
    // when that word changed.
    const auto word = [&](const Parameter &p) {
        if (read)
            (*read)[size_t(p.word)] = true;
        return image.word(p.word);
    };
    const auto text = [&](const char *name) {
        const Parameter &p = parameterNamed(name);
        return parameterText(p, word(p), locale);
    };
    const auto bits = [&](const char *name) {
        const Parameter &p = parameterNamed(name);
        return int(p.bitsOf(word(p)));
    };
    SettingsView v;
    v.edit7 = text("Ci");
    v.edit5 = text("CurrentLimit");
    v.edit6 = text("OverCurTime");
    v.edit2 = text("Vp");
    v.edit3 = text("Vi");

    v.hallPhase = bits("HallPhase");
    for (int i = 0; i < int(PolePairCodes.size()); ++i) {
        // When no code matches, polePair keeps the value SettingsView starts with.
        if (PolePairCodes[i] == bits("PolePairs"))
            v.polePair = i;
    }
    const Parameter &inputSelect = parameterNamed("InputSelect");
    const uint16_t mode = word(inputSelect);
    // The whole word is tested, not its masked bits, so that an out-of-range word shows as no
    // choice: with a maximum of 3, a word of 5 gives -1, where masking with 3 would give 1.
    v.inputSelect = mode <= inputSelect.maxBits() ? int(mode) : -1;

    v.edit4 = text("VelocityLimit");
    v.edit8 = text("RiseTime");
    v.edit9 = text("DecTime");
    v.edit10 = text("StopVel");

    v.enSignal = bits("EnPolarity");
    v.bkSignal = bits("BkPolarity");
    v.frSignal = bits("FrPolarity");
    return v;
}

} // namespace

SettingsView settingsView(const ParameterImage &image, const QLocale &locale)
{
    return makeSettingsView(image, locale, nullptr);
}

namespace {

// Where each read-only value comes from: a value in its unit, or a pin.
struct LiveRow {
    // A pointer to member lets the same table serve the full build and the cache's row-by-row
    // update.
    QString LiveView::*text;
    const char *name;
    bool pin;
};
const LiveRow kLiveRows[] = {
    {&LiveView::label23, "AdcOffset", false},   {&LiveView::label22, "SvInputVoltage", false},
    {&LiveView::label21, "SupplyVoltage", false}, {&LiveView::label13, "VelFeed", false},
    {&LiveView::label14, "VelFeedback", false}, {&LiveView::label56, "CurFeedback", false},
    {&LiveView::label12, "EnPin", true},        {&LiveView::label26, "BkPin", true},
    {&LiveView::label25, "FrPin", true},        {&LiveView::label28, "X1X2X3", false},
    {&LiveView::label27, "HallStates", false},
};
constexpr size_t kLiveRowCount = std::size(kLiveRows);

// The rows' parameters, looked up once: every read shows them.
const std::array<const Parameter *, kLiveRowCount> &liveParameters()
{
    // Filled on the first call and kept; entry i belongs to kLiveRows[i], so the row number serves
    // for both.
    static const auto parameters = [] {
        std::array<const Parameter *, kLiveRowCount> all{};
        for (size_t i = 0; i < kLiveRowCount; ++i)
            all[i] = &parameterNamed(kLiveRows[i].name);
        return all;
    }();
    return parameters;
}

QString liveText(size_t row, const ParameterImage &image, const QLocale &locale)
{
    const Parameter &p = *liveParameters()[row];
    // A pin is judged by its own bits alone; other bits of its word do not affect the text.
    if (kLiveRows[row].pin)
        return p.bitsOf(image.word(p.word)) ? QStringLiteral("Hi-1") : QStringLiteral("Low-0");
    return parameterText(p, image.word(p.word), locale)
        + (*p.unit ? QStringLiteral(" ") + QLatin1String(p.unit) : QString());
}

void setLamps(LiveView &v, const ParameterImage &image)
{
    const uint16_t warnings = image.word(WarningStates);
    // Bit n goes to lamp n: warnings of 0x0005 light lamps 0 and 2.
    for (int bit = 0; bit < kLamps; ++bit)
        v.lamps[bit] = (warnings >> bit) & 1;
}

// The words the settings view shows, as it reads them.
WordSet settingsWords()
{
    WordSet read{};
    // The view itself is thrown away; only the recorded reads matter. This works with a blank
    // image and any locale because the builder reads the same words whatever they hold. A read
    // made dependent on another word's value could be missed here.
    makeSettingsView(ParameterImage(), QLocale::c(), &read);
    return read;
}

} // namespace

LiveView liveView(const ParameterImage &image, const QLocale &locale)
{
    LiveView v;
    v.title = editionTitle(image.driveVariantCode());
    for (size_t row = 0; row < kLiveRowCount; ++row)
        v.*kLiveRows[row].text = liveText(row, image, locale);
    setLamps(v, image);
    return v;
}

bool operator==(const SettingsView &a, const SettingsView &b)
{
    return a.edit7 == b.edit7 && a.edit5 == b.edit5 && a.edit6 == b.edit6 && a.edit2 == b.edit2 && a.edit3 == b.edit3
        && a.hallPhase == b.hallPhase && a.polePair == b.polePair && a.inputSelect == b.inputSelect
        && a.edit4 == b.edit4 && a.edit8 == b.edit8 && a.edit9 == b.edit9 && a.edit10 == b.edit10
        && a.enSignal == b.enSignal && a.frSignal == b.frSignal && a.bkSignal == b.bkSignal;
}

// ViewCache::live relies on this to report a change after a full rebuild, so a field added to
// LiveView has to be compared here too.
bool operator==(const LiveView &a, const LiveView &b)
{
    return a.title == b.title && a.label23 == b.label23 && a.label22 == b.label22 && a.label21 == b.label21
        && a.label13 == b.label13 && a.label14 == b.label14 && a.label56 == b.label56 && a.label12 == b.label12
        && a.label26 == b.label26 && a.label25 == b.label25 && a.label28 == b.label28 && a.label27 == b.label27
        && a.lamps == b.lamps;
}

const LiveView &ViewCache::live(const ParameterImage &image, const QLocale &locale, bool *changed)
{
    bool differs = false;
    // A new locale can alter any number's text, so words that stayed the same are no reason to
    // keep the old view. The first call always reports a change; a new locale does so only if some
    // text came out different.
    if (!m_live.valid || m_live.locale != locale) {
        LiveView view = liveView(image, locale);
        differs = !m_live.valid || view != m_live.view;
        m_live.view = std::move(view);
    } else if (m_live.words != image.words()) {
        // Only the texts whose word changed are made again.
        LiveView &v = m_live.view;
        const auto wordChanged = [&](int k) { return m_live.words[size_t(k)] != image.word(k); };
        // Skipping the title otherwise relies on the variant code depending on this word alone.
        if (wordChanged(DriveVariant)) {
            QString title = editionTitle(image.driveVariantCode());
            differs |= title != v.title;
            v.title = std::move(title);
        }
        for (size_t row = 0; row < kLiveRowCount; ++row) {
            if (!wordChanged(liveParameters()[row]->word))
                continue;
            QString text = liveText(row, image, locale);
            QString &shown = v.*kLiveRows[row].text;
            // Compares texts, not words: a pin's word may change in other bits while the pin still
            // reads Hi-1, and that is no visible change.
            differs |= text != shown;
            shown = std::move(text);
        }
        // The old lamps are copied first because setLamps overwrites them in place.
        const auto lamps = v.lamps;
        setLamps(v, image);
        differs |= lamps != v.lamps;
    }
    // Must come after the update above, where wordChanged still needs the words of the previous
    // image.
    m_live.words = image.words();
    m_live.locale = locale;
    m_live.valid = true;
    if (changed)
        *changed = differs;
    // The reference is to the cache's own view, which the next call may overwrite.
    return m_live.view;
}

const SettingsView &ViewCache::settings(const ParameterImage &image, const QLocale &locale)
{
    // Worked out once, since the set depends on the builder's code and not on any image.
    static const WordSet shown = settingsWords();
    bool current = m_settings.valid && m_settings.locale == locale;
    // Stops at the first shown word that differs. Changes in other words do not renew the view, so
    // the stored copies of those may be out of date; they are never compared.
    for (int k = 0; current && k < kImageWords; ++k)
        current = !shown[size_t(k)] || m_settings.words[size_t(k)] == image.word(k);
    if (!current) {
        m_settings.view = settingsView(image, locale);
        m_settings.words = image.words();
        m_settings.locale = locale;
        m_settings.valid = true;
    }
    return m_settings.view;
}
