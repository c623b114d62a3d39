// isp.ini: the port, rate, address and line settings, read as the window
// opens and written as it closes.
#include "main.h"
#include "ui_main.h"

#include "framelog.h"
#include "handlerguard.h"
#include "inifile.h"
#include "linksettings.h"
#include "notifier.h"
#include "portlist.h"
#include "setpointdialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QTimer>

QString TForm1::settingsFile() const
{
    return QDir(m_context.settingsFolder).filePath(kIniFileName);
}

void TForm1::FormCreate()
{
    guarded([this] {
        m_ui->ComSelBox->clear();
        m_portList = new PortList(m_ui->ComSelBox, m_context.comm, {m_context.deviceRoot, m_context.sysRoot});
        m_portList->refresh();
        // One read for every entry. A file refused (not a regular file, too
        // large) gives the defaults, and is said once the window is up, so
        // that the box opens over it.
        const IniFile ini(settingsFile());
        if (!ini.refusal().isEmpty())
            QTimer::singleShot(0, this, [this, text = ini.refusal()] { m_context.notifier.message(text); });
        const LinkSettings settings = LinkSettings::load(ini);
        m_line = LineSettings::load(ini);
        m_portList->setRecent(m_line.recentPorts);
        if (settings.portIndex < 0 && !m_line.recentPorts.isEmpty())
            selectEntry(m_ui->ComSelBox, m_ui->ComSelBox->findText(m_line.recentPorts.first(), Qt::MatchExactly));
        else
            selectEntry(m_ui->ComSelBox, settings.portIndex < m_portList->probedCount() ? settings.portIndex : -1);
        selectEntry(m_ui->ComboBox2, settings.baudIndex);
        m_ui->Edit1->setText(settings.terminal);
    });
}

void TForm1::FormClose()
{
    // Shown once; a folder that cannot be written must not keep the user in.
    // A file refused at start is left alone.
    guarded([this] {
        IniFile ini(settingsFile());
        const int port = portIndex();
        // A name typed and not opened comes back at the next start too.
        if (port < 0)
            m_line.rememberPort(m_ui->ComSelBox->currentText());
        m_line.store(ini);
        LinkSettings{port, selectedIndex(m_ui->ComboBox2), m_ui->Edit1->text()}.save(ini);
    });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    m_frameLog->flush();
    FormClose();
    for (SetpointDialog *dialog : m_dialogs) {
        if (dialog)
            dialog->close();
    }
    event->accept();
}
