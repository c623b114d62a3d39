#include "dialogfilechooser.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
const QString kFilter = QStringLiteral("*.esp (*.esp)");
}

QString DialogFileChooser::openFileName()
{
    const QString name = QFileDialog::getOpenFileName(m_parent, QString(), m_lastFolder, kFilter);
    if (!name.isEmpty())
        m_lastFolder = QFileInfo(name).absolutePath();
    return name;
}

QString DialogFileChooser::saveFileName()
{
    const QString name = QFileDialog::getSaveFileName(m_parent, QString(), m_lastFolder, kFilter);
    if (!name.isEmpty())
        m_lastFolder = QFileInfo(name).absolutePath();
    return name;
}
