#include "platform/linux/wayland/KWinScripting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <utility>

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

namespace {

// The ids of the scripts KWin shows on the bus: "/Scripting/Script<id>"
// since KWin 5.23, "/<id>" before.
QSet<int> shownScriptIds()
{
    QSet<int> ids;
    for (const auto &[path, prefix] : {std::pair{QStringLiteral("/Scripting"), QStringLiteral("Script")}, std::pair{QStringLiteral("/"), QString()}}) {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(kService, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        const QDBusReply<QString> xml = QDBusConnection::sessionBus().call(call);
        if (!xml.isValid())
            continue;
        QXmlStreamReader reader(xml.value());
        // Only the children of the node asked for.
        int depth = 0;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("node"))
                --depth;
            if (token != QXmlStreamReader::StartElement || reader.name() != QLatin1String("node"))
                continue;
            if (++depth != 2)
                continue;
            const QString name = reader.attributes().value(QLatin1String("name")).toString();
            bool number = false;
            const int id = name.startsWith(prefix) ? name.mid(prefix.size()).toInt(&number) : 0;
            if (number)
                ids.insert(id);
        }
    }
    return ids;
}

// What this process has loaded, oldest first: each script by the name it
// was asked for, with the names KWin holds it and its unreachable copies under.
struct Loaded {
    QString plugin;
    QStringList names;
};
QList<Loaded> &loadedScripts()
{
    static QList<Loaded> scripts;
    return scripts;
}

void unloadNamed(const QString &plugin, bool wait)
{
    QDBusInterface scripting(kService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    if (wait)
        scripting.call(QStringLiteral("unloadScript"), plugin);
    else
        scripting.call(QDBus::NoBlock, QStringLiteral("unloadScript"), plugin);
}

} // namespace

bool KWinScripting::runScript(const QString &source, const QString &plugin)
{
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/nimbrella-kwin-XXXXXX.js"));
    if (!file->open())
        return false;
    file->write(source.toUtf8());
    file->flush();
    // What is still loaded goes as the program ends, or a copy left behind
    // would keep its place in KWin's list.
    static const bool unloadAtQuit = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            while (!loadedScripts().isEmpty())
                unloadScript(loadedScripts().constLast().plugin, true);
        });
        return true;
    }();
    Q_UNUSED(unloadAtQuit);
    QDBusInterface scripting(kService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"));
    // KWin numbers a new script by how many it holds and shows it on the bus
    // under that number: once a script below the last has gone, the number
    // can be one a running script shows already, and the new one is never
    // run. Loaded again under another name, the copy gets the next number.
    Loaded loaded{plugin, {}};
    bool ran = false;
    for (int attempt = 0; attempt < 8 && !ran; ++attempt) {
        const QString name = attempt == 0 ? plugin : QStringLiteral("%1-%2").arg(plugin).arg(attempt);
        const QSet<int> shown = shownScriptIds();
        const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), file->fileName(), name);
        if (!id.isValid() || id.value() < 0)
            break;
        loaded.names << name;
        if (shown.contains(id.value()))
            continue;
        for (const QString &path : {QStringLiteral("/Scripting/Script%1").arg(id.value()), QStringLiteral("/%1").arg(id.value())}) {
            QDBusInterface script(kService, path, QStringLiteral("org.kde.kwin.Script"));
            if (script.isValid() && script.call(QStringLiteral("run")).type() == QDBusMessage::ReplyMessage) {
                ran = true;
                break;
            }
        }
    }
    if (!loaded.names.isEmpty())
        loadedScripts().append(loaded);
    // KWin reads the file as the script starts.
    QTimer::singleShot(3000, qApp, [file] {});
    return ran;
}

void KWinScripting::unloadScript(const QString &plugin, bool wait)
{
    QList<Loaded> &scripts = loadedScripts();
    const auto it = std::find_if(scripts.begin(), scripts.end(), [&](const Loaded &loaded) { return loaded.plugin == plugin; });
    if (it == scripts.end()) {
        // One an earlier run left.
        unloadNamed(plugin, wait);
        return;
    }
    const QStringList names = it->names;
    scripts.erase(it);
    // Newest first: a later copy then leaves no gap below an earlier one.
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        unloadNamed(*name, wait);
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
