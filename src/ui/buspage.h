#pragma once

#include "appcontext.h"
#include "busload.h"
#include "busmonitor.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class LineClock;
class QLabel;
class QPushButton;
class QTableWidget;
class ReplyTimer;
class TForm1;

// The "Bus" page: the drives found on the open port, each refreshed in
// turn while "Refresh" is on (whether the page shows or not), the drive
// picked made the window's drive, and one parameter file loaded into the
// drives ticked.
class BusPage : public QWidget {
public:
    enum Column { Tick, Address, Edition, Warnings, SoftDisable, Supply, Refreshed, Result, Columns };
    using TimerFactory = std::function<std::unique_ptr<ReplyTimer>()>;

    struct Controls {
        QPushButton *find;    // "Find Drives on This Port", "Cancel Search" while it runs
        QPushButton *refresh; // checkable: on while refreshing
        QPushButton *work;
        QPushButton *load;    // "Load File to Drives...", "Cancel Loading" while it runs
        QLabel *status;
        QTableWidget *drives;
    };

    // timers: makes the refresh's, the search's and the load's.
    BusPage(AppContext context, LineClock &clock, const TimerFactory &timers, QWidget *parent = nullptr);
    ~BusPage() override;

    // Becomes the window's last tab, "Bus", working with the window's terminal.
    void addTo(TForm1 &window);

    const Controls &controls() const { return m_controls; }
    BusMonitor &monitor() { return *m_monitor; }
    BusLoad &load() { return *m_load; }
    // The table row of a drive, -1 when it is not listed.
    int rowOf(uint8_t address) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void findClicked();
    void refreshToggled(bool on);
    void workClicked();
    void loadClicked();
    void confirmedLoad(const ParameterImage &file, const std::vector<uint8_t> &addresses);
    void loadEnded();
    std::vector<uint8_t> tickedAddresses() const;
    void showDrives();
    void showRow(int row, const BusDrive &drive);
    QString refreshedText(const BusDrive &drive);
    void showState();
    void guarded(const std::function<void()> &body);

    AppContext m_context;
    LineClock &m_clock;
    std::unique_ptr<ReplyTimer> m_refreshTicks;
    std::unique_ptr<ReplyTimer> m_searchTicks;
    std::unique_ptr<ReplyTimer> m_loadTicks;
    std::unique_ptr<BusMonitor> m_monitor;
    std::unique_ptr<BusLoad> m_load;
    TForm1 *m_window = nullptr;
    Controls m_controls{};
    QStringList m_lampNames;
    bool m_refreshBeforeLoad = false;
    // Per address: the refresh last shown, its time of day, the load's result.
    std::map<uint8_t, int64_t> m_shownUs;
    std::map<uint8_t, QString> m_times;
    std::map<uint8_t, QString> m_results;
};
