/*
 * Turns the ticked settings into a ScanPlan and hands it to DriveSearch, whose hooks call back
 * here to open the port, show progress, add a table row and end the run. searchClicked starts or
 * cancels depending on the state of m_search, and finished gives the controls and the window's
 * port back. Rows are added in the order drives are reported, and useClicked relies on that to
 * take a row number as an index into foundDrives. m_searchedPort keeps the port name from the
 * start of a search for everything that follows it.
 */
#include "finddrivedialog.h"

#include "apperror.h"
#include "display.h"
#include "drivelink.h"
#include "keyboard.h"
#include "linksettings.h"
#include "screenfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kSearchCaption = QStringLiteral("&Search");
const QString kCancelCaption = QStringLiteral("Cancel");

// Columns comes last so that its value, 4, is the number of columns. The order must match the
// header labels and the texts array in found().
enum Column { AddressColumn, RateColumn, ParityColumn, EditionColumn, Columns };

QString parityName(Comm::Parity parity)
{
    switch (parity) {
    case Comm::Parity::Even:
        return QStringLiteral("Even");
    case Comm::Parity::Odd:
        return QStringLiteral("Odd");
    // None leaves the switch and shares the last return with any value outside the enumerators.
    case Comm::Parity::None:
        break;
    }
    return QStringLiteral("None");
}

} // namespace

