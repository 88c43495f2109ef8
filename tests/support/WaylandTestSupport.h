#pragma once

// Helpers for checks on a real Wayland compositor started by
// tests/support/run-on-wayland.sh, whose background is magenta.

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <functional>

#include "support/WaitUntil.h"

namespace WaylandTest {

// The compositor, as the script names it: sway, mutter or kwin.
inline QString compositor() { return qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR"); }

inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One output as sway itself records it (swaymsg -t get_outputs), or empty.
inline QJsonObject swayOutput(const QString &name)
{
    QProcess p;
    p.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    const QJsonArray outputs = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const QJsonValue &output : outputs) {
        if (output[QLatin1String("name")].toString() == name)
            return output.toObject();
    }
    return {};
}

inline bool swayOutputModeIs(const QJsonObject &output, int width, int height)
{
    const QJsonObject mode = output[QLatin1String("current_mode")].toObject();
    return mode[QLatin1String("width")].toInt() == width && mode[QLatin1String("height")].toInt() == height;
}

// Changes an output through sway until sway's own record shows the change. A
// loaded headless sway can drop a commit ("Failed to commit output"), and the
// change is the test's set-up, not the program's work: it is asked again, a
// bounded number of times, and the test then checks what the program reads
// against what sway applied.
inline bool configureSwayOutput(const QString &name, const QString &setting,
                                const std::function<bool(const QJsonObject &)> &applied, int attempts = 5)
{
    for (int i = 0; i < attempts; ++i) {
        run(QStringLiteral("swaymsg"), {QStringLiteral("output %1 %2").arg(name, setting)});
        if (waitUntil([&] { return applied(swayOutput(name)); }, 3000))
            return true;
    }
    return false;
}

// One output as the compositor shows it (grim, on wlroots), or null.
inline QImage shootOutput(const QString &name)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-o"), name, QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

// A window as sway shows it: its title, its frame on the output layout
// (decorations included) and whether it has the keyboard.
struct SwayWindow
{
    QString name;
    QRect frame;
    bool focused = false;
};

// sway's window tree (swaymsg -t get_tree), or empty.
inline QJsonObject swayTree()
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree.waitForFinished(10000) || tree.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(tree.readAllStandardOutput()).object();
}

// The windows of process `pid` that sway shows now, bottom first among
// the floating ones.
inline QList<SwayWindow> swayWindows(qint64 pid)
{
    QList<SwayWindow> windows;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.value(QLatin1String("pid")).toInteger() == pid && node.value(QLatin1String("visible")).toBool()) {
            const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
            windows.append({node.value(QLatin1String("name")).toString(),
                            QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                                  rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()),
                            node.value(QLatin1String("focused")).toBool()});
        }
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(swayTree());
    return windows;
}

// The title of the window that has sway's keyboard focus, or empty.
inline QString swayFocusedName()
{
    std::function<QString(const QJsonObject &)> find = [&](const QJsonObject &node) -> QString {
        if (node.value(QLatin1String("focused")).toBool())
            return node.value(QLatin1String("name")).toString();
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                if (const QString name = find(child.toObject()); !name.isEmpty())
                    return name;
        return {};
    };
    return find(swayTree());
}

// The bounding size of all outputs, which absolute pointer positions span.
inline QSize outputLayoutSize()
{
    QRect layout;
    for (const QScreen *screen : QGuiApplication::screens())
        layout |= screen->geometry();
    return layout.size();
}

inline bool isBackground(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200; }

// Keeps a screenshot for a person to look at, as <name>.png in the folder
// NIMBRELLA_TEST_SHOT_DIR names (run-on-wayland.sh passes it on); nothing
// without it.
inline void keepShot(const QImage &shot, const QString &name)
{
    const QString folder = qEnvironmentVariable("NIMBRELLA_TEST_SHOT_DIR");
    if (!folder.isEmpty() && !shot.isNull())
        shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace WaylandTest
