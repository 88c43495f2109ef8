// The real program while a display is unplugged and another one plugged in:
// on a sway nested in the headless one, whose outputs are windows of the
// outer sway (tests/support/run-on-wayland.sh --nested-sway), and on
// headless KWin, whose second virtual output is switched off and on again.
// The program lives on through both, with or without a rest; a protected
// rest covers the display that joins it and its PIN prompt stays open.
// Skipped elsewhere.
#include "RestoreControlsProcess.h"
#include "support/KWinScreenshot.h"
#include "support/WaylandTestSupport.h"
#include "support/WaitUntil.h"
#include "support/WaylandVirtualInput.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace RestoreControlsProcess;
using namespace WaylandTest;

namespace {

bool onNestedSway() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("nested-sway"); }
bool onKWin()
{
    return QGuiApplication::platformName() == QLatin1String("wayland")
           && (compositor() == QLatin1String("kwin") || compositor() == QLatin1String("plasma-session"));
}

QStringList swayOutputNames()
{
    QProcess p;
    p.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    QStringList names;
    for (const QJsonValue &output : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        names.append(output[QLatin1String("name")].toString());
    return names;
}

// Unplugs and plugs in displays as the compositor's own tools do.
class DisplaySwitch
{
public:
    virtual ~DisplaySwitch() = default;
    // The display the test takes away, and the one that comes in its place.
    virtual QString unplug() = 0;
    virtual QString plugIn() = 0;
    // What the display shows, as the compositor composes it.
    virtual QImage shoot(const QString &output) = 0;
};

// The nested sway's outputs are windows of the outer one: closing one there
// unplugs it; "create_output" plugs in a new one, under a new name.
class NestedSwayOutputs final : public DisplaySwitch
{
public:
    QString unplug() override
    {
        const QStringList before = swayOutputNames();
        if (before.size() < 2)
            return {};
        const QString name = before.last();
        run(QStringLiteral("swaymsg"), {QStringLiteral("-s"), qEnvironmentVariable("NIMBRELLA_TEST_OUTER_SWAYSOCK"),
                                        QStringLiteral("[title=\"wlroots - %1\"] kill").arg(name)});
        return waitFor([&] { return !swayOutputNames().contains(name); }) ? name : QString();
    }
    QString plugIn() override
    {
        const QStringList before = swayOutputNames();
        run(QStringLiteral("swaymsg"), {QStringLiteral("create_output")});
        QString added;
        waitFor([&] {
            for (const QString &name : swayOutputNames())
                if (!before.contains(name))
                    added = name;
            return !added.isEmpty();
        });
        return added;
    }
    QImage shoot(const QString &output) override { return shootOutput(output); }
};

// KWin's virtual outputs, switched off and on through its display settings tool.
class KWinOutputs final : public DisplaySwitch
{
public:
    QString unplug() override { return kscreen(QStringLiteral("disable")) ? QStringLiteral("Virtual-1") : QString(); }
    QString plugIn() override { return kscreen(QStringLiteral("enable")) ? QStringLiteral("Virtual-1") : QString(); }
    QImage shoot(const QString &output) override { return shootKWinOutput(output); }

private:
    static bool kscreen(const QString &state)
    {
        const bool enable = state == QLatin1String("enable");
        return run(QStringLiteral("kscreen-doctor"), {QStringLiteral("output.Virtual-1.%1").arg(state)})
               && waitFor([&] { return bool(QGuiApplication::primaryScreen()) && screenCount() == (enable ? 2 : 1); });
    }
    static int screenCount()
    {
        QCoreApplication::processEvents();
        return int(QGuiApplication::screens().size());
    }
};

// Dark where the cover's ground shows (the background is magenta).
bool coveredAt(DisplaySwitch &displays, const QString &output, QPoint p)
{
    const QImage shot = displays.shoot(output);
    return !shot.isNull() && shot.rect().contains(p) && qGray(shot.pixel(p)) < 100 && !isBackground(shot.pixel(p));
}

bool resting(AutomationProcess &app)
{
    return app.callOverSocket(QStringLiteral("get_status")).value(QStringLiteral("result")).toObject().value(QStringLiteral("resting")).toBool();
}

bool verificationPending(AutomationProcess &app)
{
    return app.callOverSocket(QStringLiteral("get_status"))
        .value(QStringLiteral("result"))
        .toObject()
        .value(QStringLiteral("verification_pending"))
        .toBool();
}

// Running, and answering (a loaded machine may keep it a while).
bool alive(AutomationProcess &app)
{
    return waitFor([&] {
        return app.app.state() == QProcess::Running
               && app.callOverSocket(QStringLiteral("get_status")).value(QStringLiteral("ok")).toBool();
    }, 5000);
}

std::unique_ptr<DisplaySwitch> displaySwitch()
{
    if (onNestedSway())
        return std::make_unique<NestedSwayOutputs>();
    if (onKWin() && !QStandardPaths::findExecutable(QStringLiteral("kscreen-doctor")).isEmpty())
        return std::make_unique<KWinOutputs>();
    return nullptr;
}

} // namespace

