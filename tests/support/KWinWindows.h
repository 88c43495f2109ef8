#pragma once

// Where headless KWin shows a process's windows, from KWin's own window list,
// and a window moved as a user's drag would: short KWin scripts loaded
// through org.kde.kwin.Scripting on KWin's bus (run-on-wayland.sh --kwin
// gives its address), reporting back by callDBus to an object of the test's.

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QList>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace WaylandTest {

struct KWinWindow {
    QString caption;
    QRect frame;
    bool active = false;
};

namespace detail {

inline QDBusConnection kwinBus()
{
    return QDBusConnection::connectToBus(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"), QStringLiteral("kwin-windows"));
}

// The numbers under which KWin shows its scripts on the bus.
inline QSet<int> shownScriptIds(QDBusConnection bus)
{
    QSet<int> ids;
    const QRegularExpression node(QStringLiteral("<node name=\"(Script)?([0-9]+)\""));
    for (const QString &path : {QStringLiteral("/Scripting"), QStringLiteral("/")}) {
        const QDBusReply<QString> xml = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
        for (auto it = node.globalMatch(xml.isValid() ? xml.value() : QString()); it.hasNext();)
            ids.insert(it.next().captured(2).toInt());
    }
    return ids;
}

// Loads and runs `source` in KWin, unloading it once `finished` holds (or
// at once without one). KWin numbers a script by how many it holds, so after
// one below the last went a new one may get the number a running one shows,
// and is never run: it is loaded again, and gets the next.
template<typename Finished>
bool runKWinScript(QDBusConnection bus, const QString &source, Finished finished)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kwin-test-XXXXXX.js"));
    if (!bus.isConnected() || !file.open())
        return false;
    file.write(source.toUtf8());
    file.flush();
    static int scripts = 0;
    QDBusInterface scripting(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), bus);
    QStringList loaded;
    bool ran = false;
    for (int attempt = 0; attempt < 8 && !ran; ++attempt) {
        const QString plugin = QStringLiteral("nimbrella-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++scripts);
        const QSet<int> shown = shownScriptIds(bus);
        const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), file.fileName(), plugin);
        if (!id.isValid() || id.value() < 0)
            break;
        loaded << plugin;
        if (shown.contains(id.value()))
            continue;
        // The script's object: "/Scripting/Script<id>" since KWin 5.23, "/<id>" before.
        for (const QString &path : {QStringLiteral("/Scripting/Script%1").arg(id.value()), QStringLiteral("/%1").arg(id.value())})
            ran = ran
                  || QDBusInterface(QStringLiteral("org.kde.KWin"), path, QStringLiteral("org.kde.kwin.Script"), bus).call(QStringLiteral("run")).type()
                         == QDBusMessage::ReplyMessage;
    }
    const bool done = ran && waitUntil(finished, 5000);
    for (auto plugin = loaded.crbegin(); plugin != loaded.crend(); ++plugin)
        scripting.call(QStringLiteral("unloadScript"), *plugin);
    return done;
}

class WindowReports : public QDBusVirtualObject
{
public:
    QList<KWinWindow> windows;
    bool done = false;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QVariantList args = message.arguments();
        if (message.member() == QLatin1String("done")) {
            done = true;
        } else if (message.member() == QLatin1String("window") && args.size() == 3) {
            const QStringList n = args.at(1).toString().split(QLatin1Char(','));
            if (n.size() == 4)
                windows.append({args.at(0).toString(),
                                QRect(qRound(n[0].toDouble()), qRound(n[1].toDouble()), qRound(n[2].toDouble()), qRound(n[3].toDouble())),
                                args.at(2).toString() == QLatin1String("1")});
        }
        return true;
    }
};

} // namespace detail

// The windows of process `pid` that KWin shows now, with their frames.
inline QList<KWinWindow> kwinWindows(qint64 pid)
{
    QDBusConnection bus = detail::kwinBus();
    detail::WindowReports reports;
    const QString path = QStringLiteral("/nimbrella/test/windows");
    if (!bus.registerVirtualObject(path, &reports))
        return {};
    const QString source = QStringLiteral(R"((function () {
    var pid = %1, service = "%2", path = "%3", iface = "org.nimbrella.Test";
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    var active = workspace.activeWindow || workspace.activeClient;
    for (var i = 0; i < windows.length; ++i) {
        var w = windows[i];
        if (w.pid !== pid || w.minimized)
            continue;
        var f = w.frameGeometry;
        callDBus(service, path, iface, "window", String(w.caption), [f.x, f.y, f.width, f.height].join(","), w === active ? "1" : "0");
    }
    callDBus(service, path, iface, "done");
})();
)").arg(pid).arg(bus.baseService(), path);
    detail::runKWinScript(bus, source, [&] { return reports.done; });
    bus.unregisterObject(path);
    return reports.done ? reports.windows : QList<KWinWindow>{};
}

// The frame KWin gives the window of process `pid` whose caption contains
// `caption`, or a null rect.
inline QRect kwinFrameOf(qint64 pid, const QString &caption)
{
    for (const KWinWindow &window : kwinWindows(pid))
        if (window.caption.contains(caption))
            return window.frame;
    return {};
}

namespace detail {

// Runs `action` (a statement on `w`) on each window of process `pid` whose
// caption contains `caption`.
inline bool onKWinWindows(qint64 pid, const QString &caption, const QString &action)
{
    QStringList units;
    for (const QChar unit : caption)
        units << QString::number(unit.unicode());
    const QString source = QStringLiteral(R"((function () {
    var caption = String.fromCharCode(%2);
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; ++i) {
        var w = windows[i];
        if (w.pid === %1 && String(w.caption).indexOf(caption) >= 0) {
            %3;
        }
    }
})();
)").arg(pid).arg(units.join(QLatin1Char(','))).arg(action);
    return runKWinScript(kwinBus(), source, [] { return true; });
}

} // namespace detail

// Moves the windows of process `pid` whose caption contains `caption` with
// their frame's top left to `origin`, as a user's drag would.
inline bool kwinMoveWindow(qint64 pid, const QString &caption, QPoint origin)
{
    return detail::onKWinWindows(pid, caption,
                                 QStringLiteral("var f = w.frameGeometry; w.frameGeometry = {x: %1, y: %2, width: f.width, height: f.height}")
                                     .arg(origin.x())
                                     .arg(origin.y()));
}

// Closes them as their close button would.
inline bool kwinCloseWindow(qint64 pid, const QString &caption)
{
    return detail::onKWinWindows(pid, caption, QStringLiteral("w.closeWindow()"));
}

} // namespace WaylandTest
