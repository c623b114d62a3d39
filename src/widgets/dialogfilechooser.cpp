#include "dialogfilechooser.h"

#include <QFileDialog>
#include <QFileInfo>

QString DialogFileChooser::openFileName()
{
    const QString name = QFileDialog::getOpenFileName(m_parent, QString(), m_lastFolder, m_filter);
    if (!name.isEmpty())
        m_lastFolder = QFileInfo(name).absolutePath();
    return name;
}

QString DialogFileChooser::saveFileName()
{
    const QString name = QFileDialog::getSaveFileName(m_parent, QString(), m_lastFolder, m_filter);
    if (!name.isEmpty())
        m_lastFolder = QFileInfo(name).absolutePath();
    return name;
}

QString DialogFileChooser::saveFileName(const QStringList &types, QString *chosenType)
{
    *chosenType = types.value(0);
    const QString name =
        QFileDialog::getSaveFileName(m_parent, QString(), m_lastFolder, types.join(QStringLiteral(";;")), chosenType);
    if (!name.isEmpty())
        m_lastFolder = QFileInfo(name).absolutePath();
    return name;
}