// Unplugging a display and plugging one in, with no rest and during a rest:
// the program goes on, and answers.
TEST(DisplayChangesOnWayland, TheProgramOutlivesADisplayUnpluggedAndOnePluggedIn)
{
    const std::unique_ptr<DisplaySwitch> displays = displaySwitch();
    if (!displays)
        GTEST_SKIP() << "needs a nested sway or headless KWin with kscreen-doctor (tests/support/run-on-wayland.sh)";
    for (const bool duringRest : {false, true}) {
        SCOPED_TRACE(duringRest ? "during a rest" : "without a rest");
        AutomationProcess app;
        // What the program's connection carries: no output-management
        // objects, whose ids the compositor hands out again at once.
        QTemporaryDir logs;
        ASSERT_TRUE(logs.isValid());
        app.errorFile = logs.filePath(QStringLiteral("wayland.log"));
        start(app, QStringLiteral("wayland"), false, {{QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client")}});
        ASSERT_TRUE(alive(app));
        if (duringRest) {
            ASSERT_TRUE(startRest(app, 2));
        }
        ASSERT_FALSE(displays->unplug().isEmpty()) << "the compositor kept the display";
        EXPECT_TRUE(alive(app)) << "the program ended when a display was unplugged";
        ASSERT_FALSE(displays->plugIn().isEmpty()) << "the compositor added no display";
        // The compositor describes the new display to the program at once;
        // a while later it would have ended.
        QThread::msleep(2000);
        EXPECT_TRUE(alive(app)) << "the program ended when a display was plugged in";
        QFile log(app.errorFile);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_FALSE(log.readAll().contains("zwlr_output_head_v1@"))
            << "the program's own connection follows the outputs' configuration objects";
        if (duringRest) {
            app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
            EXPECT_TRUE(waitFor([&] { return !resting(app); })) << "the rest did not end";
        }
    }
}

// A rest ended by a PIN, whose prompt is open: the display plugged in is
// covered as it comes, and the prompt still takes the PIN typed after it.
TEST(DisplayChangesOnWayland, AProtectedRestCoversADisplayThatJoinsItAndKeepsItsPrompt)
{
    const std::unique_ptr<DisplaySwitch> displays = displaySwitch();
    if (!displays)
        GTEST_SKIP() << "needs a nested sway or headless KWin with kscreen-doctor (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady());
    AutomationProcess app;
    preparePIN(app, QStringLiteral("2468"));
    start(app, QStringLiteral("wayland"), true);
    ASSERT_TRUE(startRest(app, 2));
    const QString first = QGuiApplication::screens().constFirst()->name();
    const QPoint ground(100, 500);
    ASSERT_TRUE(waitFor([&] { return coveredAt(*displays, first, ground); })) << "the rest never covered " << first.toStdString();
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}}).value(QStringLiteral("state")).toString(),
              QStringLiteral("awaiting_verification"));

    ASSERT_FALSE(displays->unplug().isEmpty()) << "the compositor kept the display";
    const QString added = displays->plugIn();
    ASSERT_FALSE(added.isEmpty()) << "the compositor added no display";
    ASSERT_TRUE(alive(app)) << "the program ended when a display was plugged in";
    EXPECT_TRUE(waitFor([&] { return coveredAt(*displays, added, ground); })) << added.toStdString() << " joined the rest uncovered";
    EXPECT_TRUE(coveredAt(*displays, first, ground));
    EXPECT_TRUE(verificationPending(app)) << "the PIN prompt closed as the display came";
    for (uint32_t key : {KEY_2, KEY_4, KEY_6, KEY_8})
        input.press(key);
    EXPECT_TRUE(waitFor([&] { return !resting(app); })) << "the PIN typed after the display came ended no rest";
}

