#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

// Says that a read has had no answer at all for a while, without stopping
// its retries: not modal, it goes by itself when the read ends, and offers
// to stop asking or to look for the drive.
class SilenceNotice : public QFrame {
public:
    SilenceNotice(std::function<void()> stop, std::function<void()> findDrive, QWidget *parent);

    void showText(const QString &text);
    QLabel *text() const { return m_text; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *findDriveButton() const { return m_findDrive; }

private:
    QLabel *m_text;
    QPushButton *m_stop;
    QPushButton *m_findDrive;
};
