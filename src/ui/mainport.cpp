// The window's port: "Open COM Port"/"Close COM Port", the terminal
// address it locks, and the line settings it opens with.
#include "main.h"
#include "ui_main.h"

#include "comm.h"
#include "drivelink.h"
#include "drivesession.h"
#include "linesettingsdialog.h"
#include "linksettings.h"
#include "notifier.h"
#include "parameterimage.h"
#include "portinfo.h"
#include "portlist.h"
#include "textnumbers.h"

#include <cstring>

namespace {

const QString kOpenCaption = QStringLiteral("Open COM Port");
const QString kCloseCaption = QStringLiteral("Close COM Port");
// What the serial port says when it cannot open; it does not name the port.
const QString kSerialOpenError = QStringLiteral("Error opening serial port");
const QString kAddressLockedTip = QStringLiteral("The drive's address while the port is open. Close the port to "
                                                 "change it.");

} // namespace

bool TForm1::linkOpen() const
{
    // A search opens the port at settings of its own, and then puts back
    // the window's: until it has, the window's port is what it was.
    return m_beforeSearch ? m_beforeSearch->open : m_context.comm.isOpen();
}

void TForm1::Button13Click()
{
    if (linkOpen()) {
        // Closing reads none of the texts, so a bad one never keeps the port open.
        m_context.comm.stopComm();
        m_context.link.resetReceiver();
        showPortState();
        return;
    }
    // Every text is checked before the port opens: a port opened with a bad
    // address would send the next write to the wrong drive, or to all.
    const uint8_t address = parseTerminalAddress(m_ui->Edit1->text());
    const int32_t baud = textToInt(m_ui->ComboBox2->currentText());
    const QString port = m_ui->ComSelBox->currentText();
    m_context.comm.setCommName(port);
    m_context.comm.setBaudRate(baud);
    m_line.applyTo(m_context.comm, m_context.link);
    try {
        m_context.comm.startComm();
    } catch (const ECommsError &e) {
        // With several ports about, the box says which one would not open.
        const QString message = e.message() == kSerialOpenError && !port.isEmpty()
            ? QStringLiteral("%1 %2.").arg(e.message(), port)
            : e.message();
        // "Permission denied" alone does not say what to do about it.
        if (!isPermissionError(e.osError()))
            throw ECommsError(message, e.osError(), e.detail());
        throw ECommsError(message, e.osError(),
                          QString::fromLocal8Bit(std::strerror(e.osError())) + QStringLiteral(".\n\n")
                              + permissionHelp(port));
    }
    if (portIndex() < 0) {
        m_line.rememberPort(port);
        m_portList->setRecent(m_line.recentPorts);
    }
    showPortState();
    m_context.link.setTerminalAddress(address);
    m_context.link.resetReceiver();
    // It may lead to another drive than the values held.
    m_context.session.image().forgetDrive();
    if (!m_context.comm.openingNote().isEmpty())
        m_context.notifier.message(QStringLiteral("%1: %2.").arg(port, m_context.comm.openingNote()));
}

int TForm1::portIndex() const
{
    const int index = selectedIndex(m_ui->ComSelBox);
    return !m_portList || index < m_portList->probedCount() ? index : -1;
}

void TForm1::showLineSettings()
{
    if (!m_lineDialog) {
        m_lineDialog = new LineSettingsDialog(this);
        connect(m_lineDialog, &QDialog::accepted, this, [this] {
            const LineSettings chosen = m_lineDialog->chosen();
            m_line.parity = chosen.parity;
            m_line.stopBits = chosen.stopBits;
            m_line.echo = chosen.echo;
            // The echo holds from the next request; parity and stop bits
            // wait for the next opening of the port.
            m_context.link.setEchoMode(m_line.echo);
        });
    }
    m_lineDialog->showFor(m_line);
}

void TForm1::showPortState()
{
    const bool open = linkOpen();
    m_ui->Button13->setText(open ? kCloseCaption : kOpenCaption);
    // Every request goes to this address until the port closes: a new one
    // typed meanwhile would show one drive's values as another's.
    m_ui->Edit1->setReadOnly(open);
    m_ui->Edit1->setToolTip(open ? kAddressLockedTip : QString());
}

