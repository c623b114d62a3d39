#pragma once

#include "comparetable.h"

#include <QDialog>
#include <QTimer>
#include <vector>

class DriveSession;
class Notifier;
class QLabel;
class QPushButton;
class QTableWidget;

// "Compare With File...": the downloadable settings of a parameter file
// beside the drive's, the differing rows highlighted and ticked. The ticked
// rows can be written (one register at a time, then read back and checked;
// nothing at all when a value written would be outside what the drive
// accepts) and the table copied as text. Tab leaves the table; the arrows
// move in it and Space ticks the current row.
class CompareDialog : public QDialog {
public:
    enum Column { Tick, Setting, File, Drive, Unit };

    CompareDialog(DriveSession &session, Notifier &notifier, QWidget *parent = nullptr);

    // The file's words against the drive's as the image holds them now.
    void showComparison(const QString &fileName, const RegisterBlock &file);

    QTableWidget *table() const { return m_table; }
    QPushButton *writeButton() const { return m_write; }
    QPushButton *copyButton() const { return m_copy; }
    QLabel *status() const { return m_status; }
    const std::vector<CompareRow> &rows() const { return m_rows; }
    std::vector<bool> ticked() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void writeTicked();
    void copyTable();
    void watchWrite();

    DriveSession &m_session;
    Notifier &m_notifier;
    RegisterBlock m_file{};
    std::vector<CompareRow> m_rows;
    QLabel *m_summary;
    QTableWidget *m_table;
    QLabel *m_status;
    QPushButton *m_write;
    QPushButton *m_copy;
    QTimer m_watch; // notices a write ended by the loss of the port
    bool m_writing = false;
};
