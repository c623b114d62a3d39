#include "reportapplication.h"

#include <QGuiApplication>

namespace {

QtMessageHandler g_next = nullptr;

// Without a login session (cron, a build server) Qt Gui warns that it has no
// runtime folder; a PDF needs none, and the line would read as a failure.
void withoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        g_next(type, context, message);
}

} // namespace

std::unique_ptr<QCoreApplication> reportApplication(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_next = qInstallMessageHandler(withoutRuntimeFolderWarning);
    return std::make_unique<QGuiApplication>(argc, argv);
}
