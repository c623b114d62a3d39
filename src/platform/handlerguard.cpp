/*
 * Runs handler bodies so that their exceptions end in an error box, and prepares the texts for the
 * box and the title.
 */
#include "handlerguard.h"

#include "apperror.h"
#include "notifier.h"

#include <QFileInfo>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString applicationTitle(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size()
                                                                      : name.indexOf(QLatin1Char('.')));
    // A name that starts with a full stop has an empty stem, as an empty path has.
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

void runGuarded(Notifier &notifier, const std::function<void()> &body)
{
    try {
        body();
    } catch (const AppError &e) {
        // AppError derives from std::exception, so it has to be caught first; the handler below
        // would drop its detail.
        notifier.error(errorBoxText(e.message()), e.detail());
    } catch (const std::exception &e) {
        notifier.error(errorBoxText(QString::fromLocal8Bit(e.what())));
    }
}