// The PIN prompt half typed on the first display while another display
// joins (on KWin: is switched off and on again): the prompt stays where the user types, with what
// was typed, and the new display's cover shows none; the rest of the PIN
// typed there ends the rest.
TEST(DisplayChangesOnWayland, APINPromptStaysOnItsDisplayWhileAnotherComesAndGoes)
{
    const std::unique_ptr<DisplaySwitch> displays = displaySwitch();
    if (!displays)
        GTEST_SKIP() << "needs a nested sway or headless KWin with kscreen-doctor (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady());
    AutomationProcess app;
    preparePIN(app, QStringLiteral("2468"));
    start(app, QStringLiteral("wayland"), true);
    ASSERT_TRUE(startRest(app, 2));
    const QString first = QGuiApplication::screens().constFirst()->name();
    const QPoint ground(100, 500);
    ASSERT_TRUE(waitFor([&] { return coveredAt(*displays, first, ground); })) << "the rest never covered " << first.toStdString();
    // The prompt opens where the pointer is: on the first display.
    input.moveTo(QGuiApplication::screens().constFirst()->geometry().center());
    settle(500);
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}}).value(QStringLiteral("state")).toString(),
              QStringLiteral("awaiting_verification"));
    settle(1000);
    for (uint32_t key : {KEY_2, KEY_4})
        input.press(key);
    settle(500);
    const QImage typed = displays->shoot(first);
    keepShot(typed, QStringLiteral("pin-prompt-typed"));
    // The prompt's boxes stand out of the cover's ground beneath its clock.
    const auto promptAt = [&](const QImage &shot) {
        if (shot.isNull())
            return false;
        const QRgb base = shot.pixel(ground);
        const QRect middle(shot.width() / 2 - 150, shot.height() * 78 / 100, 300, shot.height() * 19 / 100);
        int differing = 0;
        for (int y = middle.top(); y <= middle.bottom(); y += 4)
            for (int x = middle.left(); x <= middle.right(); x += 4)
                differing += std::abs(qGray(shot.pixel(x, y)) - qGray(base)) > 40;
        return differing > 40;
    };
    ASSERT_TRUE(promptAt(typed)) << "no prompt on " << first.toStdString();

    // KWin's second output comes back once switched off; sway plugs in one more.
    if (onKWin())
        ASSERT_FALSE(displays->unplug().isEmpty()) << "the compositor kept the display";
    const QString added = displays->plugIn();
    ASSERT_FALSE(added.isEmpty()) << "the compositor added no display";
    ASSERT_TRUE(waitFor([&] { return coveredAt(*displays, added, ground); })) << added.toStdString() << " joined the rest uncovered";
    settle(3000);
    const QImage stayed = displays->shoot(first), joined = displays->shoot(added);
    keepShot(stayed, QStringLiteral("pin-prompt-after-join"));
    keepShot(joined, QStringLiteral("pin-prompt-joined-display"));
    EXPECT_TRUE(promptAt(stayed)) << "the prompt left " << first.toStdString();
    EXPECT_FALSE(promptAt(joined)) << "the prompt moved to " << added.toStdString();
    ASSERT_TRUE(verificationPending(app));
    for (uint32_t key : {KEY_6, KEY_8})
        input.press(key);
    EXPECT_TRUE(waitFor([&] { return !resting(app); })) << "the PIN typed on both sides of the change ended no rest";
}
