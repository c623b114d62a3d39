#include "application.h"

#include "handlerguard.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

// Before any window: the icon and the fonts the design names. Outside any
// namespace, as the resource's initialiser is declared where it is named.
static QString prepare(QApplication &app)
{
    Q_INIT_RESOURCE(icon);
    installFontSubstitutes();
    app.setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));
    return applicationTitle(QCoreApplication::applicationFilePath());
}

Application::Application(QApplication &app, const QString &settingsFolder)
    : m_notifier(prepare(app)),
      m_timer(DriveLink::kTimerStartIntervalMs),
      m_link(m_comm, m_timer, m_notifier, m_lineClock),
      m_session(m_link, m_notifier),
      m_context{m_comm, m_link, m_session, m_notifier, m_files,
                settingsFolder.isEmpty() ? QCoreApplication::applicationDirPath() : settingsFolder},
      m_form1(m_context),
      m_form2(m_context),
      m_form3(m_context),
      m_form4(m_context),
      m_form5(m_context),
      m_form6(m_context)
{
    m_notifier.setParentWidget(&m_form1);
    m_files.setParentWidget(&m_form1);
    m_form1.setDialogs({&m_form2, &m_form3, &m_form4, &m_form5, &m_form6});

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
