#include "numerickeys.h"

#include "editing.h"

#include <QKeyEvent>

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
    const QString text = key->text();
    if (text.isEmpty())
        return true;
    return NumericKeyFilter(text.at(0), decimals, locale);
}
