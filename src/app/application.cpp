#include "application.h"

#include "designlook.h"
#include "handlerguard.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QScreen>

// Before any window: the icon and the fonts the design names. Outside any
// namespace, as the resource's initialiser is declared where it is named.
static QString prepare(QApplication &app)
{
    Q_INIT_RESOURCE(icon);
    installFontSubstitutes();
    app.setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral(BLDC_APP_ID));
    return applicationTitle(QCoreApplication::applicationFilePath());
}

namespace {

// Runs an action as a widget is asked to close, before its own handler.
class BeforeClose : public QObject {
public:
    BeforeClose(QWidget *widget, std::function<void()> action) : QObject(widget), m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            m_action();
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

Application::Application(QApplication &app, const QString &settingsFolder)
    : Application(app, settingsFolder.isEmpty() ? programSettingsLocation() : SettingsLocation{settingsFolder, false})
{
}

Application::Application(QApplication &app, const SettingsLocation &settings)
    : m_notifier(prepare(app)),
      m_timer(DriveLink::kTimerStartIntervalMs),
      m_link(m_comm, m_timer, m_notifier, m_lineClock),
      m_session(m_link, m_notifier),
      m_pollTimer(PollScheduler::kDefaultIntervalMs),
      m_poller(m_link, m_session.image(), m_pollTimer, m_lineClock),
      m_recordingFiles(QStringLiteral("CSV files (*.csv)")),
      m_logFiles(QStringLiteral("Text files (*.txt *.log)")),
      m_reportFiles(QStringLiteral("PDF (*.pdf);;HTML (*.html *.htm);;Markdown (*.md)")),
      m_settings(settings),
      m_context{m_comm, m_link, m_session, m_notifier, m_files, m_settings.folder},
      m_form1(m_context),
      m_form2(m_context),
      m_form3(m_context),
      m_form4(m_context),
      m_form5(m_context),
      m_form6(m_context),
      m_monitor(m_context, m_poller, m_recordingFiles, m_lineClock),
      m_bus(m_context, m_lineClock,
            [] { return std::make_unique<QtReplyTimer>(BusMonitor::kDefaultIntervalMs); }),
      m_traffic(m_context, m_logFiles)
{
    m_notifier.setParentWidget(&m_form1);
    m_files.setParentWidget(&m_form1);
    m_form1.setDialogs({&m_form2, &m_form3, &m_form4, &m_form5, &m_form6});
    m_recordingFiles.setParentWidget(&m_form1);
    m_monitor.addTo(m_form1);
    m_bus.addTo(m_form1);
    m_logFiles.setParentWidget(&m_form1);
    m_traffic.addTo(m_form1);
    m_reportFiles.setParentWidget(&m_form1);
    m_monitor.setReportFiles(m_reportFiles);
    // "Load From File" reads its settings back and says whether the drive took them.
    m_session.download().setVerified(true);
    // The window saves isp.ini as it closes; a folder of its own is made
    // only then, so a user who never closes the window gets none. A folder
    // that cannot be made shows as the save's own error.
    if (m_settings.perUser)
        new BeforeClose(&m_form1, [folder = m_settings.folder] { makeSettingsFolder(folder); });

    // A box raised as the window closes (settings not saved) would close
    // with the program, unread: the program ends once no box is left.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app,
                     [this] { m_notifier.whenIdle([] { QCoreApplication::quit(); }); });
}

void Application::show()
{
    if (const QScreen *screen = m_form1.screen())
        m_form1.move(screen->availableGeometry().center() - m_form1.rect().center());
    m_form1.show();
}
