#include "dialogfilechooser.h"

#include "filefilters.h"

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
    QFileDialog dialog(m_parent, QString(), m_lastFolder, m_filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the chosen filter's suffix to a name typed without
    // one before it asks whether to replace a file of that name.
    dialog.setDefaultSuffix(filterSuffix(m_filter.section(QStringLiteral(";;"), 0, 0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(filterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name with a suffix of its own that fits no filter ("drive.v2") gets
    // the chosen one too: its kind follows from its name.
    const QString name = withChosenSuffix(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter(), m_filter);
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
