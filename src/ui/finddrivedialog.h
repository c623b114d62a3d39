#pragma once

#include "drivesearch.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class DriveLink;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ReplyTimer;

// "Find Drive...": looks for drives on a port at the rates, parities and
// addresses ticked, the likeliest first, and lists each one as it is found.
// The port belongs to the window: the dialog asks it to open at each line
// setting, to go back to its own settings when the search ends, and to
// work with a drive the user picks.
class FindDriveDialog : public QDialog {
public:
    struct Controls {
        QComboBox *port;
        QListWidget *bauds; // every listed rate, ticked
        QCheckBox *parityNone;
        QCheckBox *parityEven;
        QCheckBox *parityOdd;
        QSpinBox *firstAddress;
        QSpinBox *lastAddress;
        QCheckBox *stopAtFirst;
        QProgressBar *progress;
        QLabel *status;
        QTableWidget *found; // address, rate, parity, edition
        QPushButton *search; // "Search", or "Cancel" while searching
        QPushButton *use;
        QPushButton *close;
    };
    struct Port {
        // Opens the port named at a line setting; throws an AppError when it cannot.
        std::function<void(const QString &name, const ScanPlan::Line &line)> open;
        // Back to the window's own settings, as before the search.
        std::function<void()> restore;
        // Works with this drive from now on: its settings in the window, read.
        std::function<void(const QString &name, const DriveSearch::Found &drive)> use;
    };
    // What the window has in use when the dialog opens.
    struct Current {
        QStringList ports;
        QString port;
        ScanPlan::Line line;
        uint8_t address = 1;
    };

    FindDriveDialog(DriveLink &link, ReplyTimer &ticks, Port port, QWidget *parent = nullptr);

    void showFor(const Current &current);
    const Controls &controls() const { return m_controls; }
    DriveSearch &search() { return m_search; }
    // The plan the ticked settings make; the line in use only on a port
    // whose line the server sets (raw TCP, Modbus TCP).
    ScanPlan plan() const;

protected:
    // Escape and the close button cancel a search first.
    void reject() override;

private:
    void searchClicked();
    void useClicked();
    void found(const DriveSearch::Found &drive);
    void showProgress();
    void finished();
    void setSearching(bool searching);

    DriveSearch m_search;
    Port m_port;
    Current m_current;
    QString m_searchedPort;
    Controls m_controls{};
};

// "about 1 min 20 s", "about 40 s", "less than a second".
QString timeLeftText(int64_t us);
