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
    return parameterBits(editFieldInfo(field).parameter(), text, locale);
}

void ParameterEditor::commitField(EditField field, const QString &text, const QLocale &locale)
{
    const int word = editFieldInfo(field).parameter().word;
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
