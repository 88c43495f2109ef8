// Application windows kept off covered outputs on Wayland, as a person sees
// them: the real program on headless sway (tests/support/run-on-wayland.sh),
// sway's window tree telling where each window lies and grim what the
// outputs show. Skipped elsewhere.
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>

#include <functional>

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

bool onSway() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("sway"); }

// The frame sway gives the window of process `pid`, if it shows one.
QRect swayFrameOf(qint64 pid)
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    QRect frame;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.value(QLatin1String("pid")).toInteger() == pid && node.value(QLatin1String("visible")).toBool()) {
            const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
            frame = QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                          rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
        }
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
    return frame;
}

QRect outputFrame(const QString &name)
{
    const QJsonObject rect = swayOutput(name).value(QLatin1String("rect")).toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(), rect.value(QLatin1String("width")).toInt(),
                 rect.value(QLatin1String("height")).toInt());
}

} // namespace

// The settings window open on the first output when a rest comes over that
// output alone moves, whole, to the free second output: sway ignores a
// window's own move, and the window was left under the cover.
TEST(WindowsOffCoversOnWayland, TheSettingsWindowLeavesAnOutputARestCovers)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
    const qint64 pid = app.app.processId();
    const QRect first = outputFrame(QStringLiteral("HEADLESS-1"));
    const QRect second = outputFrame(QStringLiteral("HEADLESS-2"));
    ASSERT_TRUE(first.isValid() && second.isValid());

    // A second launch opens the settings window, where sway has the focus.
    QProcess again;
    again.setProcessEnvironment(app.environment);
    again.start(app.executable(), {});
    ASSERT_TRUE(again.waitForFinished(15000));
    ASSERT_TRUE(waitUntil([&] { return first.contains(swayFrameOf(pid)); }, 10000))
        << "the settings window did not open on the first output";

    QString firstDisplay;
    for (const QJsonValue &display : app.result(QStringLiteral("list_rest_displays")).value("displays").toArray())
        if (display.toObject().value("number").toInt() == 1)
            firstDisplay = display.toObject().value("id").toString();
    ASSERT_FALSE(firstDisplay.isEmpty());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", true}});
    QRect frame;
    EXPECT_TRUE(waitUntil([&] {
        frame = swayFrameOf(pid);
        return second.contains(frame);
    }, 10000)) << "the settings window lies at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // And it shows there.
    const QImage shot = shootOutput(QStringLiteral("HEADLESS-2"));
    ASSERT_FALSE(shot.isNull());
    const QPoint inside = frame.center() - second.topLeft();
    EXPECT_FALSE(isBackground(shot.pixel(inside))) << "nothing shows where sway says the window is";
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", false}});
}
