#pragma once

#include <QString>

class QWidget;

// The window's own settings file, beside isp.ini: isp.ini holds the link's
// settings, which other programs read and the command-line tool shares.
inline const QString kWindowIniFileName = QStringLiteral("bldc-config.ini");

// A window's size and place under its name, kept between runs. Restoring
// a name never saved, or a file that cannot be read, leaves the window as
// it is; a place off every screen is brought back onto one.
void restoreWindowPlace(QWidget &window, const QString &settingsFolder, const QString &name);
// False, with the reason in *error, when the file could not be written.
bool saveWindowPlace(const QWidget &window, const QString &settingsFolder, const QString &name, QString *error);
