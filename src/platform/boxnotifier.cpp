/*
 * Shows texts in modal boxes that hold up the caller until closed; if the parent widget is
 * destroyed, the QPointer gives null.
 */
#include "boxnotifier.h"

#include <QMessageBox>

void BoxNotifier::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

void BoxNotifier::error(const QString &text, const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok, m_parent);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}
