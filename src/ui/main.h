#pragma once

#include "appcontext.h"
#include "display.h"
#include "drivesearch.h"
#include "entrymarks.h"
#include "replytimer.h"
#include "linksettings.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class LampShape;
class QComboBox;
class QLabel;
class QLineEdit;
class FrameLog;
class FindDriveDialog;
class LineSettingsDialog;
class SilenceNotice;
class PortList;
class SetpointDialog;
namespace Ui {
class TForm1;
}

// The main window: link settings, commands, every parameter and the live
// values on "Parameter settings", and the "Help" page.
class TForm1 : public QWidget {
public:
    static constexpr int kClientWidth = 765;
    static constexpr int kClientHeight = 504;

    // Builds the window and runs FormCreate (port discovery, settings load).
    explicit TForm1(AppContext context, QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 *ui() const { return m_ui.get(); }
    // The input-mode dialogs, by the index of "Input Select:".
    void setDialogs(std::array<SetpointDialog *, 5> dialogs) { m_dialogs = dialogs; }
    // The lines of the frame log not yet in its box go there on flush().
    FrameLog &frameLog() { return *m_frameLog; }

    void ServoPrarDisplay();
    void ServoReadWriteData_PrarDisplay();
    // The read-only values and lamps only: what a poll changes.
    void LiveValuesDisplay(const QLocale &locale = QLocale());
    // Whether the window's port is open, as the port says.
    bool linkOpen() const;

    // The entry selected in a list, -1 when none is (a typed text that is
    // no entry counts as none).
    static int selectedIndex(const QComboBox *list);

    // Parity, stop bits, echo and the names typed into "Port:", as isp.ini
    // keeps them; the port takes them as it opens.
    const LineSettings &lineSettings() const { return m_line; }
    // "Line Settings...": the dialog, on the window; the link takes a new
    // echo setting at once.
    void showLineSettings();
    LineSettingsDialog *lineSettingsDialog() const { return m_lineDialog; } // null until first shown
    PortList &portList() const { return *m_portList; }
    // "Find Drive...": stops a read still retrying, then opens the dialog
    // for the port and settings in use.
    void showFindDrive();
    FindDriveDialog *findDriveDialog() const { return m_findDialog; } // null until first shown
    // "Terminal:" at another drive: the port, if open, closes and opens
    // again at that address, as it does for a drive the search found.
    void switchTerminal(uint8_t address);
    // The same, then "Read Data to PC".
    void workWithDrive(uint8_t address);
    // The warning lamps' captions, in the order of their bits.
    QStringList lampNames() const;
    // Shown while "Read Data to PC" has heard nothing for a while.
    SilenceNotice *silenceNotice() const { return m_silence; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString settingsFile() const;
    void FormCreate();
    void FormClose();
    void Button13Click();
    void Button2Click();
    void Button11Click();
    void Button15Click();
    void saveToFile();
    // The port's button and the address field as the port is: the caption
    // follows the state, never the reverse.
    void showPortState();
    // The "Port:" entry isp.ini keeps: a probed port's index, -1 for a name typed.
    int portIndex() const;
    void connectHandlers();
    // The displays a read or a poll calls for; off as the window goes.
    void hookDisplays(bool on);
    void applyDesignLook();
    void applySettings(const SettingsView &view);
    void applyLive(const LiveView &view);
    void guarded(const std::function<void()> &body);
    // The port during a search, and after it.
    void openForSearch(const QString &name, const ScanPlan::Line &line);
    void endSearch();
    void useFoundDrive(const QString &name, const DriveSearch::Found &drive);

    std::unique_ptr<Ui::TForm1> m_ui;
    AppContext m_context;
    std::array<SetpointDialog *, 5> m_dialogs{};
    std::unique_ptr<FrameLog> m_frameLog;
    PortList *m_portList = nullptr; // a child of the "Port:" list
    LineSettings m_line;
    LineSettingsDialog *m_lineDialog = nullptr;
    FindDriveDialog *m_findDialog = nullptr;
    SilenceNotice *m_silence = nullptr;
    std::unique_ptr<ReplyTimer> m_searchTicks;
    // The port as the search found it, to go back to.
    struct BeforeSearch {
        bool open;
        QString name;
        int32_t baud;
        Comm::Parity parity;
        uint8_t address;
    };
    std::optional<BeforeSearch> m_beforeSearch;
    // The read-only values and the warning lamps, as every read shows them.
    std::vector<std::pair<QLabel *, QString LiveView::*>> m_values;
    std::array<std::pair<QLabel *, LampShape *>, kLamps> m_lamps{};
    ViewCache m_views;
    // What the displays showed last, and whether a field or list changed
    // since by any other hand.
    std::optional<LiveView> m_liveShown;
    std::optional<SettingsView> m_settingsShown;
    bool m_settingsTouched = true;
    // Fields whose text is not the drive's value, until the next display.
    EntryMarks m_marks;
};

// Selects entry index of a list from the program: an index outside the
// list leaves no entry selected and the text empty. Runs no handler.
void selectEntry(QComboBox *list, int index);