QString timeLeftText(int64_t us)
{
    // Rounds up to whole seconds, so the time shown is not below the time left: 1,500,000 us gives
    // 2 s, and 79,200,000 us gives 80 s, shown as "about 1 min 20 s".
    const int64_t s = (us + 999'999) / 1'000'000;
    if (s < 1)
        return QStringLiteral("less than a second");
    if (s < 60)
        return QStringLiteral("about %1 s").arg(s);
    return QStringLiteral("about %1 min %2 s").arg(s / 60).arg(s % 60);
}

// port.open must be set, as the setLine hook calls it unchecked; restore and use may be empty and
// are tested before each call.
FindDriveDialog::FindDriveDialog(DriveLink &link, ReplyTimer &ticks, Port port, QWidget *parent)
    : QDialog(parent), m_search(link, ticks), m_port(std::move(port))
{
    setWindowTitle(QStringLiteral("Find Drive"));
    Controls &c = m_controls;
    c.port = new QComboBox(this);
    c.port->setEditable(true);
    c.port->setAccessibleName(QStringLiteral("Port"));
    c.bauds = new QListWidget(this);
    c.bauds->setAccessibleName(QStringLiteral("Baud rates to try"));
    c.bauds->setFlow(QListView::LeftToRight);
    c.bauds->setWrapping(true);
    // Room for about three lines of rates: with a font 16 pixels high the limit is 60 pixels.
    c.bauds->setMaximumHeight(3 * c.bauds->fontMetrics().height() + 12);
    c.parityNone = new QCheckBox(QStringLiteral("&None"), this);
    c.parityEven = new QCheckBox(QStringLiteral("&Even"), this);
    c.parityOdd = new QCheckBox(QStringLiteral("&Odd"), this);
    c.firstAddress = new QSpinBox(this);
    c.lastAddress = new QSpinBox(this);
    // 1 to 247 are the addresses a single Modbus device can have; the range also keeps plan()'s
    // cast to uint8_t from losing anything.
    for (QSpinBox *box : {c.firstAddress, c.lastAddress})
        box->setRange(1, 247);
    c.firstAddress->setAccessibleName(QStringLiteral("First address"));
    c.lastAddress->setAccessibleName(QStringLiteral("Last address"));
    c.stopAtFirst = new QCheckBox(QStringLiteral("S&top at first drive"), this);
    c.progress = new QProgressBar(this);
    c.status = new QLabel(this);
    c.status->setWordWrap(true);
    c.found = new QTableWidget(0, Columns, this);
    c.found->setHorizontalHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Rate"), QStringLiteral("Parity"), QStringLiteral("Edition")});
    c.found->setAccessibleName(QStringLiteral("Drives found"));
    c.found->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.found->setSelectionMode(QAbstractItemView::SingleSelection);
    c.found->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.found->setTabKeyNavigation(false); // Tab goes on to the buttons
    c.found->verticalHeader()->hide();
    c.found->horizontalHeader()->setStretchLastSection(true);
    c.found->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Measured on a sample row with the longest edition text, so the width follows the font.
    c.found->setMinimumWidth(c.found->fontMetrics().horizontalAdvance(QStringLiteral("Address  Rate 115200  Parity  "
                                                                                         "not known (it refused the read)")));
    c.search = new QPushButton(kSearchCaption, this);
    c.use = new QPushButton(QStringLiteral("&Use This Drive"), this);
    c.close = new QPushButton(QStringLiteral("Close"), this);
    c.use->setEnabled(false);

    auto *parities = new QHBoxLayout;
    for (QCheckBox *box : {c.parityNone, c.parityEven, c.parityOdd})
        parities->addWidget(box);
    parities->addStretch();
    auto *addresses = new QHBoxLayout;
    addresses->addWidget(c.firstAddress);
    addresses->addWidget(new QLabel(QStringLiteral("to"), this));
    addresses->addWidget(c.lastAddress);
    addresses->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Port:"), c.port);
    form->addRow(QStringLiteral("&Rates:"), c.bauds);
    form->addRow(QStringLiteral("Parity:"), parities);
    // The field of this row is a layout, for which QFormLayout sets no buddy, so the label is made
    // by hand to let its shortcut reach the first address.
    auto *addressCaption = new QLabel(QStringLiteral("&Addresses:"), this);
    addressCaption->setBuddy(c.firstAddress);
    form->addRow(addressCaption, addresses);
    form->addRow(QString(), c.stopAtFirst);
    auto *buttons = new QDialogButtonBox(this);
    // The roles affect placement here: the box's accepted and rejected signals are not connected,
    // and the click handlers below do the work.
    buttons->addButton(c.search, QDialogButtonBox::ActionRole);
    buttons->addButton(c.use, QDialogButtonBox::AcceptRole);
    buttons->addButton(c.close, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(c.progress);
    layout->addWidget(c.status);
    layout->addWidget(c.found);
    layout->addWidget(buttons);
    // Enter, pressed to dismiss the dialog, closes it: it searches or reads
    // a drive only when the user chose that button.
    markSendingButton(c.search);
    markSendingButton(c.use);
    // Without a default button, QDialogButtonBox would make the first one with the accept role the
    // default when shown, and that is the button that uses a drive.
    c.close->setDefault(true);

    connect(c.search, &QPushButton::clicked, this, [this] { searchClicked(); });
    connect(c.use, &QPushButton::clicked, this, [this] { useClicked(); });
    // reject is virtual, so the click reaches the override below, which cancels the search before
    // closing.
    connect(c.close, &QPushButton::clicked, this, &QDialog::reject);
    connect(c.found, &QTableWidget::itemSelectionChanged, this, [this] {
        m_controls.use->setEnabled(!m_search.running() && !m_controls.found->selectedItems().isEmpty());
    });
    connect(c.found, &QTableWidget::cellDoubleClicked, this, [this] { useClicked(); });

    // Opens the name saved when the search began, not the text the box holds now.
    m_search.hooks().setLine = [this](const ScanPlan::Line &line) { m_port.open(m_searchedPort, line); };
    m_search.hooks().progress = [this] { showProgress(); };
    m_search.hooks().found = [this](const DriveSearch::Found &drive) { found(drive); };
    m_search.hooks().finished = [this] { finished(); };
}

void FindDriveDialog::showFor(const Current &current)
{
    m_current = current;
    Controls &c = m_controls;
    c.port->clear();
    c.port->addItems(current.ports);
    // Comes after addItems, which selects the first entry of an empty box and would replace the
    // text. The port in use need not be in the list.
    c.port->setEditText(current.port);
    // Every listed rate, the one in use first.
    c.bauds->clear();
    // Starting with the rate in use puts it at the top even when kBaudRates lacks it, and the test
    // in the loop keeps it from appearing twice.
    std::vector<int32_t> rates{current.line.baud};
    for (const int32_t baud : kBaudRates) {
        if (baud != current.line.baud)
            rates.push_back(baud);
    }
    for (const int32_t baud : rates) {
        auto *item = new QListWidgetItem(QString::number(baud), c.bauds);
        // plan() reads the rate back from this number, not from the item's text.
        item->setData(Qt::UserRole, baud);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // None, then even, as drives ship; the one in use too.
    c.parityNone->setChecked(true);
    c.parityEven->setChecked(true);
    c.parityOdd->setChecked(current.line.parity == Comm::Parity::Odd);
    c.firstAddress->setValue(1);
    c.lastAddress->setValue(247);
    c.stopAtFirst->setChecked(true);
    c.found->setRowCount(0);
    // An empty bar: a range of 0 to 0 would show Qt's moving busy indicator instead.
    c.progress->setRange(0, 1);
    c.progress->setValue(0);
    c.status->setText(QStringLiteral("Tick what to try, then click \"Search\"."));
    // Needs the table cleared first, since it enables the use button according to the selection.
    setSearching(false);
    c.close->setFocus(Qt::OtherFocusReason);
    fitToScreen(this, parentWidget());
    // Returns at once with the dialog modal to its parent window; results come through the hooks
    // and m_port.
    open();
}

// Reads the controls afresh at each call. An empty plan means there is nothing to try, which
// searchClicked reports without starting.
ScanPlan FindDriveDialog::plan() const
{
    const Controls &c = m_controls;
    std::vector<int32_t> bauds;
    for (int i = 0; i < c.bauds->count(); ++i) {
        if (c.bauds->item(i)->checkState() == Qt::Checked)
            bauds.push_back(c.bauds->item(i)->data(Qt::UserRole).toInt());
    }
    std::vector<Comm::Parity> parities;
    if (c.parityNone->isChecked())
        parities.push_back(Comm::Parity::None);
    if (c.parityEven->isChecked())
        parities.push_back(Comm::Parity::Even);
    if (c.parityOdd->isChecked())
        parities.push_back(Comm::Parity::Odd);
    std::vector<uint8_t> addresses;
    // A first address above the last makes no pass and leaves the list empty; 5 to 7 gives 5, 6
    // and 7, and equal ends give one address.
    for (int a = c.firstAddress->value(); a <= c.lastAddress->value(); ++a)
        addresses.push_back(uint8_t(a));
    // Nothing ticked is nothing to try, not the settings in use.
    if (bauds.empty() || parities.empty() || addresses.empty())
        return ScanPlan({}, {}, {}, {m_current.line, m_current.address});
    // The ticked rates and parities are replaced by the line in use, as trying others would repeat
    // the same addresses over a line the port name cannot change. The empty check above still
    // applies, so at least one rate and one parity must be ticked here too.
    if (lineSetByServer(c.port->currentText()))
        return ScanPlan({m_current.line.baud}, {m_current.line.parity}, addresses, {m_current.line, m_current.address});
    return ScanPlan(bauds, parities, addresses, {m_current.line, m_current.address});
}

void FindDriveDialog::searchClicked()
{
    // The same button cancels while a search runs. The controls are not reset here; that is left
    // to finished().
    if (m_search.end() == DriveSearch::End::Running) {
        m_search.cancel();
        return;
    }
    const ScanPlan plan = this->plan();
    if (plan.size() == 0) {
        m_controls.status->setText(QStringLiteral("Nothing to try: tick at least one rate and one parity, and give "
                                                  "a first address no higher than the last."));
        return;
    }
    // Saved before start, because the setLine hook passes this name to the port.
    m_searchedPort = m_controls.port->currentText().trimmed();
    m_controls.found->setRowCount(0);
    m_controls.progress->setRange(0, int(plan.size()));
    m_controls.progress->setValue(0);
    m_controls.status->setText(QStringLiteral("Waiting for the link to be free..."));
    // Comes before start, so that a finished() called early would not have its reset of the
    // controls undone here.
    setSearching(true);
    // The port opens at the first line setting tried, whatever it has now.
    m_search.start(plan, m_controls.stopAtFirst->isChecked());
}

void FindDriveDialog::showProgress()
{
    const ScanPlan::Try at = m_search.current();
    m_controls.progress->setValue(int(m_search.done()));
    m_controls.status->setText(QStringLiteral("Trying %1 baud, parity %2, address %3: %4 left.")
                                   .arg(at.line.baud)
                                   .arg(parityName(at.line.parity))
                                   .arg(at.address)
                                   .arg(timeLeftText(m_search.remainingUs())));
}

void FindDriveDialog::found(const DriveSearch::Found &drive)
{
    QTableWidget *table = m_controls.found;
    const int row = table->rowCount();
    table->insertRow(row);
    // A negative variant marks a drive that answered the search but whose edition could not be
    // read; it is listed all the same and can be used.
    const QString edition =
        drive.variant < 0 ? QStringLiteral("not known (it refused the read)") : editionName(drive.variant);
    const QString texts[Columns] = {QString::number(drive.at.address), QString::number(drive.at.line.baud),
                                    parityName(drive.at.line.parity), edition};
    for (int col = 0; col < Columns; ++col)
        table->setItem(row, col, new QTableWidgetItem(texts[col]));
    table->item(row, AddressColumn)->setData(Qt::UserRole, row);
    // The first drive is preselected, so the use button becomes available when the search ends;
    // later finds leave the user's selection alone.
    if (row == 0)
        table->selectRow(0);
}

void FindDriveDialog::finished()
{
    setSearching(false);
    const size_t count = m_search.foundDrives().size();
    const QString drives = count == 1 ? QStringLiteral("1 drive") : QStringLiteral("%1 drives").arg(count);
    switch (m_search.end()) {
    case DriveSearch::End::Failed:
        m_controls.status->setText(QStringLiteral("The search stopped: %1").arg(m_search.error()));
        break;
    case DriveSearch::End::Cancelled:
        m_controls.status->setText(QStringLiteral("Cancelled; %1 found.").arg(drives));
        break;
    // Stopping at the first drive can end the run with tries left, so the bar is filled by hand.
    // After a failure or a cancel it stays where the search got to.
    default:
        m_controls.progress->setValue(m_controls.progress->maximum());
        m_controls.status->setText(
            count == 0 ? QStringLiteral("No drive answered on %1 at the settings tried. Check the A/B wiring, the "
                                        "drive's power and the adapter's echo setting.")
                             .arg(m_searchedPort)
                       : QStringLiteral("%1 found on %2.").arg(drives, m_searchedPort));
        break;
    }
    // The focus may still be on the search button, which now starts a new search; it moves to
    // Close so that a stray Enter does not. The controls must be enabled again by then, since a
    // disabled one would lose the focus too.
    keepFocusOffSendingButtons(this, m_controls.close);
    // The window's port, at its own settings again, whatever happened.
    if (m_port.restore)
        m_port.restore();
}

void FindDriveDialog::setSearching(bool searching)
{
    Controls &c = m_controls;
    c.search->setText(searching ? kCancelCaption : kSearchCaption);
    for (QWidget *w : std::initializer_list<QWidget *>{c.port, c.bauds, c.parityNone, c.parityEven, c.parityOdd,
                                                      c.firstAddress, c.lastAddress, c.stopAtFirst})
        w->setEnabled(!searching);
    // Takes the state from the argument and not from m_search, so the result does not depend on
    // when the search updates its own.
    c.use->setEnabled(!searching && !c.found->selectedItems().isEmpty());
}

void FindDriveDialog::useClicked()
{
    // A double click on a row gets here even while the use button is disabled, so the state and
    // the selection are checked again.
    if (m_search.end() == DriveSearch::End::Running)
        return;
    const QList<QTableWidgetItem *> selected = m_controls.found->selectedItems();
    if (selected.isEmpty())
        return;
    const size_t row = size_t(selected.front()->row());
    if (row >= m_search.foundDrives().size())
        return;
    // A copy, so the drive handed to the window does not depend on the search's list once the
    // dialog has closed.
    const DriveSearch::Found drive = m_search.foundDrives()[row];
    accept();
    if (m_port.use)
        m_port.use(m_searchedPort, drive);
}

void FindDriveDialog::reject()
{
    m_search.cancel();
    QDialog::reject();
}
