#include "main/shell/NimboDiagnostics.h"
#include "main/shell/UnixSignalWatcher.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbrella"));
    QApplication::setOrganizationDomain(QStringLiteral("local.prototype"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto platform = Platform::create();
    NimboDiagnostics::shared().startSession();

    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, [] { QApplication::quit(); });

    const int status = app.exec();
    NimboDiagnostics::shared().endSession();
    return status;
}
