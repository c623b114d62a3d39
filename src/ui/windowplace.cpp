/*
 * Keeps a window's geometry as Base64 text in an ini file in the settings folder, in a section per
 * window name. saveWindowPlace() writes what restoreWindowPlace() later decodes and hands back to
 * Qt.
 */
#include "windowplace.h"

#include "apperror.h"
#include "inifile.h"
#include "settingslocation.h"

#include <QDir>
#include <QWidget>

namespace {

const QString kGeometryKey = QStringLiteral("geometry");

QString iniPath(const QString &folder)
{
    return QDir(folder).filePath(kWindowIniFileName);
}

} // namespace

void restoreWindowPlace(QWidget &window, const QString &settingsFolder, const QString &name)
{
    const IniFile ini(iniPath(settingsFolder));
    // Base64 makes Qt's binary geometry fit for a text file; a missing key gives an empty array,
    // and the window is left alone.
    const QByteArray saved = QByteArray::fromBase64(ini.readString(name, kGeometryKey, QString()).toLatin1());
    if (!saved.isEmpty())
        window.restoreGeometry(saved); // Qt's own: fits the place to the screens there are now
}

bool saveWindowPlace(const QWidget &window, const QString &settingsFolder, const QString &name, QString *error)
{
    // An installed tool's folder is made at its first save.
    if (!makeSettingsFolder(settingsFolder)) {
        *error = QStringLiteral("Cannot make the folder %1.").arg(settingsFolder);
        return false;
    }
    // Failures end here as a false result and a text, so error must point to a string.
    try {
        IniFile ini(iniPath(settingsFolder));
        ini.setString(name, kGeometryKey, QString::fromLatin1(window.saveGeometry().toBase64()));
        ini.save();
    } catch (const AppError &e) {
        *error = e.detail().isEmpty() ? e.message() : QStringLiteral("%1: %2").arg(e.message(), e.detail());
        return false;
    }
    return true;
}
