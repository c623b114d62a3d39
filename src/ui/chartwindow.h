#pragma once

#include <QWidget>
#include <functional>

class ChartPair;
class QPushButton;

// The Monitor page's charts in a window of their own, which the user may
// make as large as the screen. It draws nothing itself: the page redraws
// its pair with its own as long as it shows. Its size and place are kept
// in the window's settings file as it closes.
class ChartWindow : public QWidget {
public:
    static constexpr int kDefaultWidth = 960;
    static constexpr int kDefaultHeight = 640;
    inline static const QString kPlaceName = QStringLiteral("ChartWindow");

    ChartWindow(const QString &settingsFolder, QWidget *parent);

    ChartPair *charts() const { return m_charts; }
    QPushButton *followButton() const { return m_follow; }
    QPushButton *saveButton() const { return m_save; }

    // Called as the window shows or hides, for the page to start or stop
    // drawing for it.
    std::function<void()> onShownChanged;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_settingsFolder;
    ChartPair *m_charts;
    QPushButton *m_follow;
    QPushButton *m_save;
};
