#pragma once

#include "notifier.h"

#include <QPointer>
#include <QWidget>

// Notifier on QMessageBox. exec() runs a nested event loop, so serial data
// and timer expiries go on being handled while a box is open.
class BoxNotifier : public Notifier {
public:
    explicit BoxNotifier(const QString &title) : m_title(title) {}
    void setParentWidget(QWidget *parent) { m_parent = parent; }
    void message(const QString &text) override;
    void error(const QString &text, const QString &detail) override;

private:
    QString m_title;
    QPointer<QWidget> m_parent;
};
