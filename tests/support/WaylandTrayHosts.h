#pragma once

// Tray hosts for checks on a compositor started by tests/support/run-on-wayland.sh,
// each run on the test's session bus and ended with it.

#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace WaylandTest {

inline bool trayWatcherRegistered(const QDBusConnection &bus = QDBusConnection::sessionBus())
{
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// The middle of the tray's rightmost icon on the output's shot: light
// strokes on a dark bar, which covers the top rows of the output.
inline QPoint rightmostTrayIcon(const QImage &shot)
{
    if (shot.isNull())
        return {};
    const QRgb bar = shot.pixel(shot.width() / 2, 0);
    int barHeight = 0;
    while (barHeight < shot.height() / 4 && shot.pixel(shot.width() / 2, barHeight) == bar)
        ++barHeight;
    if (barHeight == 0 || barHeight == shot.height() / 4)
        return {};
    const auto lightColumn = [&](int x) {
        for (int y = 0; y < barHeight; ++y)
            if (qGray(shot.pixel(x, y)) > 180)
                return true;
        return false;
    };
    int right = shot.width() - 1;
    while (right > shot.width() / 2 && !lightColumn(right))
        --right;
    int left = right;
    while (left > right - barHeight && (lightColumn(left - 1) || lightColumn(left - 2)))
        --left;
    return right > shot.width() / 2 ? QPoint((left + right) / 2, barHeight / 2) : QPoint();
}

// sway's own tray host: the bar "nimbrella-test" of tests/support/run-on-wayland.sh,
// which sway itself does not start.
struct SwayBar
{
    QProcess process;

    bool start()
    {
        process.start(QStringLiteral("swaybar"), {QStringLiteral("-b"), QStringLiteral("nimbrella-test")});
        return process.waitForStarted() && waitUntil([] { return trayWatcherRegistered(); });
    }
    static QPoint trayIcon(const QImage &shot) { return rightmostTrayIcon(shot); }
    ~SwayBar()
    {
        process.kill();
        process.waitForFinished();
        // Gone from the bus before the next check looks for a tray host.
        waitUntil([] { return !trayWatcherRegistered(); });
    }
};

// waybar at the top of every output with nothing but its tray, at the left
// (the program's icon is the first thing on the bar) or at the right, on a
// dark bar.
struct Waybar
{
    enum class Tray
    {
        left,
        right,
    };
    QTemporaryDir dir;
    QProcess process;

    // On the bus at `busAddress` where one is given (the program's own, when
    // it runs on the compositor's), else on the test's.
    bool start(Tray tray = Tray::left, const QString &busAddress = {})
    {
        QFile config(dir.filePath(QStringLiteral("config")));
        QFile style(dir.filePath(QStringLiteral("style.css")));
        if (!config.open(QIODevice::WriteOnly) || !style.open(QIODevice::WriteOnly))
            return false;
        config.write(tray == Tray::left ? R"({"layer": "top", "position": "top", "height": 30, "modules-left": ["tray"]})"
                                        : R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"]})");
        style.write("* { font-size: 12px; }\nwindow#waybar { background: #202020; }");
        config.close();
        style.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!busAddress.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            process.setProcessEnvironment(environment);
            bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("waybar-bus"));
        }
        process.start(QStringLiteral("waybar"), {QStringLiteral("-c"), config.fileName(), QStringLiteral("-s"), style.fileName()});
        return process.waitForStarted() && bus.isConnected() && waitUntil([&] { return trayWatcherRegistered(bus); });
    }
    static int items()
    {
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"));
        return int(watcher.property("RegisteredStatusNotifierItems").toStringList().size());
    }
    ~Waybar()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace WaylandTest
