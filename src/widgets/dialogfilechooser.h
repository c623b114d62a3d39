#pragma once

#include "filechooser.h"

#include <QPointer>
#include <QWidget>

// FileChooser on QFileDialog with the filter "*.esp", or others given as
// Qt writes them ("A (*.a);;B (*.b)"), the first chosen at first. The save
// dialog adds the chosen filter's suffix to a name that fits none of them,
// and asks before replacing an existing file.
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(const QString &filter = QStringLiteral("*.esp (*.esp)")) : m_filter(filter) {}
    void setParentWidget(QWidget *parent) { m_parent = parent; }
    QString openFileName() override;
    QString saveFileName() override;
    QString saveFileName(const QStringList &types, QString *chosenType) override;

private:
    QPointer<QWidget> m_parent;
    QString m_filter;
    QString m_lastFolder;
};
