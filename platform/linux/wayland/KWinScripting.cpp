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

bool KWinScripting::runScript(const QString &source, const QString &plugin)
{
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/nimbrella-kwin-XXXXXX.js"));
    if (!file->open())
        return false;
    file->write(source.toUtf8());
    file->flush();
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
    // KWin reads the file as the script starts.
    QTimer::singleShot(3000, qApp, [file] {});
    return ran;
}

void KWinScripting::unloadScript(const QString &plugin, bool wait)
{
    QDBusInterface scripting(kService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    if (wait)
        scripting.call(QStringLiteral("unloadScript"), plugin);
    else
        scripting.call(QDBus::NoBlock, QStringLiteral("unloadScript"), plugin);
}

bool KWinScripting::moveWindow(const QString &title, QPoint origin)
{
    if (title.isEmpty())
        return false;
    static int scripts = 0;
    const QString plugin = QStringLiteral("nimbrella-place-%1-%2").arg(QCoreApplication::applicationPid()).arg(++scripts);
    const bool ran = runScript(placementScript(QCoreApplication::applicationPid(), origin, title), plugin);
    // Loaded long enough for the window to map.
    QTimer::singleShot(3000, qApp, [plugin] { unloadScript(plugin, false); });
    return ran;
}
