/*
 * Checks made before a user command sends: each function tells the user why when it refuses, and
 * its true return means the caller must drop the command.
 */
#include "sendgate.h"

#include "comm.h"
#include "drivelink.h"
#include "linequeue.h"
#include "notifier.h"
#include "parameterimage.h"

bool refusedWhileDownloading(DriveLink &link)
{
    if (!link.queue().held())
        return false;
    link.notifier().message(QStringLiteral("Download in progress"));
    return true;
}

bool refusedToSend(DriveLink &link)
{
    // The port comes first, so a refusal gives one message even when the line is held as well.
    if (!link.comm().isOpen()) {
        link.notifier().message(kPortClosedText);
        return true;
    }
    return refusedWhileDownloading(link);
}

bool refusedUntilRead(DriveLink &link, const ParameterImage &image, int word, const QString &what)
{
    if (image.fromDrive(word))
        return false;
    link.notifier().message(QStringLiteral("Click \"Read Data to PC\" first: %1 shares register %2 with other "
                                           "settings, and the tool does not know their values on the drive yet.")
                                .arg(what, registerHex(registerOf(word))));
    return true;
}
