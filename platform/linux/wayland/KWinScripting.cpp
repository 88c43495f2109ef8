#include "platform/linux/wayland/KWinScripting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.kde.KWin");

// The script, with numbers only put in: the process id, the place and the
// title's code units. Windows mapped while it stays loaded are placed too.
// KWin 6 names the window list and its signal anew.
QString placementScript(qint64 pid, QPoint origin, const QString &title)
{
    QStringList units;
    for (const QChar unit : title)
        units << QString::number(unit.unicode());
    return QStringLiteral(R"((function () {
    var pid = %1, x = %2, y = %3;
    var title = String.fromCharCode(%4);
    function place(window) {
        if (!window || window.pid !== pid || window.caption !== title)
            return;
        var frame = window.frameGeometry;
        window.frameGeometry = {x: x, y: y, width: frame.width, height: frame.height};
    }
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; ++i)
        place(windows[i]);
    (workspace.windowAdded || workspace.clientAdded).connect(place);
})();
)")
        .arg(pid)
        .arg(origin.x())
        .arg(origin.y())
        .arg(units.join(QLatin1Char(',')));
}

} // namespace

bool KWinScripting::isOffered()
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kService).value();
}

bool KWinScripting::moveWindow(const QString &title, QPoint origin)
{
    if (title.isEmpty())
        return false;
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/nimbrella-place-XXXXXX.js"));
    if (!file->open())
        return false;
    file->write(placementScript(QCoreApplication::applicationPid(), origin, title).toUtf8());
    file->flush();
    static int scripts = 0;
    const QString plugin = QStringLiteral("nimbrella-place-%1-%2").arg(QCoreApplication::applicationPid()).arg(++scripts);
    QDBusInterface scripting(kService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), file->fileName(), plugin);
    if (!id.isValid() || id.value() < 0)
        return false;
    // The script's object: "/Scripting/Script<id>" since KWin 5.23, "/<id>" before.
    bool ran = false;
    for (const QString &path : {QStringLiteral("/Scripting/Script%1").arg(id.value()), QStringLiteral("/%1").arg(id.value())}) {
        QDBusInterface script(kService, path, QStringLiteral("org.kde.kwin.Script"));
        if (script.isValid() && script.call(QStringLiteral("run")).type() == QDBusMessage::ReplyMessage) {
            ran = true;
            break;
        }
    }
    // Loaded long enough for the window to map; its file kept till then, as
    // KWin reads it as the script starts.
    QTimer::singleShot(3000, qApp, [plugin, file] {
        QDBusInterface(kService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"))
            .call(QDBus::NoBlock, QStringLiteral("unloadScript"), plugin);
    });
    return ran;
}
