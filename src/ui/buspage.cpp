/*
 * Shows the drives on the bus in a table and starts the work on them. The buttons drive m_monitor
 * (search and refresh) and m_load (file to drives), whose callbacks lead back to showDrives() and
 * showState(). Table rows follow the order of m_monitor->drives(), so a row number doubles as an
 * index into that list. showState() works out the buttons and the status line afresh from both
 * objects, so it can be called whenever either may have changed. A load suspends the refresh, and
 * loadEnded() resumes it. addTo() must run before a drive can be taken over by the window.
 */
#include "buspage.h"

#include "apperror.h"
#include "comm.h"
#include "display.h"
#include "drivelink.h"
#include "drivesession.h"
#include "fileadoption.h"
#include "filechooser.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "lineclock.h"
#include "main.h"
#include "notifier.h"
#include "parameterfiles.h"
#include "replytimer.h"
#include "sendgate.h"
#include "settingscheck.h"
#include "ui_main.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>
#include <set>

namespace {

const QString kFind = QStringLiteral("Find Drives on This Port");
const QString kCancelSearch = QStringLiteral("Cancel Search");
const QString kLoad = QStringLiteral("Load File to Drives...");
const QString kCancelLoad = QStringLiteral("Cancel Loading");

// Makes the cell on first use, without the editable flag. An unchanged text is not set again,
// which spares the table a change signal and a repaint at each refresh that brings the same
// values.
void setText(QTableWidget *table, int row, int column, const QString &text)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

// "1, 3 and 7".
QString addressList(const std::vector<uint8_t> &addresses)
{
    QStringList texts;
    for (uint8_t a : addresses)
        texts.append(QString::number(a));
    // With no address the result is empty, and a single one stands alone: {7} gives "7". The
    // separator is therefore of no account here.
    if (texts.size() < 2)
        return texts.join(QString());
    const QString last = texts.takeLast();
    return texts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

// The timers are declared before m_monitor and m_load in the class, so they exist when passed on
// here and, as members are destroyed in reverse order, outlive both.
BusPage::BusPage(AppContext context, LineClock &clock, const TimerFactory &timers, QWidget *parent)
    : QWidget(parent), m_context(context), m_clock(clock), m_refreshTicks(timers()), m_searchTicks(timers()),
      m_loadTicks(timers()),
      m_monitor(std::make_unique<BusMonitor>(context.link, *m_refreshTicks, *m_searchTicks, clock)),
      m_load(std::make_unique<BusLoad>(context.link, context.session.image(), context.session.download(),
                                       *m_loadTicks))
{
    setObjectName(QStringLiteral("BusPage"));
    Controls &c = m_controls;
    c.find = new QPushButton(kFind, this);
    c.find->setToolTip(QStringLiteral("Ask every address, 1 to 247, at the rate and parity the port is open at."));
    c.refresh = new QPushButton(QStringLiteral("Refresh"), this);
    c.refresh->setCheckable(true);
    c.refresh->setToolTip(QStringLiteral("While on, the drives are read in turn, between your own commands."));
    c.work = new QPushButton(QStringLiteral("Work With This Drive"), this);
    c.work->setToolTip(QStringLiteral("Make the drive picked the window's terminal and read it (or double-click it)."));
    c.load = new QPushButton(kLoad, this);
    c.load->setToolTip(QStringLiteral("Write one parameter file into every drive ticked, and check each."));
    c.status = new QLabel(this);
    c.drives = new QTableWidget(0, Columns, this);
    c.drives->setAccessibleName(QStringLiteral("Drives on the port"));
    c.drives->setHorizontalHeaderLabels({QString(), QStringLiteral("Address"), QStringLiteral("Edition"),
                                         QStringLiteral("Warnings"), QStringLiteral("Soft Disable"),
                                         QStringLiteral("Supply"), QStringLiteral("Refreshed"),
                                         QStringLiteral("Result")});
    c.drives->horizontalHeaderItem(Tick)->setToolTip(QStringLiteral("Ticked drives take the file loaded"));
    c.drives->verticalHeader()->hide();
    c.drives->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.drives->setSelectionMode(QAbstractItemView::SingleSelection);
    c.drives->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.drives->setTabKeyNavigation(false); // Tab leaves the table; the arrows move in it
    c.drives->setWordWrap(false);
    QHeaderView *header = c.drives->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call without a column, which sets the mode of all columns and would undo
    // these two.
    header->setSectionResizeMode(Warnings, QHeaderView::Stretch);
    header->setSectionResizeMode(Result, QHeaderView::Stretch);
    for (QPushButton *b : {c.find, c.refresh, c.work, c.load})
        b->setAutoDefault(false);
    for (QPushButton *b : {c.find, c.work, c.load})
        markSendingButton(b);
    clickButtonsOnEnter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(c.find);
    buttons->addWidget(c.refresh);
    buttons->addWidget(c.work);
    buttons->addWidget(c.load);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(3);
    layout->addLayout(buttons);
    layout->addWidget(c.status);
    layout->addWidget(c.drives, 1);

    // An exception must not leave a slot, and loadClicked() throws AppError for an unreadable
    // file, so these handlers run inside guarded().
    connect(c.find, &QPushButton::clicked, this, [this] { guarded([this] { findClicked(); }); });
    connect(c.refresh, &QPushButton::toggled, this, [this](bool on) { guarded([this, on] { refreshToggled(on); }); });
    connect(c.work, &QPushButton::clicked, this, [this] { guarded([this] { workClicked(); }); });
    connect(c.load, &QPushButton::clicked, this, [this] { guarded([this] { loadClicked(); }); });
    connect(c.drives, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { guarded([this] { workClicked(); }); });
    // Whether the work button is enabled depends on the current row, so a new row calls for a new
    // look at the state.
    connect(c.drives, &QTableWidget::currentCellChanged, this, [this] { showState(); });

    m_monitor->onDrivesChanged = [this] { showDrives(); };
    m_monitor->onSearchProgress = [this] { showState(); };
    // Switching the button on by setChecked() emits toggled, so refreshToggled() starts the
    // reading just as a click would. A search that leaves the list empty does not switch it on.
    m_monitor->onSearchEnded = [this] {
        showState();
        keepFocusOffSendingButtons(this, m_controls.drives);
        // What was found is shown with its values at once.
        if (!m_monitor->drives().empty() && !m_controls.refresh->isChecked())
            m_controls.refresh->setChecked(true);
    };
    BusLoad::Hooks &hooks = m_load->hooks();
    // The results are copied to m_results by address, where showRow() looks them up. They stay in
    // the table after the load has ended, until the next search or load clears them.
    hooks.changed = [this] {
        for (const BusLoad::Result &r : m_load->results())
            m_results[r.address] = r.text;
        showDrives();
    };
    hooks.finished = [this] { loadEnded(); };
    // Soft disable ends a load or a search of this page's and goes next.
    DriveCommands &commands = m_context.session.commands();
    // The object's pointer serves as the key under which the destructor takes the entry out again.
    // The first function tells whether the work is under way; the second ends it and returns a
    // text about that.
    commands.addWork(m_load.get(), {[this] { return m_load->running(); }, [this] { return m_load->stop(); }});
    commands.addWork(m_monitor.get(), {[this] { return m_monitor->searching(); }, [this] {
                                           m_monitor->cancelSearch();
                                           return QStringLiteral("Soft disable ended the search for drives on the "
                                                                 "bus.");
                                       }});
    showState();
}

BusPage::~BusPage()
{
    // The callbacks capture this, while m_monitor and m_load are destroyed only after the maps
    // declared below them. Clearing the callbacks first keeps a late call from reaching members
    // that are already gone.
    m_monitor->onDrivesChanged = nullptr;
    m_monitor->onSearchProgress = nullptr;
    m_monitor->onSearchEnded = nullptr;
    m_load->hooks() = {};
    // The session is shared and not owned by the page. Its entries hold functions that use m_load
    // and m_monitor, so they have to go while both still exist.
    m_context.session.commands().removeWork(m_load.get());
    m_context.session.commands().removeWork(m_monitor.get());
}

// Supplies what needs a window: the lamp names for the Warnings column and the two load hooks that
// act on the terminal and the display. Until then m_window is null and workClicked() does nothing.
// The hooks hold the window by reference, so it must exist for as long as a load can run.
void BusPage::addTo(TForm1 &window)
{
    m_window = &window;
    window.ui()->PageControl1->addTab(this, QStringLiteral("Bus"));
    m_lampNames = window.lampNames();
    BusLoad::Hooks &hooks = m_load->hooks();
    hooks.switchTo = [&window](uint8_t address) { window.switchTerminal(address); };
    hooks.showFile = [&window] { window.ServoReadWriteData_PrarDisplay(); };
}

void BusPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showState(); // the port may have opened or closed meanwhile
}

void BusPage::guarded(const std::function<void()> &body)
{
    runGuarded(m_context.notifier, body);
}

// The position in the monitor's list is the table row, because showDrives() fills the rows in that
// order: with 1, 3 and 7 listed, address 7 is in row 2.
int BusPage::rowOf(uint8_t address) const
{
    const std::vector<BusDrive> &drives = m_monitor->drives();
    for (size_t i = 0; i < drives.size(); ++i) {
        if (drives[i].address == address)
            return int(i);
    }
    return -1;
}

void BusPage::findClicked()
{
    // The same button starts and cancels, so the search's state decides what a click means.
    if (m_monitor->searching()) {
        m_monitor->cancelSearch();
        return;
    }
    if (m_load->running())
        return;
    // Results are kept by address, so an old one would otherwise turn up beside a drive found
    // again at the same address.
    m_results.clear();
    m_monitor->findDrives();
    showState();
}

void BusPage::refreshToggled(bool on)
{
    if (on)
        m_monitor->start();
    else
        m_monitor->stop();
    showState();
}

// Reached by a double-click as well as by the button. A disabled button does not stop the
// double-click, so the load and the row are tested again here.
void BusPage::workClicked()
{
    const int row = m_controls.drives->currentRow();
    if (!m_window || m_load->running() || row < 0 || row >= int(m_monitor->drives().size()))
        return;
    if (refusedWhileDownloading(m_context.link))
        return;
    m_window->workWithDrive(m_monitor->drives()[size_t(row)].address);
    m_window->ui()->PageControl1->setCurrentIndex(0); // where the drive's values show
}

std::vector<uint8_t> BusPage::tickedAddresses() const
{
    std::vector<uint8_t> ticked;
    const std::vector<BusDrive> &drives = m_monitor->drives();
    // Bounded by the table and the list alike. With 1, 3 and 7 listed and rows 0 and 2 ticked, the
    // result is 1 and 7, in the order of the list.
    for (int row = 0; row < m_controls.drives->rowCount() && row < int(drives.size()); ++row) {
        if (m_controls.drives->item(row, Tick)->checkState() == Qt::Checked)
            ticked.push_back(drives[size_t(row)].address);
    }
    return ticked;
}

// Goes through the conditions one by one and returns at the first that fails: the line free to
// send, a drive ticked, a file picked, its words accepted. Nothing is written from here; the load
// starts in confirmedLoad(), once the question is answered.
void BusPage::loadClicked()
{
    // During a load the click asks it to cancel. The load goes on until its current drive is dealt
    // with, so showState() is called to show that it is stopping.
    if (m_load->running()) {
        m_load->cancel();
        showState();
        return;
    }
    if (refusedToSend(m_context.link))
        return;
    const std::vector<uint8_t> addresses = tickedAddresses();
    if (addresses.empty()) {
        m_context.notifier.message(QStringLiteral("Tick the drives the file is to be loaded into."));
        return;
    }
    const QString name = m_context.files.openFileName();
    if (name.isEmpty())
        return;
    // Judged by each drive's ceiling, as far as the list knows its variant.
    // What a text file does not set is what the window holds, as for one
    // drive.
    std::set<int> variants;
    for (uint8_t address : addresses) {
        // A negative variant means not known, and kVariantOfWords takes its place. The set holds
        // each variant once: drives with 2, 2 and -1 give 2 and kVariantOfWords.
        const int variant = m_monitor->drives()[size_t(rowOf(address))].variant;
        variants.insert(variant >= 0 ? variant : kVariantOfWords);
    }
    const FileAdoption adoption = adoptParameterFile(name, heldWords(m_context.session.image()),
                                                     std::vector<int>(variants.begin(), variants.end()));
    // A file that cannot be read leaves as an exception through guarded(), whereas one that was
    // read but not accepted is answered below with the reasons for its refusal.
    if (!adoption.unreadable.isEmpty())
        throw AppError(adoption.unreadable);
    if (!adoption.accepted()) {
        m_context.notifier.message(adoption.refusal(QLocale()));
        return;
    }
    const ParameterImage file = imageOf(adoption.words);
    const QString question =
        QStringLiteral("Load %1 into the %2 at %3? Each is written and read back in turn; the window's "
                       "terminal address goes back to %4 afterwards.")
            .arg(QFileInfo(name).fileName(),
                 addresses.size() == 1 ? QStringLiteral("drive") : QStringLiteral("drives"),
                 (addresses.size() == 1 ? QStringLiteral("address ") : QStringLiteral("addresses "))
                     + addressList(addresses))
            .arg(m_context.link.terminalAddress());
    // The file and the addresses are captured by copy, since the function may run after this
    // method has returned. Ticks changed while the question is open thus do not alter what was
    // asked. The click's own guarded() may have ended by then too, hence another one inside.
    m_context.notifier.askThen(question, QStringLiteral("Load"), [this, file, addresses] {
        guarded([&] { confirmedLoad(file, addresses); });
    });
}

void BusPage::confirmedLoad(const ParameterImage &file, const std::vector<uint8_t> &addresses)
{
    // The drive being written is asked nothing else meanwhile.
    m_refreshBeforeLoad = m_monitor->running();
    // Comes after running() has been noted, which would read false from here on, so that
    // loadEnded() would not resume the refresh.
    m_monitor->stop();
    m_results.clear();
    // The terminal address is read now, before the load's switchTo hook changes it from drive to
    // drive, and is passed along as the one to go back to.
    m_load->start(file, addresses, m_context.link.terminalAddress());
    showState();
}

// Runs through the finished hook. The refresh is resumed only if it was on before the load, and
// the summary comes last, when the page already shows its final state.
void BusPage::loadEnded()
{
    if (m_refreshBeforeLoad)
        m_monitor->start();
    showState();
    keepFocusOffSendingButtons(this, m_controls.drives);
    m_context.notifier.message(m_load->summary());
}

// Gives the time of day at which the page first saw the drive's latest refresh, or in words why
// there is none to show.
QString BusPage::refreshedText(const BusDrive &drive)
{
    switch (drive.state) {
    case BusDrive::State::NotRead:
        return QStringLiteral("found");
    case BusDrive::State::NoAnswer:
        return QStringLiteral("no answer");
    case BusDrive::State::Refused:
        return QStringLiteral("refused the read");
    case BusDrive::State::Answered:
        break;
    }
    // The table is redrawn whenever some drive changes, so the clock is read only when this
    // drive's stamp differs from the one last shown. A row that says 10:15:02 keeps saying so
    // until its own next refresh.
    auto &shown = m_shownUs[drive.address];
    if (shown != drive.refreshedUs) {
        shown = drive.refreshedUs;
        m_times[drive.address] = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    }
    return m_times[drive.address];
}

void BusPage::showRow(int row, const BusDrive &drive)
{
    QTableWidget *t = m_controls.drives;
    // Values once read stay in view when a later read fails: a drive in NoAnswer with a
    // refreshedUs of 5000000 keeps its warnings and supply, while the Refreshed column says "no
    // answer". Without an answer and with a negative refreshedUs the cells are blank.
    const bool values = drive.state == BusDrive::State::Answered || drive.refreshedUs >= 0;
    setText(t, row, Address, QString::number(drive.address));
    setText(t, row, Edition, drive.variant >= 0 ? editionName(drive.variant) : QStringLiteral("?"));
    setText(t, row, Warnings, values ? warningsText(drive.warnings, m_lampNames) : QString());
    setText(t, row, SoftDisable, values ? lampText(softDisabled(drive.warnings)) : QString());
    setText(t, row, Supply, values ? supplyText(drive.supply, QLocale()) : QString());
    setText(t, row, Refreshed, refreshedText(drive));
    const auto result = m_results.find(drive.address);
    setText(t, row, Result, result != m_results.end() ? result->second : QString());
}

void BusPage::showDrives()
{
    QTableWidget *t = m_controls.drives;
    const std::vector<BusDrive> &drives = m_monitor->drives();
    // Rows are rebuilt only when the number or the addresses differ; otherwise the texts change in
    // place, and the current row and the ticks are left alone. Unequal counts end the loop before
    // it starts, so it does not index past the list.
    bool sameRows = t->rowCount() == int(drives.size());
    for (int row = 0; sameRows && row < t->rowCount(); ++row)
        sameRows = t->item(row, Address)->text() == QString::number(drives[size_t(row)].address);
    if (!sameRows) {
        // Ticks are remembered by address, because rows shift. With 3 and 7 listed and 7 ticked,
        // finding 1 moves 7 from row 1 to row 2, and its tick goes with it.
        std::set<QString> ticked;
        for (int row = 0; row < t->rowCount(); ++row) {
            if (t->item(row, Tick)->checkState() == Qt::Checked)
                ticked.insert(t->item(row, Address)->text());
        }
        // Going down to no rows deletes the old cells and drops the current row, so the work
        // button is off until a row is picked again.
        t->setRowCount(0);
        t->setRowCount(int(drives.size()));
        for (int row = 0; row < int(drives.size()); ++row) {
            // Each row gets its tick cell here, as tickedAddresses() and the next rebuild read its
            // check state without testing for a missing item. The other cells are made by
            // setText().
            auto *tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            const bool was = ticked.count(QString::number(drives[size_t(row)].address)) > 0;
            tick->setCheckState(was ? Qt::Checked : Qt::Unchecked);
            t->setItem(row, Tick, tick);
        }
    }
    // Runs after a rebuild as well, and fills the Address cells that the comparison above reads at
    // the next call.
    for (int row = 0; row < int(drives.size()); ++row)
        showRow(row, drives[size_t(row)]);
    showState();
}

void BusPage::showState()
{
    Controls &c = m_controls;
    const bool searching = m_monitor->searching();
    const bool loading = m_load->running();
    c.find->setText(searching ? kCancelSearch : kFind);
    c.find->setEnabled(!loading);
    c.load->setText(loading ? kCancelLoad : kLoad);
    // During a load this is the cancel button, so it stays enabled until the cancelling has been
    // asked for once.
    c.load->setEnabled(!searching && !(loading && m_load->cancelled()));
    c.work->setEnabled(!searching && !loading && c.drives->currentRow() >= 0);
    c.refresh->setEnabled(!loading);
    // The caption follows the monitor and not the checked state: a load stops the monitor but
    // leaves the button checked.
    c.refresh->setText(m_monitor->running() ? QStringLiteral("Stop Refreshing") : QStringLiteral("Refresh"));
    QString text;
    const size_t count = m_monitor->drives().size();
    // The first case that holds supplies the text, so work in progress is reported ahead of a
    // closed port or an empty list.
    if (searching) {
        const DriveSearch &s = m_monitor->search();
        text = QStringLiteral("Asking address %1 of %2; %3 found.")
                   .arg(s.current().address)
                   .arg(BusMonitor::kLastAddress)
                   .arg(count);
    } else if (loading) {
        size_t done = 0;
        // The comparison adds 1 for each drive that is past Waiting and Loading, whatever its
        // outcome. Of five drives with one loading and two waiting, 2 are done.
        for (const BusLoad::Result &r : m_load->results())
            done += r.kind != BusLoad::Result::Waiting && r.kind != BusLoad::Result::Loading;
        text = QStringLiteral("Loading the file: %1 of %2 drives done%3.")
                   .arg(done)
                   .arg(m_load->results().size())
                   .arg(m_load->cancelled() ? QStringLiteral("; stopping after this one") : QString());
    } else if (!m_context.comm.isOpen()) {
        text = QStringLiteral("The port is closed: open it on \"Parameter settings\" to find its drives.");
    } else if (count == 0) {
        text = QStringLiteral("No drives listed: click \"%1\".").arg(kFind);
    } else {
        text = QStringLiteral("%1 %2 on %3; %4.")
                   .arg(count)
                   .arg(count == 1 ? QStringLiteral("drive") : QStringLiteral("drives"))
                   .arg(m_context.comm.commName())
                   .arg(m_monitor->running() ? QStringLiteral("each read in turn")
                                             : QStringLiteral("not refreshing"));
    }
    // This runs at each step of a search and each change of a drive, often with the same text as
    // before.
    if (c.status->text() != text)
        c.status->setText(text);
}
