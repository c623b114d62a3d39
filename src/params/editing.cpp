#include "editing.h"

#include "apperror.h"
#include "download.h"
#include "drivelink.h"
#include "notifier.h"
#include "parameterimage.h"
#include "staging.h"
#include "textnumbers.h"
#include "units.h"

#include <array>

namespace {

const std::array<EditFieldInfo, 9> kFields = {{
    {EditField::Edit7, "Edit7", Ci, false},
    {EditField::Edit5, "Edit5", CurrentLimit, true},
    {EditField::Edit6, "Edit6", OverCurTime, false},
    {EditField::Edit2, "Edit2", Vp, false},
    {EditField::Edit3, "Edit3", Vi, false},
    {EditField::Edit4, "Edit4", VelocityLimit, false},
    {EditField::Edit8, "Edit8", RiseTime, true},
    {EditField::Edit9, "Edit9", DecTime, true},
    {EditField::Edit10, "Edit10", StopVel, false},
}};

// The message when a value does not fit its register, naming the field's
// range in its own unit.
QString rangeMessage(EditField field, const QLocale &locale)
{
    const QString sep = locale.decimalPoint();
    switch (field) {
    case EditField::Edit7: return QStringLiteral("Ci must be 0 to 65535.");
    case EditField::Edit5: return QStringLiteral("Current limit must be 0 to 655") + sep + QStringLiteral("35 A.");
    case EditField::Edit6: return QStringLiteral("OverCur time must be 0 to 131071 ms.");
    case EditField::Edit2: return QStringLiteral("Vp must be 0 to 65535.");
    case EditField::Edit3: return QStringLiteral("Vi must be 0 to 65535.");
    case EditField::Edit4: return QStringLiteral("Velocity limit must be 0 to %1 RPM.").arg(kMaxRpm);
    case EditField::Edit8: return QStringLiteral("Rise time must be 0 to 6553") + sep + QStringLiteral("5 s.");
    case EditField::Edit9: return QStringLiteral("Dec time must be 0 to 6553") + sep + QStringLiteral("5 s.");
    case EditField::Edit10: return QStringLiteral("Stop velocity must be 0 to %1 RPM.").arg(kMaxRpm);
    }
    return {};
}

} // namespace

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

int currentCeiling(int driveVariantCode)
{
    switch (driveVariantCode) {
    case 0: case 2: case 4: return 1000;
    case 1: case 3: case 5: return 2000;
    default: return 0;
    }
}

uint16_t ParameterEditor::registerValue(EditField field, const QString &text, const QLocale &locale)
{
    int64_t value = 0;
    switch (field) {
    case EditField::Edit5:
        value = ampsToRegister(textToFloat(text, locale));
        break;
    case EditField::Edit8:
    case EditField::Edit9:
        value = secondsToRegister(textToFloat(text, locale));
        break;
    case EditField::Edit6: {
        const int32_t ms = textToInt(text);
        value = ms < 0 ? -1 : millisToRegister(ms);
        break;
    }
    case EditField::Edit4:
    case EditField::Edit10:
        value = rpmToRegister(textToInt(text));
        break;
    default:
        value = textToInt(text);
        break;
    }
    // Cutting to 16 bits would send the drive a wildly different value.
    if (value < 0 || value > 0xFFFF)
        throw AppError(rangeMessage(field, locale));
    return uint16_t(value);
}

void ParameterEditor::commitField(EditField field, const QString &text, const QLocale &locale)
{
    const int word = editFieldInfo(field).word;
    const uint16_t value = registerValue(field, text, locale);
    if (field == EditField::Edit5) {
        const int ceiling = currentCeiling(m_image.driveVariantCode());
        if (ceiling > 0 && value > ceiling) {
            // The user learns why the value differs before the drive gets it.
            m_notifier.messageThen(ceiling == 1000 ? QStringLiteral("Max portect current 10A")
                                                   : QStringLiteral("Max portect current 20A"),
                                   [this, word, ceiling] { writeWord(word, uint16_t(ceiling)); });
            return;
        }
    }
    writeWord(word, value);
}

void ParameterEditor::writeWord(int word, uint16_t value)
{
    if (refusedWhileDownloading(m_link))
        return;
    m_link.ModbusSetSigReg(registerOf(word), value);
    m_staging.StageImageWord(word, value);
}

void ParameterEditor::ComboBox4Change(int index)
{
    if (index < 0 || index > 4)
        return;
    writeWord(InputSelect, uint16_t(index));
}

void ParameterEditor::hallPolePairChosen(int hallIndex, int polePairIndex)
{
    // Either list without a selection has no value to write.
    if (hallIndex < 0 || hallIndex > 3 || polePairIndex < 0 || polePairIndex >= int(PolePairCodes.size()))
        return;
    writeWord(HallPhasePolePair, uint16_t(hallIndex * 256 + PolePairCodes[polePairIndex]));
}

void ParameterEditor::polarityChosen(int bit, int index)
{
    if (index < 0 || refusedWhileDownloading(m_link))
        return;
    uint16_t word = m_image.word(SignalPolarity);
    const uint16_t mask = uint16_t(1u << bit);
    word = index != 0 ? uint16_t(word | mask) : uint16_t(word & ~mask);
    m_image.setWord(SignalPolarity, word);
    m_link.ModbusSetSigReg(registerOf(SignalPolarity), word);
}
