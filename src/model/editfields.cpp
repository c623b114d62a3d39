/*
 * Ties each entry field to its row of the parameter table, so that whether a field takes a decimal
 * separator follows from that row's scale, and decides which typed characters pass.
 */
#include "editfields.h"

#include "parametertable.h"

#include <QString>
#include <array>

namespace {

// Rows stand in the order of EditField: editFieldInfo() uses the enum's value as index, unchecked.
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
    // Edit5 leads to CurrentLimit, in hundredths: 2 decimals, so true; Edit6 to OverCurTime, in 2
    // ms steps: none, so false.
    return parameter().decimals() > 0;
}
