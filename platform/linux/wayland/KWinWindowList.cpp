#include "platform/linux/wayland/KWinWindowList.h"

#include "platform/linux/wayland/KWinScripting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>
#include <QStringList>
#include <QWindow>

#include <cmath>

namespace {

const QString kPath = QStringLiteral("/org/nimbrella/KWinWindowList");

QString codeUnits(const QString &text)
{
    QStringList units;
    for (const QChar unit : text)
        units << QString::number(unit.unicode());
    return units.join(QLatin1Char(','));
}

// Numbers only are put in: the process id and the code units of the
// program's bus name. Frames go back as one text, as KWin hands a script's
// numbers on as whatever type it likes. KWin 6 names the list and its signals anew.
QString followingScript(qint64 pid, const QString &service)
{
    return QStringLiteral(R"((function () {
    var pid = %1;
    var service = String.fromCharCode(%2);
    var path = "/org/nimbrella/KWinWindowList", iface = "org.nimbrella.KWinWindowList";
    function report(window) {
        var f = window.frameGeometry;
        callDBus(service, path, iface, "windowShown", String(window.internalId), String(window.caption),
                 [f.x, f.y, f.width, f.height].join(","));
    }
    function follow(window) {
        if (!window || window.pid !== pid)
            return;
        window.frameGeometryChanged.connect(function () { report(window); });
        window.captionChanged.connect(function () { report(window); });
        report(window);
    }
    function forget(window) {
        if (window && window.pid === pid)
            callDBus(service, path, iface, "windowGone", String(window.internalId));
    }
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; ++i)
        follow(windows[i]);
    (workspace.windowAdded || workspace.clientAdded).connect(follow);
    (workspace.windowRemoved || workspace.clientRemoved).connect(forget);
})();
)")
        .arg(pid)
        .arg(codeUnits(service));
}

} // namespace

KWinWindowList *KWinWindowList::instance()
{
    static KWinWindowList *list = [] {
        if (!KWinScripting::isOffered())
            return static_cast<KWinWindowList *>(nullptr);
        auto *made = new KWinWindowList(qApp);
        if (made->start())
            return made;
        delete made;
        return static_cast<KWinWindowList *>(nullptr);
    }();
    return list;
}

KWinWindowList::KWinWindowList(QObject *parent) : QObject(parent) {}

KWinWindowList::~KWinWindowList()
{
    if (!m_plugin.isEmpty())
        KWinScripting::unloadScript(m_plugin, false);
}

bool KWinWindowList::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
        return false;
    const QString plugin = QStringLiteral("nimbrella-windows-%1").arg(QCoreApplication::applicationPid());
    // One left by an earlier run of this process id.
    KWinScripting::unloadScript(plugin, true);
    if (!KWinScripting::runScript(followingScript(QCoreApplication::applicationPid(), bus.baseService()), plugin)) {
        bus.unregisterObject(kPath);
        return false;
    }
    m_plugin = plugin;
    // The script outlives the program unless unloaded.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        KWinScripting::unloadScript(m_plugin, true);
        m_plugin.clear();
    });
    qApp->installEventFilter(this);
    return true;
}

bool KWinWindowList::fromKWin()
{
    if (!calledFromDBus())
        return false;
    const QString sender = message().service();
    if (sender.isEmpty())
        return false;
    // Asked again only when KWin may have restarted under a new name.
    if (sender != m_kwin)
        if (const QDBusConnectionInterface *bus = connection().interface())
            m_kwin = bus->serviceOwner(QStringLiteral("org.kde.KWin")).value();
    return sender == m_kwin;
}

void KWinWindowList::windowShown(const QString &id, const QString &caption, const QString &frame)
{
    if (!fromKWin())
        return;
    const QStringList parts = frame.split(QLatin1Char(','));
    if (parts.size() != 4)
        return;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double value = parts.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::abs(value) > 1e6)
            return;
        numbers[i] = int(std::lround(value));
    }
    const QRect rect(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (rect.isValid())
        m_windows.insert(id, {caption, rect});
}

void KWinWindowList::windowGone(const QString &id)
{
    if (fromKWin())
        m_windows.remove(id);
}

bool KWinWindowList::eventFilter(QObject *watched, QEvent *event)
{
    // A window hidden and shown again is a new window to KWin, whose
    // report of the old one's end may come after the new one's show.
    if (event->type() == QEvent::Hide && watched->isWindowType()) {
        const QString title = static_cast<QWindow *>(watched)->title();
        for (auto it = m_windows.begin(); it != m_windows.end();)
            it = it->caption == title ? m_windows.erase(it) : std::next(it);
    }
    return false;
}

std::optional<QRect> KWinWindowList::frameOf(const QString &title) const
{
    if (title.isEmpty())
        return std::nullopt;
    for (const Window &window : m_windows)
        if (window.caption == title)
            return window.frame;
    return std::nullopt;
}
