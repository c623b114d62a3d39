#pragma once

#include <QChar>
#include <QLocale>

// Key filter of the numeric fields: Backspace, Enter and digits pass; the
// locale's decimal separator and '.' only where the field takes decimals.
// True means the key passes.
bool NumericKeyFilter(QChar key, bool decimals, const QLocale &locale);

// The nine entry fields of the main window.
enum class EditField { Edit7, Edit5, Edit6, Edit2, Edit3, Edit4, Edit8, Edit9, Edit10 };

struct Parameter;

struct EditFieldInfo {
    EditField field;
    const char *objectName;
    const char *parameterName; // its row of the parameter table

    const Parameter &parameter() const;
    bool decimals() const; // takes a decimal separator
};

const EditFieldInfo &editFieldInfo(EditField field);
