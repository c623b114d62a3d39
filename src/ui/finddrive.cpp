// The window's side of "Find Drive...": its port during a search, and the
// drive the user picks from it.
#include "main.h"
#include "ui_main.h"

#include "comm.h"
#include "drivecommands.h"
#include "drivelink.h"
#include "drivesession.h"
#include "notifier.h"
#include "textnumbers.h"
#include "finddrivedialog.h"
#include "portlist.h"
#include "qtreplytimer.h"

#include <QComboBox>
#include <QLineEdit>
#include <cstring>

// Opens the search dialog on the window's present port, line and address. The dialog is made once
// and reaches the port only through three callbacks: open for each line tried, restore to put the
// old state back, and use for the drive picked.
void TForm1::showFindDrive()
{
    // A read retrying at the wrong settings has nothing more to learn.
    m_context.session.commands().stopReading();
    if (!m_findDialog) {
        m_searchTicks = std::make_unique<QtReplyTimer>(DriveSearch::kWaitForLineMs);
        FindDriveDialog::Port port;
        port.open = [this](const QString &name, const ScanPlan::Line &line) { openForSearch(name, line); };
        port.restore = [this] { endSearch(); };
        port.use = [this](const QString &name, const DriveSearch::Found &drive) { useFoundDrive(name, drive); };
        m_findDialog = new FindDriveDialog(m_context.link, *m_searchTicks, std::move(port), this);
    }
    FindDriveDialog::Current current;
    for (int i = 0; i < m_ui->ComSelBox->count(); ++i)
        current.ports << m_ui->ComSelBox->itemText(i);
    current.port = m_ui->ComSelBox->currentText();
    current.line = {textToInt(m_ui->ComboBox2->currentText()), m_line.parity};
    bool ok = false;
    const int address = m_ui->Edit1->text().trimmed().toInt(&ok);
    // Text that is no number, or one outside 1 to 247, becomes address 1: " 17 " gives 17, while
    // "300" and "abc" give 1.
    current.address = ok && address >= 1 && address <= 247 ? uint8_t(address) : uint8_t(1);
    m_findDialog->showFor(current);
}

namespace {

// The port's own words first: a code alone can stand for several reasons.
QString openFailureReason(const ECommsError &e)
{
    return !e.detail().isEmpty() ? e.detail()
           : e.osError()         ? QString::fromLocal8Bit(std::strerror(e.osError()))
                                 : e.message();
}

} // namespace

// Closes the port and opens it again with another name, baud rate and parity, throwing an AppError
// with the reason if that fails.
void TForm1::openForSearch(const QString &name, const ScanPlan::Line &line)
{
    Comm &comm = m_context.comm;
    // Only the first opening of a search records the state. Later ones would record the search's
    // own settings, and endSearch() would then restore those.
    if (!m_beforeSearch)
        m_beforeSearch = BeforeSearch{comm.isOpen(), comm.commName(), comm.baudRate(), comm.parity(),
                                      m_context.link.terminalAddress()};
    comm.stopComm();
    comm.setCommName(name);
    comm.setBaudRate(line.baud);
    comm.setParity(line.parity);
    // The search varies baud rate and parity alone, so the stop bits stay those of the window.
    comm.setStopBits(m_line.stopBits);
    try {
        comm.startComm();
    } catch (const ECommsError &e) {
        // m_beforeSearch stays set on this path, so endSearch() can still put the old port back.
        throw AppError(QStringLiteral("%1 could not be opened at %2 baud: %3")
                           .arg(name)
                           .arg(line.baud)
                           .arg(openFailureReason(e)));
    }
    m_context.link.resetReceiver();
}

// Puts back the port's name, baud rate, parity and open state as well as the terminal address. It
// does nothing when the search never opened a port, or when called a second time.
void TForm1::endSearch()
{
    if (!m_beforeSearch)
        return;
    // Emptied before anything can fail, so the next search records its own starting state even if
    // the port does not open again below.
    const BeforeSearch before = *std::exchange(m_beforeSearch, std::nullopt);
    Comm &comm = m_context.comm;
    DriveLink &link = m_context.link;
    comm.stopComm();
    link.resetReceiver();
    comm.setCommName(before.name);
    comm.setBaudRate(before.baud);
    comm.setParity(before.parity);
    link.setTerminalAddress(before.address);
    // A port that was closed before the search gets its settings back but stays closed.
    if (!before.open) {
        showPortState();
        return;
    }
    // The drive in use again, as the window shows it.
    try {
        comm.startComm();
    } catch (const ECommsError &e) {
        showPortState();
        // Reported here and not thrown. The old settings are already in place, so the user can
        // simply try to open the port again.
        m_context.notifier.message(QStringLiteral("%1 could not be opened again after the search (%2); click "
                                                  "\"Open COM Port\" to try again.")
                                       .arg(before.name, openFailureReason(e)));
        return;
    }
    link.resetReceiver();
    showPortState();
}

void TForm1::useFoundDrive(const QString &name, const DriveSearch::Found &drive)
{
    guarded([&] {
        // Button13Click() switches between open and closed, so the port has to be closed here for
        // the second call below to open it.
        if (linkOpen())
            Button13Click(); // closes it
        // A port missing from the list is entered as text instead, so the drive found can still be
        // used.
        const int listed = m_ui->ComSelBox->findText(name, Qt::MatchExactly);
        if (listed >= 0)
            selectEntry(m_ui->ComSelBox, listed);
        else
            m_ui->ComSelBox->setEditText(name);
        selectEntry(m_ui->ComboBox2, m_ui->ComboBox2->findText(QString::number(drive.at.line.baud)));
        m_ui->Edit1->setText(QString::number(drive.at.address));
        // Set before the port opens again, like the fields above, so that it opens with the parity
        // the drive answered at.
        m_line.parity = drive.at.line.parity;
        Button13Click(); // opens it at those settings
        // linkOpen() is asked anew, because the opening just above may have failed.
        m_context.session.commands().Button12Click(linkOpen());
    });
}

// Changes the address field, closing an open port first and opening it again afterwards. A closed
// port stays closed, and only the field changes.
void TForm1::switchTerminal(uint8_t address)
{
    const bool open = linkOpen();
    if (open)
        Button13Click(); // closes it
    m_ui->Edit1->setText(QString::number(address));
    if (open)
        Button13Click(); // opens it at that address
}

// Unlike useFoundDrive(), this keeps the port's name and line settings and changes the address
// alone. With the port closed, the command is called with false.
void TForm1::workWithDrive(uint8_t address)
{
    guarded([&] {
        switchTerminal(address);
        m_context.session.commands().Button12Click(linkOpen());
    });
}
