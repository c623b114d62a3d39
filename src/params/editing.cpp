/*
 * Checks what the user typed or chose and stages it as one register word. Numeric fields go
 * through commitField and the table's limits, then replace their whole word. Selectors that share
 * a word go through writeMerged, which changes their own bits and needs the word to have been read
 * from the drive. Both ways ask refusedToSend first and end in sendStaged.
 */
#include "editing.h"

#include "apperror.h"
#include "download.h"
#include "drivelink.h"
#include "notifier.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "staging.h"
#include "units.h"

#include <array>

namespace {

// The rows must stay in the order of the EditField values, because editFieldInfo uses the value as
// the index.
const std::array<EditFieldInfo, 9> kFields = {{
    {EditField::Edit7, "Edit7", "Ci"},
    {EditField::Edit5, "Edit5", "CurrentLimit"},
    {EditField::Edit6, "Edit6", "OverCurTime"},
    {EditField::Edit2, "Edit2", "Vp"},
    {EditField::Edit3, "Edit3", "Vi"},
    {EditField::Edit4, "Edit4", "VelocityLimit"},
    {EditField::Edit8, "Edit8", "RiseTime"},
    {EditField::Edit9, "Edit9", "DecTime"},
    {EditField::Edit10, "Edit10", "StopVel"},
}};

} // namespace

// Judges one key at a time: digits, backspace (8) and Enter (13) pass, a minus sign does not. A
// text with two separators can still get through, so the whole text is checked again on commit.
bool NumericKeyFilter(QChar key, bool decimals, const QLocale &locale)
{
    const char16_t c = key.unicode();
    if (c == 8 || c == 13 || (c >= u'0' && c <= u'9'))
        return true;
    // '.' in every locale too: many layouts give it on the keypad's separator key.
    return decimals && (c == u'.' || QString(key) == locale.decimalPoint());
}

const EditFieldInfo &editFieldInfo(EditField field)
{
    return kFields[size_t(field)];
}

const Parameter &EditFieldInfo::parameter() const
{
    return parameterNamed(parameterName);
}

bool EditFieldInfo::decimals() const
{
    return parameter().decimals() > 0;
}

uint16_t ParameterEditor::registerValue(EditField field, const QString &text, const QLocale &locale)
{
    return checkedBits(editFieldInfo(field).parameter(), text, locale);
}

// A value above the ceiling gives a message and false; other bad text throws AppError. A value
// between two steps goes to the nearest. The bounds come from the image, so they follow what it
// holds at that moment.
bool ParameterEditor::commitField(EditField field, const QString &text, const QLocale &locale)
{
    const Parameter &p = editFieldInfo(field).parameter();
    const ValueVerdict v = checkValue(p, text, locale, DriveBounds::ofImage(m_image), Steps::Nearest);
    if (v.kind == ValueVerdict::AboveCeiling) {
        // Cutting it to the ceiling would write a value nobody typed.
        m_notifier.message(v.message);
        return false;
    }
    if (!v.accepted())
        throw AppError(v.message);
    return writeWord(p.word, v.bits);
}

// Replaces all 16 bits, so it suits only words that hold a single setting; shared words need
// writeMerged.
bool ParameterEditor::writeWord(int word, uint16_t value)
{
    if (refusedToSend(m_link))
        return false;
    sendStaged(word, value);
    return true;
}

// Makes no check of its own; callers have passed the refusals before.
void ParameterEditor::sendStaged(int word, uint16_t value)
{
    m_staging.StageImageWord(word, value);
}

// Merging into a word never read would send made-up values for the neighbouring settings. Returns
// true when refused, after telling the user what to do.
bool refusedUntilRead(DriveLink &link, const ParameterImage &image, int word, const QString &what)
{
    if (image.fromDrive(word))
        return false;
    link.notifier().message(QStringLiteral("Click \"Read Data to PC\" first: %1 shares register %2 with other "
                                           "settings, and the tool does not know their values on the drive yet.")
                                .arg(what, registerHex(registerOf(word))));
    return true;
}

// Keeps the bits outside mask. With 0x0104 in the image, mask 0xFF00 and bits 0x0200, it sends
// 0x0004 | 0x0200 = 0x0204.
bool ParameterEditor::writeMerged(const char *name, int word, uint16_t mask, uint16_t bits)
{
    if (refusedToSend(m_link) || refusedUntilRead(m_link, m_image, word, QLatin1String(name)))
        return false;
    sendStaged(word, uint16_t((m_image.word(word) & ~mask) | (bits & mask)));
    return true;
}

bool ParameterEditor::ComboBox4Change(int index)
{
    // A negative index means nothing is chosen, and nothing is written.
    if (index < 0 || index > 4)
        return false;
    return writeWord(InputSelect, uint16_t(index));
}

bool ParameterEditor::hallPhaseChosen(int index)
{
    if (index < 0 || index > 3)
        return false;
    // The whole high byte is the Hall phase code.
    return writeMerged("HallPhase", HallPhasePolePair, 0xFF00, uint16_t(index << 8));
}

// The index is a place in the list, so the code is looked up, the reverse of what settingsView
// does. It fills the low byte and leaves the Hall phase alone.
bool ParameterEditor::polePairChosen(int index)
{
    if (index < 0 || index >= int(PolePairCodes.size()))
        return false;
    return writeMerged("PolePairs", HallPhasePolePair, 0x00FF, uint16_t(PolePairCodes[size_t(index)]));
}

bool ParameterEditor::polarityChosen(int bit, int index)
{
    static const char *const kNames[] = {"EnPolarity", "BkPolarity", "FrPolarity"};
    // bit also indexes kNames, so it is checked before use. Bit 1 gives mask 0x0002, and any index
    // but 0 sets it.
    if (index < 0 || bit < 0 || bit > 2)
        return false;
    const uint16_t mask = uint16_t(1u << bit);
    return writeMerged(kNames[bit], SignalPolarity, mask, index != 0 ? mask : 0);
}
