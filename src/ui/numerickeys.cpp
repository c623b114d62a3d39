#include "numerickeys.h"

#include "editfields.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// Keeps the characters NumericKeyFilter lets through when typed, so that a
// paste gives no more than typing would. Dropping them rather than refusing
// the paste keeps the digits of a value copied with its unit. The locale
// is the display's at the moment, as for the keys.
class NumericCharacters : public QValidator {
public:
    NumericCharacters(bool decimals, QObject *parent) : QValidator(parent), m_decimals(decimals) {}

    State validate(QString &input, int &pos) const override
    {
        const QLocale locale;
        QString kept;
        int keptPos = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            // Backspace and Enter pass the key filter, but are no text.
            if (!isControl(c) && NumericKeyFilter(c, m_decimals, locale))
                kept += c;
            else if (i < pos)
                --keptPos;
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = keptPos;
        }
        return Acceptable;
    }

private:
    bool m_decimals;
};

} // namespace

bool numericKeyPasses(const QKeyEvent *key, bool decimals, const QLocale &locale)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    // Select all, copy, paste, cut and undo; what a paste brings in is
    // checked by the field's validator.
    if (key->modifiers() & Qt::ControlModifier)
        return true;
    const QString text = key->text();
    if (text.isEmpty() || isControl(text.at(0)))
        return true; // Escape reaches the dialog
    return NumericKeyFilter(text.at(0), decimals, locale);
}

void makeNumericField(QLineEdit *field, bool decimals, QObject *keyFilter)
{
    field->installEventFilter(keyFilter);
    field->setValidator(new NumericCharacters(decimals, field));
}
