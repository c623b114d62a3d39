#pragma once

#include "filechooser.h"

#include <QPointer>
#include <QWidget>

// FileChooser on QFileDialog with the filter "*.esp". The save dialog asks
// before replacing an existing file.
class DialogFileChooser : public FileChooser {
public:
    void setParentWidget(QWidget *parent) { m_parent = parent; }
    QString openFileName() override;
    QString saveFileName() override;

private:
    QPointer<QWidget> m_parent;
    QString m_lastFolder;
};
