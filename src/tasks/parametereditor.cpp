/*
 * Turns a typed text or a list choice from the window into one staged register write. Fields and
 * the input selection are written as whole words through writeWord(); settings that share a
 * register go through writeMerged(), which alters only their bits in the image's word. Both first
 * ask the send gate, and a false return means nothing was staged.
 */
#include "parametereditor.h"

#include "apperror.h"
#include "drivelink.h"
#include "notifier.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "sendgate.h"
#include "staging.h"
#include "units.h"

uint16_t ParameterEditor::registerValue(EditField field, const QString &text, const QLocale &locale)
{
    return checkedBits(editFieldInfo(field).parameter(), text, locale);
}

bool ParameterEditor::commitField(EditField field, const QString &text, const QLocale &locale)
{
    const Parameter &p = editFieldInfo(field).parameter();
    const ValueVerdict v = checkValue(p, text, locale, DriveBounds::ofImage(m_image), Steps::Nearest);
    if (v.kind == ValueVerdict::AboveCeiling) {
        // Cutting it to the ceiling would write a value nobody typed.
        m_notifier.message(v.message);
        return false;
    }
    // Other rejections go out as an exception, so a caller has to handle both that and the false
    // above.
    if (!v.accepted())
        throw AppError(v.message);
    return writeWord(p.word, v.bits);
}

bool ParameterEditor::writeWord(int word, uint16_t value)
{
    if (refusedToSend(m_link))
        return false;
    sendStaged(word, value);
    return true;
}

void ParameterEditor::sendStaged(int word, uint16_t value)
{
    m_staging.StageImageWord(word, value);
}

bool ParameterEditor::writeMerged(const char *name, int word, uint16_t mask, uint16_t bits)
{
    if (refusedToSend(m_link) || refusedUntilRead(m_link, m_image, word, QLatin1String(name)))
        return false;
    // With mask 0xFF00, a word of 0x0204 and bits 0x0300 the result is 0x0304: the low byte
    // survives, and bits outside the mask are dropped.
    sendStaged(word, uint16_t((m_image.word(word) & ~mask) | (bits & mask)));
    return true;
}

bool ParameterEditor::ComboBox4Change(int index)
{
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

bool ParameterEditor::polePairChosen(int index)
{
    if (index < 0 || index >= int(PolePairCodes.size()))
        return false;
    // The index only selects from PolePairCodes; the table's code is what goes into the low byte.
    return writeMerged("PolePairs", HallPhasePolePair, 0x00FF, uint16_t(PolePairCodes[size_t(index)]));
}

bool ParameterEditor::polarityChosen(int bit, int index)
{
    static const char *const kNames[] = {"EnPolarity", "BkPolarity", "FrPolarity"};
    if (index < 0 || bit < 0 || bit > 2)
        return false;
    // Bit 2 gives mask 0x0004; index 0 clears that bit and a higher index sets it.
    const uint16_t mask = uint16_t(1u << bit);
    return writeMerged(kNames[bit], SignalPolarity, mask, index != 0 ? mask : 0);
}
