/*
 * Holds a ChartPair under a row of buttons in a top-level window and reports when that window
 * shows or hides. The constructor brings back the place kept under kPlaceName, and closeEvent()
 * stores it again. Whoever owns the window connects the buttons and sets onShownChanged, as
 * nothing here acts on them.
 */
#include "chartwindow.h"

#include "chartpair.h"
#include "windowplace.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ChartWindow::ChartWindow(const QString &settingsFolder, QWidget *parent)
    : QWidget(parent, Qt::Window), m_settingsFolder(settingsFolder)
{
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Monitor Charts"));
    m_follow = new QPushButton(QStringLiteral("Follow"), this);
    m_follow->setToolTip(QStringLiteral("Scroll with the newest samples again (or Home, or double-click a chart)."));
    m_save = new QPushButton(QStringLiteral("Save Chart Image..."), this);
    m_save->setToolTip(QStringLiteral("Save the charts as shown, as a PNG or SVG image."));
    auto *keys = new QLabel(
        QStringLiteral("Chart keys: Left/Right pan, +/- zoom, Home follows."), this);
    m_charts = new ChartPair(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_follow);
    buttons->addWidget(m_save);
    buttons->addSpacing(12);
    buttons->addWidget(keys);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(3);
    layout->addLayout(buttons);
    layout->addWidget(m_charts, 1);
    resize(kDefaultWidth, kDefaultHeight);
    // Comes after resize(), so that a kept place can replace the default size.
    restoreWindowPlace(*this, m_settingsFolder, kPlaceName);
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Calling an empty std::function throws, and the window can show before a callback is set.
    if (onShownChanged)
        onShownChanged();
}

void ChartWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (onShownChanged)
        onShownChanged();
}

void ChartWindow::closeEvent(QCloseEvent *event)
{
    // Best effort: a folder that cannot be written is told when the main
    // window saves isp.ini into it, and a lost place costs nothing.
    QString error;
    saveWindowPlace(*this, m_settingsFolder, kPlaceName, &error);
    // Accepted whether or not the place was saved. Closing hides the window, so hideEvent() then
    // reports the change.
    event->accept();
}
