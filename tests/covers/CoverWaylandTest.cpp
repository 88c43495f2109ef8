// Covers and idle time on a real Wayland compositor: run by
// tests/support/run-on-wayland.sh (headless sway with two outputs, or mutter
// or KWin); skipped on any other platform. The compositor's background is
// magenta, so a pixel of it in a screenshot is a pixel left uncovered.
#include "CoversTestSupport.h"
#include "support/KWinScreenshot.h"
#include "support/KeyWindow.h"
#include "support/MutterRemoteInput.h"
#include "support/MutterScreenshot.h"
#include "support/TestSupport.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandTrayHosts.h"
#include "support/WaylandVirtualInput.h"

#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/styles/views/NimboClockView.h"
#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaView.h"
#include "main/displays/NimboBrightnessSceneMenu.h"
#include "main/notices/CenteredReminderCard.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/notices/ReminderNoticePanel.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestorePanel.h"
#include "main/restore/RestoreSettingKeys.h"
#include "main/restore/NimboPINSetupSheet.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/WindowScreenFit.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/SubmenuPlacement.h"
#include "main/style-editor/NimboOnboarding.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/wayland/KeyboardShortcutsInhibitor.h"
#include "platform/linux/wayland/WaylandKeyboardGuard.h"
#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/ModalDialogPlacement.h"
#include "platform/linux/wayland/WaylandClient.h"
#include "platform/linux/wayland/WaylandDisplaySystem.h"
#include "platform/linux/wayland/WlrActiveWindow.h"
#include "platform/linux/wayland/WaylandIdleMonitor.h"
#include "platform/linux/wayland/WaylandWindowEffects.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

class WaylandTestPlatform : public RealDisplayTestPlatform
{
public:
    WaylandTestPlatform() : RealDisplayTestPlatform(std::make_unique<WaylandDisplaySystem>(), std::make_unique<WaylandWindowEffects>()) {}
};

bool onWayland() { return Platform::isWaylandSession(); }

// Background pixels on a grid over the whole shot.
int uncoveredPoints(const QImage &shot)
{
    int n = 0;
    for (int y = 2; y < shot.height(); y += shot.height() / 16)
        for (int x = 2; x < shot.width(); x += shot.width() / 16)
            n += isBackground(shot.pixel(x, y)) ? 1 : 0;
    // The last row and column too: an output's edge must be covered.
    n += isBackground(shot.pixel(shot.width() - 1, shot.height() - 1)) ? 1 : 0;
    return n;
}

CoverWindow *coverOn(const Nimbrella &controller, const QScreen *screen)
{
    for (CoverWindow *cover : controller.covers)
        if (cover->isVisible() && cover->windowHandle() && cover->windowHandle()->screen() == screen
            && cover->geometry() == screen->geometry())
            return cover;
    return nullptr;
}

bool everyScreenCovered(const Nimbrella &controller)
{
    const auto screens = QGuiApplication::screens();
    return std::all_of(screens.cbegin(), screens.cend(), [&](const QScreen *s) { return coverOn(controller, s) != nullptr; })
           && std::none_of(controller.covers.cbegin(), controller.covers.cend(),
                           [](const CoverWindow *c) { return c->transitionStyle.has_value(); });
}

// A rest over every display, once each is covered.
bool coverEveryDisplay(Nimbrella &controller, Platform &platform)
{
    QStringList scope;
    for (const DisplayInfo &d : platform.displays().displays())
        scope.append(d.identifier);
    controller.setDisplayNimbos(scope, true);
    return waitUntil([&] { return everyScreenCovered(controller); });
}

bool aCoverHasTheKeyboard(const Nimbrella &controller)
{
    const QWindow *focus = QGuiApplication::focusWindow();
    return std::any_of(controller.covers.cbegin(), controller.covers.cend(),
                       [&](const CoverWindow *c) { return focus && c->windowHandle() == focus; });
}

} // namespace

TEST(CoversOnWayland, OneCoverPerOutputAboveEveryWorkspaceAndAnAddedOutputIsCovered)
{
    if (!onWayland() || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs Wayland with two outputs (tests/support/run-on-wayland.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    const bool wlroots = compositor() == QLatin1String("sway");
    WaylandTestPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    const auto screens = QGuiApplication::screens();
    if (wlroots) {
        for (const QScreen *screen : screens)
            ASSERT_TRUE(waitUntil([&] { return uncoveredPoints(shootOutput(screen->name())) > 200; }))
                << "the background is not on " << screen->name().toStdString();
    }

    // The rest also names the output sway will add next: a display known by
    // its output name is covered whenever it is connected during the rest,
    // the rule that brings a monitor back after a reconnect.
    QStringList scope;
    for (const DisplayInfo &d : platform.displays().displays())
        scope.append(d.identifier);
    ASSERT_EQ(scope.size(), screens.size());
    if (wlroots)
        scope.append(QScreenDisplaySystem::nameIdentifier(QStringLiteral("HEADLESS-3")));
    controller.setDisplayNimbos(scope, true);
    ASSERT_TRUE(waitUntil([&] { return everyScreenCovered(controller); })) << controller.covers.size() << " covers";
    EXPECT_EQ(controller.covers.size(), screens.size());
    for (const QScreen *screen : screens) {
        CoverWindow *cover = coverOn(controller, screen);
        ASSERT_TRUE(cover) << screen->name().toStdString();
        EXPECT_TRUE(waitUntil([&] { return bool(cover->windowState() & Qt::WindowFullScreen); }));
        // Each output's window gets its output's size.
        EXPECT_TRUE(waitUntil([&] { return cover->windowHandle()->geometry().size() == screen->geometry().size(); }))
            << screen->name().toStdString();
    }
    if (wlroots) {
        ASSERT_TRUE(LayerShellMirror::isOffered());
        for (const QScreen *screen : screens) {
            EXPECT_TRUE(waitUntil([&] {
                const QImage shot = shootOutput(screen->name());
                return shot.size() == screen->geometry().size() * screen->devicePixelRatio() && uncoveredPoints(shot) == 0;
            })) << screen->name().toStdString();
        }
        // A workspace switch hides fullscreen windows; the overlay stays.
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("9")}));
        settle(300);
        for (const QScreen *screen : screens)
            EXPECT_EQ(uncoveredPoints(shootOutput(screen->name())), 0) << "after a workspace switch on " << screen->name().toStdString();

        // An output added during the rest is covered.
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("create_output")}));
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::screens().size() == screens.size() + 1; }));
        QScreen *added = QGuiApplication::screens().constLast();
        EXPECT_EQ(added->name(), QStringLiteral("HEADLESS-3"));
        EXPECT_TRUE(waitUntil([&] { return coverOn(controller, added) != nullptr; })) << added->name().toStdString();
        EXPECT_TRUE(waitUntil([&] {
            const QImage shot = shootOutput(added->name());
            return !shot.isNull() && uncoveredPoints(shot) == 0;
        })) << added->name().toStdString();
    }

    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    if (wlroots) {
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(screens.cbegin(), screens.cend(), [](const QScreen *s) { return uncoveredPoints(shootOutput(s->name())) > 200; });
        })) << "the background returns when the rest ends";
    }
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// The compositor reports "idle for a second" and "input again"; the clock
// moves the rest of the way.
TEST(IdleTimeOnWayland, AdvancesWithoutInputAndResetsOnAKey)
{
    if (!onWayland() || !WaylandIdleMonitor::isOffered())
        GTEST_SKIP() << "needs a Wayland compositor with an idle protocol (tests/support/run-on-wayland.sh)";
    FakeClock clock;
    WaylandIdleMonitor monitor(clock);
    ASSERT_FALSE(monitor.protocol().isEmpty());
    ASSERT_TRUE(monitor.idleSeconds().has_value());
    ASSERT_TRUE(waitUntil([&] { return *monitor.idleSeconds() > 0; }, 10000)) << "no idle event";
    clock.advance(60);
    EXPECT_GE(*monitor.idleSeconds(), 60.0);
    EXPECT_LE(*monitor.idleSeconds(), 62.0);

    // KWin offers the virtual keyboard wtype types with to no ordinary client.
    if (compositor() == QLatin1String("kwin"))
        GTEST_SKIP() << "KWin lets no test program make input";
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("x")}));
    EXPECT_TRUE(waitUntil([&] { return *monitor.idleSeconds() == 0; }, 10000)) << "input did not reset the idle time";
    // A pause afterwards counts again.
    EXPECT_TRUE(waitUntil([&] { return *monitor.idleSeconds() > 0; }, 10000));
}

// sway binds F9 to make the file NIMBRELLA_TEST_BOUND_FILE
// (tests/support/run-on-wayland.sh): held back
// while the shown window holds the inhibitor, acting again once released.
TEST(KeyboardShortcutsOnWayland, CompositorBindingsAreHeldBackWhileInhibited)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ASSERT_TRUE(KeyboardShortcutsInhibitor::isOffered());
    const QString bound = qEnvironmentVariable("NIMBRELLA_TEST_BOUND_FILE");
    ASSERT_FALSE(bound.isEmpty());
    QFile::remove(bound);
    // Where an earlier test left the focus on another output the window opens there.
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Inhibiting window"));
    window.setScreen(QGuiApplication::screens().constFirst());
    window.setGeometry(QGuiApplication::screens().constFirst()->geometry());
    window.showFullScreen();
    // sway holds its bindings back for the surface that has the keyboard, and
    // reports an inhibitor active as soon as it is made: the window is
    // exposed before sway maps it and gives it the keyboard.
    const auto hasKeyboard = [&] { return window.windowHandle()->isExposed() && swayFocusedName() == window.windowTitle(); };
    ASSERT_TRUE(waitUntil(hasKeyboard, 10000)) << "sway gave the window no keyboard";

    // The binding acts before anything is held back.
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(bound); }, 10000)) << "the binding never acted";
    QFile::remove(bound);

    KeyboardShortcutsInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.inhibit(window.windowHandle()));
    EXPECT_TRUE(inhibitor.inhibit(window.windowHandle())) << "asking twice keeps the one inhibitor";
    ASSERT_TRUE(waitUntil([&] { return inhibitor.isActive(); }, 10000)) << "the compositor did not hold its bindings back";
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    settle(300);
    EXPECT_FALSE(QFile::exists(bound)) << "the binding acted while inhibited";

    inhibitor.release();
    EXPECT_FALSE(inhibitor.isActive());
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(bound); }, 10000)) << "the binding should act after the release";
    QFile::remove(bound);

    // A window shown again has a new surface: the next request holds the
    // bindings back again instead of keeping the old, inert inhibitor.
    ASSERT_TRUE(inhibitor.inhibit(window.windowHandle()));
    ASSERT_TRUE(waitUntil([&] { return inhibitor.isActive(); }, 10000));
    window.hide();
    EXPECT_FALSE(inhibitor.isActive());
    window.showFullScreen();
    ASSERT_TRUE(waitUntil(hasKeyboard, 10000)) << "sway gave the window shown again no keyboard";
    ASSERT_TRUE(inhibitor.inhibit(window.windowHandle()));
    ASSERT_TRUE(waitUntil([&] { return inhibitor.isActive(); }, 10000)) << "not held back after showing again";
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    settle(300);
    EXPECT_FALSE(QFile::exists(bound)) << "the binding acted after the window was shown again";
}

// As on X11, the first display's cover takes the keyboard, whichever cover
// was shown last. The compositor may still hand the keyboard to another
// cover: sway gives it to the overlay surface of the last output it lays
// out, which a notice appearing there makes it do. The compositor's bindings
// stay back on every cover.
namespace {

// The real Wayland keyboard guard on the test platform.
class GuardedPlatform : public WaylandTestPlatform
{
public:
    GuardedPlatform()
    {
        auto guard = std::make_unique<WaylandKeyboardGuard>();
        waylandGuard = guard.get();
        m_keyboardGuard = std::move(guard);
    }
    WaylandKeyboardGuard *waylandGuard = nullptr;
};

} // namespace

TEST(KeyboardProtectionOnWayland, HeldByTheFirstDisplaysCoverAlone)
{
    if (!onWayland() || compositor() != QLatin1String("sway") || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs headless sway with two outputs (tests/support/run-on-wayland.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    const QString bound = qEnvironmentVariable("NIMBRELLA_TEST_BOUND_FILE");
    ASSERT_FALSE(bound.isEmpty());
    QFile::remove(bound);
    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    controller.setKeyboardProtectionEnabled(true);
    QStringList scope;
    for (const DisplayInfo &d : platform.displays().displays())
        scope.append(d.identifier);
    controller.setDisplayNimbos(scope, true);
    ASSERT_TRUE(waitUntil([&] { return everyScreenCovered(controller); }));
    const quint32 firstId = platform.displays().displays().constFirst().id;
    CoverWindow *first = controller.covers.value(firstId);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] {
        controller.refreshKeyboardProtection();
        return platform.waylandGuard->window() == first->windowHandle() && platform.waylandGuard->isActive();
    })) << "the first display's cover does not hold the bindings back";
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    settle(300);
    EXPECT_FALSE(QFile::exists(bound)) << "a binding acted during the protected rest";

    QWidget notice;
    notice.setGeometry(QRect(QGuiApplication::screens().at(1)->geometry().topLeft() + QPoint(100, 100), QSize(200, 80)));
    LayerShellMirror *noticeSurface = LayerShellMirror::attach(&notice, LayerShellMirror::Layer::top);
    ASSERT_TRUE(noticeSurface);
    noticeSurface->setKeyboard(LayerShellMirror::Keyboard::none);
    notice.show();
    ASSERT_TRUE(waitUntil([&] { return noticeSurface->isShown(); }));
    settle(300);
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    settle(300);
    EXPECT_FALSE(QFile::exists(bound)) << "a binding acted after a notice showed on the other display";
    QFile::remove(bound);
    notice.hide();

    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    EXPECT_EQ(platform.waylandGuard->window(), nullptr);
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("F9")}));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(bound); }, 10000)) << "bindings stay held back after the rest";
    QFile::remove(bound);
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// Until the compositor shows a new cover, the protection's retries (a grab,
// released again when it fails) ask it nothing: on a busy compositor the
// requests of each retry piled up unread until the connection broke.
TEST(KeyboardProtectionOnWayland, RetriesBeforeTheCoverShowsAskTheCompositorNothing)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    QWidget cover;
    cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
    LayerShellMirror *mirror = LayerShellMirror::attach(&cover, LayerShellMirror::Layer::overlay, true);
    ASSERT_TRUE(mirror);
    const LayerShellMirror::Keyboard unheld = mirror->keyboard();
    WaylandKeyboardGuard guard;
    cover.show();
    // Nothing is shown before the compositor's first answer is read.
    ASSERT_FALSE(mirror->isShown());
    EXPECT_FALSE(guard.grab(cover.windowHandle()));
    EXPECT_EQ(guard.window(), nullptr) << "bindings were asked to be held back";
    EXPECT_EQ(mirror->keyboard(), unheld) << "the keyboard was asked for";
    guard.release();

    EXPECT_TRUE(waitUntil([&] { return guard.grab(cover.windowHandle()); })) << "the keyboard was never held once shown";
    EXPECT_EQ(mirror->keyboard(), LayerShellMirror::Keyboard::exclusive);
    EXPECT_EQ(guard.window(), cover.windowHandle());
    guard.release();
}

namespace {

// sway's node of a window of this process, searched through its tree.
QJsonObject swayNodeOfThisProcess(const QJsonObject &node)
{
    if (node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid())
        return node;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            if (const QJsonObject found = swayNodeOfThisProcess(child.toObject()); !found.isEmpty())
                return found;
    return {};
}

bool swayShowsAWindowOfThisProcess()
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    return !swayNodeOfThisProcess(QJsonDocument::fromJson(tree.readAllStandardOutput()).object()).isEmpty();
}

} // namespace

// swaybar shows no menu of a tray item: a click on ours opens the status
// menu at the pointer, a pop-up above everything that sway neither tiles nor
// frames, with each submenu beside its item; a click beside closes it all,
// and the next click on the item opens it again.
TEST(StatusMenuOnWayland, OpensAtThePointerOnAClickInSwaybarAndClosesOnAClickBeside)
{
    if (!onWayland() || compositor() != QLatin1String("sway") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs headless sway and a session bus (tests/support/run-on-wayland.sh)";
    UserDefaults &defaults = UserDefaults::standard();
    defaults.removePersistentDomain(defaults.domainName());
    // Absolute positions span every output, the one an earlier check added too.
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady());
    SwayBar bar;
    ASSERT_TRUE(bar.start()) << "swaybar offers no tray";
    WaylandDisplaySystem displays;
    // As the status menu has it placed.
    SubmenuPlacement::install();
    SystemClock clock;
    NimboStatusItem::Commands commands;
    commands.popUpMenu = [&](QMenu *menu, QPoint fallback) { displays.popUpMenu(menu, fallback); };
    NimboStatusItem item(defaults, clock, commands);
    QMenu menu;
    for (const char *title : {"Start Rest", "Preferences…"})
        menu.addAction(QString::fromLatin1(title));
    QMenu *modes = menu.addMenu(QStringLiteral("Switch Mode"));
    for (const char *title : {"Daily", "Meeting", "Black Screen"})
        modes->addAction(QString::fromLatin1(title));
    // Third levels: one as it is, and the brightness scenes, whose reading
    // fills in longer lines once they are open.
    QMenu *styles = modes->addMenu(QStringLiteral("Cover Style"));
    for (const char *title : {"Default Style · Tidal Glow", "HEADLESS-1 · Tidal Glow", "Display Settings…", "Open Style Library…"})
        styles->addAction(QString::fromLatin1(title));
    auto sceneDefaults = TestSupport::freshDefaults();
    NimboBrightnessScenes scenes(*sceneDefaults);
    NimboBrightnessSceneMenu::Callbacks sceneCallbacks;
    sceneCallbacks.canAdjust = [] { return true; };
    sceneCallbacks.displays = [] {
        return QList<std::pair<QString, QString>>{{QStringLiteral("a"), QStringLiteral("Wide Office Monitor on the Left Arm")}};
    };
    sceneCallbacks.observe = [](std::function<void(const NimboBrightnessScenes::Observation &)> reply) {
        QTimer::singleShot(150, [reply] {
            reply({{QStringLiteral("a")}, {{QStringLiteral("a"), NimboBrightnessScenes::Sample{100, QStringLiteral("hardware")}}}});
        });
    };
    sceneCallbacks.perform = [](const NimboBrightnessScenes::Action &, auto) { return false; };
    NimboBrightnessSceneMenu sceneMenu(scenes, sceneCallbacks);
    sceneMenu.append(modes);
    QMenu *scenesMenu = sceneMenu.menu();
    menu.addAction(QStringLiteral("Quit"));
    item.wire(&menu);
    item.obtain();
    QPoint icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = SwayBar::trayIcon(shootOutput(QStringLiteral("HEADLESS-1")))).isNull(); }))
        << "the item never showed in the bar";

    const auto floated = [](QWidget *w) {
        const LayerShellMirror *mirror = LayerShellMirror::of(w->windowHandle());
        return w->isVisible() && mirror && mirror->isShown();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
        input.click(icon);
        ASSERT_TRUE(waitUntil([&] { return floated(&menu); })) << "the menu does not show";
        EXPECT_EQ(menu.size(), menu.sizeHint());
        EXPECT_TRUE(menu.geometry().adjusted(-2, -2, 2, 2).contains(icon))
            << "opened at " << menu.geometry().x() << "," << menu.geometry().y() << ", the pointer at " << icon.x() << "," << icon.y();
        const QRect output = WaylandClient::screenNamed(QStringLiteral("HEADLESS-1"))->geometry();
        EXPECT_TRUE(output.contains(menu.geometry())) << "the menu leaves the pointer's output";
        settle(200);
        EXPECT_FALSE(swayShowsAWindowOfThisProcess()) << "sway shows the menu as a window";

        // The pointer resting on the submenu's item opens it beside the menu.
        const QRect item = menu.actionGeometry(modes->menuAction());
        input.moveTo(menu.mapToGlobal(item.center()));
        ASSERT_TRUE(waitUntil([&] { return floated(modes); })) << "the submenu does not show";
        const QRect parent = menu.geometry();
        const QRect child = modes->geometry();
        EXPECT_FALSE(child.intersects(parent.adjusted(8, 0, -8, 0))) << "the submenu covers its parent";
        EXPECT_LE(std::abs(child.top() - (parent.top() + item.top())), 12) << "the submenu is not beside its item";
        EXPECT_TRUE(output.contains(child)) << "the submenu leaves the output";

        // The third levels beside the second: sway stacks the newest surface
        // lowest, so one over its parent shows only its first letters. The
        // brightness scenes also once their reading filled them in.
        for (QMenu *third : {styles, scenesMenu}) {
            SCOPED_TRACE(third->title().toStdString());
            input.moveTo(modes->mapToGlobal(modes->actionGeometry(third->menuAction()).center()));
            ASSERT_TRUE(waitUntil([&] { return floated(third); })) << "the third level does not show";
            if (third == scenesMenu)
                ASSERT_TRUE(waitUntil([&] { return sceneMenu.statusText() != L("正在读取亮度…"); }));
            settle(300);
            const QRect second = modes->geometry();
            const QRect frame = third->geometry();
            EXPECT_EQ(third->size(), third->sizeHint().expandedTo(third->minimumSize())) << "a line is cut";
            EXPECT_FALSE(frame.intersects(second.adjusted(8, 0, -8, 0)))
                << "the third level at x " << frame.left() << "–" << frame.right() << " covers its parent at x "
                << second.left() << "–" << second.right();
            EXPECT_TRUE(output.contains(frame)) << "the third level leaves the output";
        }

        input.click({600, 700});
        EXPECT_TRUE(waitUntil([&] { return !menu.isVisible() && !modes->isVisible(); })) << "a click beside left the menu open";
        EXPECT_TRUE(waitUntil([&] {
            const QImage shot = shootOutput(QStringLiteral("HEADLESS-1"));
            return !shot.isNull() && isBackground(shot.pixel(parent.center())) && isBackground(shot.pixel(child.center()));
        })) << "the menu is still drawn";
    }
    defaults.removePersistentDomain(defaults.domainName());
}

namespace {

// Green, so that a screenshot tells it from a cover and from the background.
bool isKeyWindowGreen(QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }

int greenPoints(const QImage &shot)
{
    int n = 0;
    for (int y = 2; y < shot.height(); y += shot.height() / 16)
        for (int x = 2; x < shot.width(); x += shot.width() / 16)
            n += isKeyWindowGreen(shot.pixel(x, y)) ? 1 : 0;
    return n;
}

// sway's focused node, or an empty one.
QJsonObject swayFocusedNode()
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    std::function<QJsonObject(const QJsonObject &)> find = [&](const QJsonObject &node) -> QJsonObject {
        if (node.value(QStringLiteral("focused")).toBool())
            return node;
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                if (const QJsonObject focused = find(child.toObject()); !focused.isEmpty())
                    return focused;
        return {};
    };
    return find(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
}

QString swayFocusedPid()
{
    const QJsonObject node = swayFocusedNode();
    return node.isEmpty() ? QString() : QString::number(node.value(QStringLiteral("pid")).toInteger());
}

} // namespace

using KeyWindows::KeyWindowProgram;
using KeyWindows::readAll;

// Another program's window, started on the first output's first workspace,
// with a keyboard that stays connected: the seat has one only while a
// virtual keyboard is, and each short-lived one may lose its first keys to a
// client still binding the keyboard.
struct OtherWindow
{
    KeyWindowProgram program;
    QString log = program.log;
    QProcess &process = program.process;
    QProcess keyboard;
    QString pid;

    bool start()
    {
        keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
        // An earlier test may have left the focus on another output or workspace.
        if (!keyboard.waitForStarted() || !run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1; workspace 1")}))
            return false;
        if (!program.start())
            return false;
        pid = QString::number(process.processId());
        return waitUntil([&] {
            const auto screens = QGuiApplication::screens();
            return std::any_of(screens.cbegin(), screens.cend(), [](const QScreen *s) { return greenPoints(shootOutput(s->name())) > 100; });
        });
    }
    QString focusCommand() const { return QStringLiteral("[pid=%1] focus").arg(pid); }
    // Focuses the window and types one letter: true when it arrived.
    bool typeInto(const QString &letter)
    {
        const QByteArray before = readAll(log);
        return run(QStringLiteral("swaymsg"), {focusCommand()}) && run(QStringLiteral("wtype"), {letter})
               && waitUntil([&] { return readAll(log) == before + letter.toUtf8(); }, 10000);
    }
    ~OtherWindow()
    {
        keyboard.kill();
        keyboard.waitForFinished();
    }
};

// Another program's window on the covered workspace: focusing it, or
// switching workspace, uncovers nothing, and keys typed then reach only the
// cover. Once the rest ends the same keys reach the window.
TEST(CoversHoldOnWayland, InputAndViewThroughFocusChangesAndWorkspaceSwitches)
{
    if (!onWayland() || compositor() != QLatin1String("sway") || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs headless sway with two outputs (tests/support/run-on-wayland.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    OtherWindow other;
    ASSERT_TRUE(other.start()) << "the other window never showed";
    const QString &log = other.log;
    const QString &otherPid = other.pid;
    const QString focusOther = other.focusCommand();
    ASSERT_TRUE(other.typeInto(QStringLiteral("a"))) << "keys never reach the other window: the check would prove nothing";

    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    controller.setKeyboardProtectionEnabled(true);
    QStringList scope;
    for (const DisplayInfo &d : platform.displays().displays())
        scope.append(d.identifier);
    controller.setDisplayNimbos(scope, true);
    ASSERT_TRUE(waitUntil([&] { return everyScreenCovered(controller); }));
    ASSERT_TRUE(waitUntil([&] {
        controller.refreshKeyboardProtection();
        return platform.keyboardGuard()->isHeld();
    })) << "the cover never took the keyboard";
    const auto covered = [&] {
        return std::all_of(QGuiApplication::screens().cbegin(), QGuiApplication::screens().cend(), [](const QScreen *s) {
            const QImage shot = shootOutput(s->name());
            return !shot.isNull() && uncoveredPoints(shot) == 0 && greenPoints(shot) == 0;
        });
    };
    ASSERT_TRUE(waitUntil(covered)) << "not covered at the start";

    const QList<QStringList> userActions = {
        {focusOther},
        {QStringLiteral("workspace"), QStringLiteral("9")},
        {QStringLiteral("workspace"), QStringLiteral("1")},
        {focusOther},
        {QStringLiteral("fullscreen"), QStringLiteral("enable")},
    };
    for (const QStringList &action : userActions) {
        SCOPED_TRACE(action.join(QLatin1Char(' ')).toStdString());
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), action));
        settle(200);
        EXPECT_TRUE(waitUntil(covered, 3000)) << "uncovered";
        ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("b")}));
        settle(200);
        EXPECT_EQ(readAll(log), QByteArray("a")) << "a key reached the other window";
    }
    EXPECT_NE(swayFocusedPid(), otherPid) << "sway says the other window has the keyboard";

    controller.clearNimbos();
    ASSERT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("fullscreen"), QStringLiteral("disable")}));
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {focusOther}));
    EXPECT_TRUE(waitUntil([&] { return swayFocusedPid() == otherPid; }, 5000)) << "focused: " << swayFocusedPid().toStdString();
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("c")}));
    EXPECT_TRUE(waitUntil([&] { return readAll(log) == "ac"; }, 10000))
        << "after the rest keys go where the user points them; typed: " << readAll(log).toStdString();
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

namespace {

const char *const kTrayHostLog = "NIMBRELLA_TEST_TRAY_HOST_LOG";

// A StatusNotifierWatcher with a host, as a bar with a tray offers it: each
// item that registers is read back at once, and what its largest pixmap
// shows is written to the log ("<width>x<height> <distinct colours>").
class FakeTrayHost : public QDBusVirtualObject
{
public:
    explicit FakeTrayHost(QString log) : m_log(std::move(log)) {}

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/></interface>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        if (member == QLatin1String("Get") || member == QLatin1String("GetAll")) {
            const QVariant value = message.arguments().value(1).toString() == QLatin1String("ProtocolVersion") ? QVariant(0) : QVariant(true);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member != QLatin1String("RegisterStatusNotifierItem"))
            return false;
        connection.send(message.createReply());
        QString service = message.arguments().value(0).toString();
        QString path = QStringLiteral("/StatusNotifierItem");
        if (service.startsWith(QLatin1Char('/'))) {
            path = service;
            service = message.service();
        }
        const QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                                QStringLiteral("Get"))
                                 << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
        const QDBusMessage reply = connection.call(get, QDBus::Block, 10000);
        QString verdict = QStringLiteral("no pixmap");
        if (reply.type() == QDBusMessage::ReplyMessage) {
            const QDBusArgument images = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
            int bestWidth = 0;
            int bestHeight = 0;
            QSet<QRgb> colours;
            images.beginArray();
            while (!images.atEnd()) {
                int width = 0;
                int height = 0;
                QByteArray argb;
                images.beginStructure();
                images >> width >> height >> argb;
                images.endStructure();
                if (width <= bestWidth || argb.size() < width * height * 4)
                    continue;
                bestWidth = width;
                bestHeight = height;
                colours.clear();
                // Network byte order: alpha, red, green, blue.
                for (int i = 0; i < width * height; ++i) {
                    const auto *p = reinterpret_cast<const uchar *>(argb.constData()) + i * 4;
                    if (p[0] > 200)
                        colours.insert(qRgb(p[1], p[2], p[3]));
                }
            }
            images.endArray();
            verdict = QStringLiteral("%1x%2 %3").arg(bestWidth).arg(bestHeight).arg(colours.size());
        }
        QSaveFile file(m_log);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(verdict.toUtf8());
            file.commit();
        }
        return true;
    }

private:
    QString m_log;
};

} // namespace

// Run as a second process by the test below, never on its own.
TEST(FakeTrayHost, ServesUntilKilled)
{
    const QString log = qEnvironmentVariable(kTrayHostLog);
    if (log.isEmpty())
        GTEST_SKIP() << "the other program of StatusItemOnWayland.ReachesALateTrayHostWithAnIconOfMoreThanOneColour";
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeTrayHost host(log);
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &host));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QCoreApplication::exec();
}

// The bar cannot be seen from a Wayland program: the icon must read on a
// dark bar and a light one alike, never a single colour. The tray host
// starts after the item (a bar started later, or restarted) and still gets it.
TEST(StatusItemOnWayland, ReachesALateTrayHostWithAnIconOfMoreThanOneColour)
{
    if (!onWayland() || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs Wayland and a session bus (tests/support/run-on-wayland.sh)";
    UserDefaults &defaults = UserDefaults::standard();
    defaults.removePersistentDomain(defaults.domainName());
    SystemClock clock;
    NimboStatusItem item(defaults, clock, {});
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        << "a tray host runs before the check started one";
    item.obtain();

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tray"));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kTrayHostLog), log);
    host.setProcessEnvironment(env);
    host.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FakeTrayHost.ServesUntilKilled")});
    ASSERT_TRUE(host.waitForStarted());
    const auto stopHost = qScopeGuard([&] {
        host.kill();
        host.waitForFinished();
    });
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains(' '); }, 10000)) << "the item never registered with the late host";
    const QStringList verdict = QString::fromUtf8(readAll(log)).split(QLatin1Char(' '));
    ASSERT_EQ(verdict.size(), 2) << verdict.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(verdict[0], QStringLiteral("0x0"));
    EXPECT_GE(verdict[1].toInt(), 2) << "the icon is a single colour (" << verdict.join(QLatin1Char(' ')).toStdString() << ")";
    EXPECT_TRUE(item.drawsForDarkPanel());
    defaults.removePersistentDomain(defaults.domainName());
}

namespace {

// sway's tiled rectangle of a window of the process `pid`, or null.
QRect swayRectOf(const QString &pid)
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    std::function<QRect(const QJsonObject &)> find = [&](const QJsonObject &node) -> QRect {
        if (QString::number(node.value(QStringLiteral("pid")).toInteger()) == pid) {
            const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
            return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(), r.value(QStringLiteral("width")).toInt(),
                         r.value(QStringLiteral("height")).toInt());
        }
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                if (const QRect found = find(child.toObject()); !found.isNull())
                    return found;
        return {};
    };
    return find(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
}

} // namespace

namespace {

QRect jsonRect(const QJsonObject &r)
{
    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(), r.value(QStringLiteral("width")).toInt(),
                 r.value(QStringLiteral("height")).toInt());
}

} // namespace

namespace {

// sway's node of this process's window, once it has one.
QJsonObject swayWindowNode()
{
    QJsonObject node;
    waitUntil([&] {
        QProcess tree;
        tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
        tree.waitForFinished(10000);
        node = swayNodeOfThisProcess(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
        return !node.isEmpty();
    });
    return node;
}

// The window as sway frames it: title bar, borders and content.
QRect swayFrame(const QJsonObject &node)
{
    return jsonRect(node.value(QStringLiteral("rect")).toObject()).united(jsonRect(node.value(QStringLiteral("deco_rect")).toObject()));
}

// Shows a due "Water" reminder in the floating panel; the panel once it shows.
ReminderNoticePanel *showFloatingReminder(NimboReminderPresenter &presenter)
{
    HealthReminder water = HealthReminder::newCustomReminder(0);
    water.title = QStringLiteral("Water");
    water.enabled = true;
    presenter.showReminders({water}, std::nullopt, std::nullopt, false, 9, true, [](const QUuid &, const NimboReminderResponse &) { return true; });
    ReminderNoticePanel *panel = nullptr;
    const bool shown = waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<ReminderNoticePanel *>(w); p && p->isVisible())
                panel = p;
        return panel && LayerShellMirror::of(panel->windowHandle()) && LayerShellMirror::of(panel->windowHandle())->isShown();
    });
    return shown ? panel : nullptr;
}

bool swayFloats(const QJsonObject &node) { return node.value(QStringLiteral("type")).toString() == QLatin1String("floating_con"); }

std::string describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The settings window on the compositor's own displays, with fresh settings.
struct WaylandSettingsWindow
{
    SystemClock clock;
    WaylandDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    NimbrellaSettings settings{clock, displays, *defaults};
};

// Scales HEADLESS-1 and waits until Qt sees it so; back to 1 at the end.
struct ScaledOutput
{
    QScreen *output = WaylandClient::screenNamed(QStringLiteral("HEADLESS-1"));
    bool scale(int factor)
    {
        const QSize expected = QSize(1920, 1080) / factor;
        return output
               && configureSwayOutput(QStringLiteral("HEADLESS-1"), QStringLiteral("scale %1").arg(factor),
                                      [&](const QJsonObject &o) { return o[QLatin1String("scale")].toDouble() == factor; })
               && run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")})
               && waitUntil([&] { return output->geometry().size() == expected; });
    }
    ~ScaledOutput() { scale(1); }
};

} // namespace

// The settings window floats at its own size on every output scale: at
// scale 2 a 1080-pixel output leaves 960 × 540, and the window, title bar
// included, lies within it at its full width, its pages scrolling. A scale
// change while it is open takes it along, on the output.
TEST(SettingsOnWayland, FloatsWithinTheOutputOnEveryScaleAndFollowsAScaleChange)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ScaledOutput headless;
    ASSERT_TRUE(headless.scale(1));

    WindowScreenFit::install();
    WaylandSettingsWindow shown;
    NimbrellaSettings &settings = shown.settings;
    QMainWindow *window = settings.window();
    const QSize natural = window->size();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); })) << "the settings window never showed";
    QJsonObject node = swayWindowNode();
    ASSERT_FALSE(node.isEmpty()) << "sway shows no settings window";
    EXPECT_TRUE(swayFloats(node)) << "tiled at scale 1";
    EXPECT_EQ(jsonRect(node.value(QStringLiteral("window_rect")).toObject()).size(), natural);

    // Scale 2 while it is open: it shrinks and stays on the output.
    ASSERT_TRUE(headless.scale(2)) << "the output is not scaled";
    QJsonObject scaled;
    EXPECT_TRUE(waitUntil([&] {
        scaled = swayWindowNode();
        return swayFloats(scaled) && headless.output->geometry().contains(swayFrame(scaled));
    })) << "after the scale change the frame " << describe(swayFrame(scaled)) << " leaves the output";
    window->hide();
    ASSERT_TRUE(waitUntil([] { return !swayShowsAWindowOfThisProcess(); }));

    // Opened at scale 2.
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); })) << "the settings window never showed again";
    node = swayWindowNode();
    ASSERT_FALSE(node.isEmpty()) << "sway shows no settings window";
    EXPECT_TRUE(swayFloats(node)) << "tiled at scale 2";
    const QRect frame = swayFrame(node);
    EXPECT_TRUE(headless.output->geometry().contains(frame)) << "the frame " << describe(frame) << " leaves the output";
    const QRect content = jsonRect(node.value(QStringLiteral("window_rect")).toObject());
    EXPECT_EQ(content.width(), natural.width()) << "cut at the side";
    EXPECT_TRUE(waitUntil([&] { return window->width() <= content.width() && window->height() <= content.height(); }))
        << window->width() << "x" << window->height() << " drawn in " << content.width() << "x" << content.height();

    auto *pageScroll = window->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
    ASSERT_TRUE(pageScroll);
    const auto *general = qobject_cast<QScrollArea *>(settings.generalPage);
    ASSERT_TRUE(general);
    EXPECT_GT(general->verticalScrollBar()->maximum() + pageScroll->verticalScrollBar()->maximum(), 0) << "the page does not scroll";
    window->hide();
}

// Quick Setup floats at the size it chose for the output, never stretched
// over a whole output, at scale 1 and 2.
TEST(QuickSetupOnWayland, FloatsAtItsOwnSizeOnEveryScale)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ScaledOutput headless;
    WindowScreenFit::install();
    SystemClock clock;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    for (const auto &[factor, size] : {std::pair{1, QSize(760, 500)}, std::pair{2, QSize(760, 472)}}) {
        SCOPED_TRACE(factor);
        ASSERT_TRUE(headless.scale(factor));
        // Opened on the output it measures.
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
        NimboOnboarding setup(clock, *defaults, NimboOnboardingOptions(),
                              {{QStringLiteral("A"), QStringLiteral("Left")}, {QStringLiteral("B"), QStringLiteral("Right")}}, {}, nullptr,
                              nullptr, nullptr, nullptr);
        setup.show();
        ASSERT_TRUE(waitUntil([&] { return setup.window()->windowHandle() && setup.window()->windowHandle()->isExposed(); }));
        const QJsonObject node = swayWindowNode();
        ASSERT_FALSE(node.isEmpty()) << "sway shows no quick setup";
        EXPECT_TRUE(swayFloats(node)) << "tiled";
        EXPECT_EQ(jsonRect(node.value(QStringLiteral("window_rect")).toObject()).size(), size);
        EXPECT_TRUE(headless.output->geometry().contains(swayFrame(node))) << describe(swayFrame(node));
        setup.window()->close();
        ASSERT_TRUE(waitUntil([] { return !swayShowsAWindowOfThisProcess(); }));
    }
}

// A due reminder floats in the corner above the user's window: sway tiles
// nothing new, the window keeps its size and the keyboard.
TEST(NoticesOnWayland, AFloatingReminderLeavesTheTiledLayoutAndTheKeyboardAlone)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    OtherWindow other;
    ASSERT_TRUE(other.start()) << "the other window never showed";
    ASSERT_TRUE(other.typeInto(QStringLiteral("a")));
    // Where sway has settled the user's window: on a loaded machine its
    // frame can still change just after it first takes keys.
    QRect tiled;
    QElapsedTimer unchanged;
    unchanged.start();
    ASSERT_TRUE(waitUntil([&] {
        const QRect now = swayRectOf(other.pid);
        if (now != tiled) {
            tiled = now;
            unchanged.restart();
        }
        return !tiled.isNull() && unchanged.elapsed() >= 1000;
    })) << "sway never settled the user's window";

    WaylandTestPlatform platform;
    NimboReminderPresenter presenter(platform.clock(), platform.displays(), nullptr, nullptr, platform.windowEffects());
    ReminderNoticePanel *panel = showFloatingReminder(presenter);
    ASSERT_TRUE(panel) << "the reminder never showed";
    settle(300);
    EXPECT_EQ(swayRectOf(QString::number(QCoreApplication::applicationPid())), QRect()) << "sway holds a window of the reminder";
    EXPECT_EQ(swayRectOf(other.pid), tiled) << "the user's window was resized";
    // On screen, over the user's window.
    QScreen *screen = QGuiApplication::screenAt(panel->geometry().center());
    ASSERT_TRUE(screen);
    const QImage shot = shootOutput(screen->name());
    const QPoint inside = panel->geometry().center() - screen->geometry().topLeft();
    EXPECT_FALSE(isKeyWindowGreen(shot.pixel(inside * screen->devicePixelRatio()))) << "the reminder does not show";
    EXPECT_TRUE(other.typeInto(QStringLiteral("b"))) << "the reminder took the keyboard";
}

// The floating reminder in the top right corner keeps clear of swaybar: the
// bar's rows above it still show the bar, and the reminder shows beneath.
TEST(NoticesOnWayland, AFloatingReminderKeepsClearOfTheBar)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}));
    SwayBar bar;
    ASSERT_TRUE(bar.start()) << "swaybar did not start";
    int barHeight = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = shootOutput(QStringLiteral("HEADLESS-1"));
        for (barHeight = 0; !shot.isNull() && barHeight < shot.height() / 4 && !isBackground(shot.pixel(shot.width() / 2, barHeight));)
            ++barHeight;
        return barHeight > 4 && barHeight < shot.height() / 4;
    })) << "the bar never showed";

    WaylandTestPlatform platform;
    NimboReminderPresenter presenter(platform.clock(), platform.displays(), nullptr, nullptr, platform.windowEffects());
    ReminderNoticePanel *panel = showFloatingReminder(presenter);
    ASSERT_TRUE(panel) << "the reminder never showed";
    QScreen *screen = QGuiApplication::screenAt(panel->geometry().center());
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->name(), QStringLiteral("HEADLESS-1"));
    const QRect notice = panel->geometry().translated(-screen->geometry().topLeft());
    ASSERT_LT(notice.top(), barHeight) << "the reminder is placed below the bar anyway: nothing to check";
    settle(300);
    const QImage shot = shootOutput(screen->name());
    ASSERT_FALSE(shot.isNull());
    const QRgb barColour = shot.pixel(shot.width() / 2, barHeight - 1);
    for (const int x : {notice.left() + 4, notice.center().x(), notice.right() - 4})
        EXPECT_EQ(shot.pixel(x, barHeight - 1), barColour) << "the reminder covers the bar at x " << x;
    EXPECT_FALSE(isBackground(shot.pixel(notice.center().x(), barHeight + notice.top() + notice.height() / 2)))
        << "the reminder does not show beneath the bar";
}

// mutter centres the Set PIN sheet over the settings window it belongs to;
// it placed it as any other window, first fit, beneath the settings window.
// Its choice is read from its placement log (run-on-wayland.sh keeps it).
TEST(ModalDialogsOnWayland, TheSetPINSheetIsCentredOverTheSettingsWindowOnMutter)
{
    if (!onWayland() || compositor() != QLatin1String("mutter"))
        GTEST_SKIP() << "needs headless mutter (tests/support/run-on-wayland.sh --mutter)";
    QFile log(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "mutter's log cannot be read";
    const auto placements = [&log] {
        log.seek(0);
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(QStringLiteral("PLACEMENT: "));
    };

    ModalDialogPlacement::install();
    WaylandSettingsWindow shown;
    QMainWindow *window = shown.settings.window();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); })) << "the settings window never showed";
    settle(300);
    const qsizetype before = placements().size();

    auto *sheet = new NimboPINSetupSheet(6, false, [](const QString &, int) { return false; });
    ASSERT_TRUE(SettingsSheet::begin(window, sheet, [](int) {}));
    ASSERT_TRUE(waitUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); })) << "the sheet never showed";
    QStringList placed;
    EXPECT_TRUE(waitUntil([&] {
        placed = placements().mid(before).filter(QStringLiteral("Placing window"));
        return !placed.isEmpty() && placements().mid(before).join(QLatin1Char('\n')).contains(QStringLiteral("over transient parent"));
    })) << "mutter said: " << placements().mid(before).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(placed.size(), 1) << "more than the sheet was placed";
    SettingsSheet::end(sheet, 0);
    window->hide();
}

// The settings window shown again with its modal sheet open (after a
// preview hid it): the sheet comes back over it with the keyboard. sway
// mapped the window over its sheet, which the window's own raise() did not
// change, and the blocked window took no click or key.
TEST(ModalDialogsOnWayland, ASheetComesBackOverItsWindowShownAgainOnSway)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    const auto focusedTitle = [] { return swayFocusedNode().value(QStringLiteral("name")).toString(); };
    // The program's windows carry its desktop entry's name, by which sway's
    // toplevel list names them.
    const QString entry = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("local.prototype.nimbrella"));
    const auto restoreEntry = qScopeGuard([&] { QGuiApplication::setDesktopFileName(entry); });
    WaylandSettingsWindow shown;
    QMainWindow *window = shown.settings.window();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); })) << "the settings window never showed";
    auto *sheet = new NimboPINSetupSheet(6, false, [](const QString &, int) { return false; });
    sheet->setWindowTitle(QStringLiteral("Set PIN sheet"));
    ASSERT_TRUE(SettingsSheet::begin(window, sheet, [](int) {}));
    ASSERT_TRUE(waitUntil([&] { return focusedTitle() == sheet->windowTitle(); })) << "the sheet never had the keyboard";

    window->hide();
    ASSERT_TRUE(waitUntil([&] { return focusedTitle() == sheet->windowTitle() && !window->windowHandle()->isExposed(); }));
    window->show();
    SettingsSheet::raiseWithSheets(window);
    // Given time to map the window, and to give the sheet the keyboard.
    QString focused;
    EXPECT_TRUE(waitUntil([&] {
        focused = focusedTitle();
        return focused == sheet->windowTitle();
    }, 3000)) << "sway gives the keyboard to \"" << focused.toStdString() << "\"";
    settle(500);
    EXPECT_EQ(focusedTitle(), sheet->windowTitle()) << "the settings window took the keyboard back";
    SettingsSheet::end(sheet, 0);
    window->hide();
}

// A key held on one of our layer surfaces (the PIN entry on a cover, a
// field of a floating panel) repeats as it does in any other window.
TEST(KeyRepeatOnWayland, AHeldKeyRepeatsOnALayerSurface)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    // sway has no keyboard of its own here: the test's stays connected.
    WaylandVirtualInput input(QSize(3200, 1080));
    ASSERT_TRUE(input.isReady());
    QLineEdit field;
    field.setGeometry(200, 200, 320, 40);
    LayerShellMirror *mirror = LayerShellMirror::attach(&field, LayerShellMirror::Layer::overlay);
    ASSERT_TRUE(mirror);
    mirror->setKeyboard(LayerShellMirror::Keyboard::exclusive);
    field.show();
    ASSERT_TRUE(waitUntil([&] { return mirror->isShown(); })) << "the field never showed";
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == field.windowHandle(); })) << "the field never got the keyboard";

    // Held for well past sway's repeat delay (600 ms); the event loop runs meanwhile.
    QProcess hold;
    hold.start(QStringLiteral("wtype"), {QStringLiteral("-P"), QStringLiteral("7"), QStringLiteral("-s"), QStringLiteral("1500"),
                                         QStringLiteral("-p"), QStringLiteral("7")});
    ASSERT_TRUE(hold.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return hold.state() == QProcess::NotRunning; }, 20000));
    settle(200);
    const QString typed = field.text();
    EXPECT_GE(typed.size(), 3) << "typed \"" << typed.toStdString() << "\"";
    EXPECT_EQ(typed, QString(typed.size(), QLatin1Char('7')));
    // Nothing goes on repeating after the release.
    settle(300);
    EXPECT_EQ(field.text(), typed);
}

// A reminder due now as a screen overlay, its card once the compositor
// shows it (null if never); `answer` receives the user's answer.
CenteredReminderCard *showScreenOverlayReminder(NimboReminderPresenter &presenter, std::optional<NimboReminderResponse> &answer)
{
    HealthReminder water = HealthReminder::newCustomReminder(0);
    water.title = QStringLiteral("Water");
    water.enabled = true;
    presenter.showReminders({water}, std::nullopt, NimboReminderBackdrop(), false, 9, true,
                            [&answer](const QUuid &, const NimboReminderResponse &response) {
                                answer = response;
                                return true;
                            });
    CenteredReminderCard *card = nullptr;
    const bool shown = waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<ReminderNoticePanel *>(w); p && p->isVisible())
                if (auto *c = p->findChild<CenteredReminderCard *>())
                    card = c;
        return card && LayerShellMirror::of(card->window()->windowHandle())
               && LayerShellMirror::of(card->window()->windowHandle())->isShown();
    });
    return shown ? card : nullptr;
}

// A reminder due now as a screen overlay, through the real platform.
struct ScreenOverlayReminder
{
    WaylandTestPlatform platform;
    NimboReminderPresenter presenter{platform.clock(), platform.displays(), nullptr, nullptr, platform.windowEffects()};
    std::optional<NimboReminderResponse> answer;
    CenteredReminderCard *card = showScreenOverlayReminder(presenter, answer);

    bool hasKeyboard() const { return card && QGuiApplication::focusWindow() == card->window()->windowHandle(); }
};

// The screen-overlay reminder: its card lies above the dimmed backdrop (sway
// stacks the newest surface of a layer lowest), shows undimmed, and a click
// on "Got It" answers it and takes the backdrop away.
TEST(NoticesOnWayland, TheScreenOverlayCardLiesAboveItsBackdropAndAnswersAClick)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    // Absolute positions span every output, the one an earlier check added too.
    QRect layout;
    for (const QScreen *screen : QGuiApplication::screens())
        layout |= screen->geometry();
    WaylandVirtualInput input(layout.size());
    ASSERT_TRUE(input.isReady());
    input.moveTo({1900, 1000});
    WaylandTestPlatform platform;
    NimboReminderPresenter presenter(platform.clock(), platform.displays(), nullptr, nullptr, platform.windowEffects());
    std::optional<NimboReminderResponse> answer;
    CenteredReminderCard *card = showScreenOverlayReminder(presenter, answer);
    ASSERT_TRUE(card) << "the card never showed";
    settle(500);
    QScreen *screen = QGuiApplication::screenAt(card->window()->geometry().center());
    ASSERT_TRUE(screen);
    const QPoint confirm = card->confirmButton()->mapToGlobal(card->confirmButton()->rect().center());
    // The card's light ground beside its badge, as bright as the card draws it.
    const QWidget *surface = card->surface();
    const QPoint ground = surface->mapToGlobal(QPoint(40, 20));
    const QImage shot = shootOutput(screen->name());
    ASSERT_FALSE(shot.isNull());
    const QColor drawn = card->grab().toImage().pixelColor(card->mapFromGlobal(ground));
    EXPECT_NEAR(qGray(shot.pixel(ground - screen->geometry().topLeft())), qGray(drawn.rgb()), 12)
        << "the card is dimmed: the backdrop lies above it";

    input.click(confirm);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << "a click on \"Got It\" does not reach the card";
    EXPECT_EQ(answer->kind, NimboReminderResponse::Kind::confirm);
}

// The screen-overlay reminder takes the keyboard as it shows; once the user
// chooses another window (here through sway itself), keys typed go there
// again, while the card still shows and still answers a click.
TEST(NoticesOnWayland, TheScreenOverlayCardGivesTheKeyboardToTheWindowTheUserChooses)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    OtherWindow other;
    ASSERT_TRUE(other.start()) << "the other window never showed";
    ASSERT_TRUE(other.typeInto(QStringLiteral("a"))) << "keys never reach the other window: the check would prove nothing";
    WaylandVirtualInput pointer(outputLayoutSize(), WaylandVirtualInput::Devices::pointerOnly);
    ASSERT_TRUE(pointer.isReady());
    pointer.moveTo({1900, 1000});

    ScreenOverlayReminder reminder;
    CenteredReminderCard *card = reminder.card;
    ASSERT_TRUE(card) << "the card never showed";
    EXPECT_TRUE(waitUntil([&] { return reminder.hasKeyboard(); })) << "the card did not take the keyboard as it showed";
    ASSERT_TRUE(run(QStringLiteral("wtype"), {QStringLiteral("x")}));
    settle(300);
    EXPECT_EQ(readAll(other.log), QByteArray("a")) << "a key typed as the card showed reached the window beneath";

    // The program runs in this test's process: it hears of the choice once
    // swaymsg has returned, as a person's hand is slower than it.
    const auto chooseOther = [&] {
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {other.focusCommand()}));
        settle(300);
    };
    chooseOther();
    EXPECT_TRUE(other.typeInto(QStringLiteral("b"))) << "the card kept the keyboard from the window the user chose";
    EXPECT_TRUE(other.typeInto(QStringLiteral("c")));
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(reminder.hasKeyboard());

    // A click on the card gives it the keyboard again; the other window, chosen again, takes it back.
    pointer.click(card->surface()->mapToGlobal(QPoint(40, 20)));
    EXPECT_TRUE(waitUntil([&] { return reminder.hasKeyboard(); }))
        << "a click on the card did not give it the keyboard";
    chooseOther();
    EXPECT_TRUE(other.typeInto(QStringLiteral("d"))) << "the card kept the keyboard after the click";

    // It still answers.
    pointer.click(card->confirmButton()->mapToGlobal(card->confirmButton()->rect().center()));
    EXPECT_TRUE(waitUntil([&] { return reminder.answer.has_value(); })) << "a click on \"Got It\" does not reach the card";
}

// The user's window lies beneath the dimmed backdrop on the reminder's
// output: a click on it there gives it the keys back; once "Got It" has
// answered the card, keys go to it again without a click.
TEST(NoticesOnWayland, AClickOnTheWindowBeneathAndGotItGiveItTheKeysBack)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    // Told of the other window's activation as sway makes it.
    const std::unique_ptr<WlrActiveWindow> active = WlrActiveWindow::offered();
    ASSERT_TRUE(active);
    OtherWindow other;
    ASSERT_TRUE(other.start()) << "the other window never showed";
    ASSERT_TRUE(other.typeInto(QStringLiteral("a"))) << "keys never reach the other window: the check would prove nothing";
    // Typed where the keyboard is, without choosing a window first.
    const auto reaches = [&](const QString &letter) {
        const QByteArray before = readAll(other.log);
        return run(QStringLiteral("wtype"), {letter}) && waitUntil([&] { return readAll(other.log) == before + letter.toUtf8(); }, 3000);
    };
    WaylandVirtualInput pointer(outputLayoutSize(), WaylandVirtualInput::Devices::pointerOnly);
    ASSERT_TRUE(pointer.isReady());
    pointer.moveTo({1900, 1000});
    ASSERT_TRUE(waitUntil([&] { active->refresh(); return active->current().has_value(); })) << "no window is active";

    WaylandTestPlatform platform;
    NimboReminderPresenter presenter(platform.clock(), platform.displays(), nullptr, nullptr, platform.windowEffects());
    presenter.setActiveWindow(active.get());
    std::optional<NimboReminderResponse> answer;
    CenteredReminderCard *card = showScreenOverlayReminder(presenter, answer);
    ASSERT_TRUE(card) << "the card never showed";
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == card->window()->windowHandle(); }))
        << "the card did not take the keyboard as it showed";
    const QRect output = QGuiApplication::screenAt(card->window()->geometry().center())->geometry();

    pointer.click(output.topLeft() + QPoint(150, 150));
    settle(300);
    EXPECT_TRUE(reaches(QStringLiteral("b"))) << "a click on the window beneath the backdrop did not give it the keys";

    pointer.click(card->surface()->mapToGlobal(QPoint(40, 20)));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == card->window()->windowHandle(); }))
        << "a click on the card did not give it the keyboard";
    pointer.click(card->confirmButton()->mapToGlobal(card->confirmButton()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << "a click on \"Got It\" does not reach the card";
    // As the controller does with an answered reminder.
    presenter.hideReminders();
    settle(300);
    EXPECT_TRUE(reaches(QStringLiteral("c"))) << "after \"Got It\" the keys reached no window";
}

// KWin gives a surface that takes keys on demand the keyboard only on a
// click: the screen-overlay card, made key as it shows, asks for it; Alt+Tab
// gives the keys back to the window the user was typing in.
TEST(NoticesOnKWin, TheScreenOverlayCardTakesTheKeyboardAsItShowsAndAltTabGivesItBack)
{
    if (!onWayland() || compositor() != QLatin1String("kwin"))
        GTEST_SKIP() << "needs headless KWin (tests/support/run-on-wayland.sh --kwin)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady());
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(400, 60);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }, 10000));
    input.press(KEY_A);
    ASSERT_TRUE(waitUntil([&] { return other.text() == QLatin1String("a"); })) << "keys never reach the other window";

    ScreenOverlayReminder reminder;
    CenteredReminderCard *card = reminder.card;
    ASSERT_TRUE(card) << "the card never showed";
    EXPECT_TRUE(waitUntil([&] { return reminder.hasKeyboard(); })) << "the card did not take the keyboard as it showed";
    input.press(KEY_X);
    settle(300);
    EXPECT_EQ(other.text(), QStringLiteral("a")) << "a key typed as the card showed reached the window beneath";

    input.chord({KEY_LEFTALT, KEY_TAB});
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); })) << "Alt+Tab left the keyboard with the card";
    input.press(KEY_B);
    EXPECT_TRUE(waitUntil([&] { return other.text() == QLatin1String("ab"); })) << "typed: " << other.text().toStdString();
    EXPECT_TRUE(card->isVisible());
}

namespace {
// Where mutter put each window named in `lines` of its geometry log
// (run-on-wayland.sh keeps it), by its name there (W0, W1…): the last
// rectangle its constraints gave.
QHash<QString, QRect> settledFrames(const QStringList &lines)
{
    static const QRegularExpression constraining(QStringLiteral("GEOMETRY: Constraining (W\\d+) in move"));
    static const QRegularExpression settled(
        QStringLiteral("GEOMETRY: info->current is (-?\\d+),(-?\\d+) \\+(\\d+),(\\d+) after constrain_partially_onscreen"));
    QHash<QString, QRect> frames;
    QString window;
    for (const QString &line : lines) {
        if (const auto m = constraining.match(line); m.hasMatch())
            window = m.captured(1);
        else if (const auto s = settled.match(line); s.hasMatch() && !window.isEmpty())
            frames.insert(window, QRect(s.captured(1).toInt(), s.captured(2).toInt(), s.captured(3).toInt(), s.captured(4).toInt()));
    }
    return frames;
}
} // namespace

// mutter places every window itself: it put the screen-overlay card in the
// first free place, the top-left corner of the dimmed display. As its
// backdrop's modal dialog, as large as the backdrop, the card's window goes
// exactly over the backdrop, and the card lies in its middle.
TEST(NoticesOnWayland, TheScreenOverlayCardIsCentredOverItsBackdropOnMutter)
{
    if (!onWayland() || compositor() != QLatin1String("mutter"))
        GTEST_SKIP() << "needs headless mutter (tests/support/run-on-wayland.sh --mutter)";
    QFile log(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "mutter's log cannot be read";
    const auto lines = [&log] {
        log.seek(0);
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    };
    ModalDialogPlacement::install();
    const qsizetype before = lines().size();
    WaylandTestPlatform platform;
    NimboReminderPresenter presenter(platform.clock(), platform.displays(), nullptr, nullptr, platform.windowEffects());
    HealthReminder water = HealthReminder::newCustomReminder(0);
    water.title = QStringLiteral("Water");
    water.enabled = true;
    presenter.showReminders({water}, std::nullopt, NimboReminderBackdrop(), false, 9, true,
                            [](const QUuid &, const NimboReminderResponse &) { return true; });
    CenteredReminderCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<ReminderNoticePanel *>(w); p && p->isVisible())
                if (auto *c = p->findChild<CenteredReminderCard *>())
                    card = c;
        return card && card->window()->windowHandle() && card->window()->windowHandle()->isExposed();
    })) << "the card never showed";
    ASSERT_TRUE(presenter.displayID());
    const std::optional<DisplayInfo> display = platform.displays().display(*presenter.displayID());
    ASSERT_TRUE(display);

    // mutter placed the card's window over its parent, the backdrop, and
    // both where the dimmed display is.
    QString placed;
    QHash<QString, QRect> frames;
    const bool settledOverTheDisplay = waitUntil([&] {
        const QStringList since = lines().mid(before);
        placed = since.filter(QStringLiteral("PLACEMENT: ")).join(QLatin1Char('\n'));
        frames = settledFrames(since);
        return placed.contains(QStringLiteral("over transient parent")) && frames.size() >= 2
               && std::all_of(frames.cbegin(), frames.cend(), [&](const QRect &r) { return r == display->frame; });
    });
    EXPECT_TRUE(placed.contains(QStringLiteral("over transient parent"))) << "mutter said: " << placed.toStdString();
    EXPECT_TRUE(settledOverTheDisplay) << "mutter put them at: " << [&] {
        QStringList where;
        for (auto it = frames.cbegin(); it != frames.cend(); ++it)
            where << QStringLiteral("%1 %2,%3 %4x%5").arg(it.key()).arg(it->x()).arg(it->y()).arg(it->width()).arg(it->height());
        return where.join(QStringLiteral("; ")).toStdString();
    }() << ", the display is at " << display->frame.x() << "," << display->frame.y();
    // In that window the card lies in the middle.
    EXPECT_EQ(card->window()->size(), display->frame.size());
    const QRect inWindow(card->mapTo(card->window(), QPoint(0, 0)), card->size());
    EXPECT_LE((inWindow.center() - card->window()->rect().center()).manhattanLength(), 2)
        << "the card lies at " << inWindow.x() << "," << inWindow.y() << " in its window";
}

// From the moment a rest starts, keyboard protection on or off, a cover has
// the keyboard, not the window that had it (KWin gave an overlay surface the
// keyboard only once it was clicked).
TEST(CoversOnWayland, HoldTheKeyboardFromTheStartOfARest)
{
    if (!onWayland() || compositor() == QLatin1String("mutter") || !LayerShellMirror::isOffered())
        GTEST_SKIP() << "needs a compositor with an overlay layer: sway or KWin (tests/support/run-on-wayland.sh)";
    // Headless sway has no keyboard of its own: the test's stays connected.
    std::optional<WaylandVirtualInput> keyboard;
    if (compositor() == QLatin1String("sway")) {
        keyboard.emplace(QSize(3200, 1080));
        ASSERT_TRUE(keyboard->isReady());
    }
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    QLineEdit before;
    before.setWindowTitle(QStringLiteral("focused before the rest"));
    before.resize(300, 40);
    before.show();
    before.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == before.windowHandle(); }))
        << "the window never got the keyboard";

    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    ASSERT_TRUE(coverEveryDisplay(controller, platform));
    EXPECT_TRUE(waitUntil([&] { return aCoverHasTheKeyboard(controller); })) << "the window focused before the rest keeps the keyboard";
    settle(500);
    EXPECT_TRUE(aCoverHasTheKeyboard(controller)) << "the cover lost the keyboard again";

    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// Nothing typed during a rest reaches a window beneath the covers, keyboard
// protection on or off: not the window that had the keyboard before, not one
// the compositor activates on Alt+Tab, not one opened during the rest (KWin
// handed each of them the keyboard).
TEST(CoversHoldOnWayland, KeysReachNoWindowBeneathThroughAltTabAndANewWindow)
{
    if (!onWayland() || (compositor() != QLatin1String("sway") && compositor() != QLatin1String("kwin")) || !LayerShellMirror::isOffered())
        GTEST_SKIP() << "needs sway or KWin (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "the compositor lends the test no keyboard";
    if (compositor() == QLatin1String("sway"))
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1; workspace 1")}));

    for (const bool protection : {false, true}) {
        SCOPED_TRACE(protection ? "keyboard protection on" : "keyboard protection off");
        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        KeyWindowProgram before;
        // Focused as it opened: what is typed now reaches it.
        ASSERT_TRUE(before.startWithKeyboard([&] { input.press(KEY_A); }))
            << "keys never reach the other window: the check would prove nothing";
        settle(300);
        const QByteArray typedBefore = before.typed();

        GuardedPlatform platform;
        Nimbrella controller(platform, {});
        controller.terminateProcess = [] {};
        controller.setKeyboardProtectionEnabled(protection);
        ASSERT_TRUE(coverEveryDisplay(controller, platform));
        if (protection)
            ASSERT_TRUE(waitUntil([&] {
                controller.refreshKeyboardProtection();
                return platform.keyboardGuard()->isHeld();
            })) << "the cover never took the keyboard";
        ASSERT_TRUE(waitUntil([&] { return aCoverHasTheKeyboard(controller); })) << "no cover has the keyboard";

        input.press(KEY_B);
        settle(300);
        EXPECT_EQ(before.typed(), typedBefore) << "a key typed at the start of the rest reached the window";

        input.chord({KEY_LEFTALT, KEY_TAB});
        settle(500);
        input.press(KEY_B);
        settle(300);
        EXPECT_EQ(before.typed(), typedBefore) << "a key typed after Alt+Tab reached the window";

        KeyWindowProgram opened;
        ASSERT_TRUE(opened.start());
        ASSERT_TRUE(waitUntil([&] { return opened.isShown(); })) << "the new window never showed";
        settle(500);
        input.press(KEY_B);
        settle(300);
        EXPECT_EQ(before.typed(), typedBefore) << "a key typed after a new window opened reached the first";
        EXPECT_EQ(opened.typed(), QByteArray()) << "a key typed after a new window opened reached it";

        controller.clearNimbos();
        EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    }
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// A click on a card floating on a cover (a reminder, the player) has KWin
// hand the keyboard to the card's surface, which asks for no keys; Alt+Tab
// then, or the card going away, hands it to the window beneath. A cover
// takes it back each time.
TEST(CoversHoldOnWayland, KeysReachNoWindowBeneathAfterACardOnACoverWasClicked)
{
    if (!onWayland() || compositor() != QLatin1String("kwin"))
        GTEST_SKIP() << "needs KWin (tests/support/run-on-wayland.sh --kwin)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "the compositor lends the test no keyboard";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    KeyWindowProgram before;
    ASSERT_TRUE(before.startWithKeyboard([&] { input.press(KEY_A); }))
        << "keys never reach the other window: the check would prove nothing";
    settle(300);
    const QByteArray typed = before.typed();

    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    ASSERT_TRUE(coverEveryDisplay(controller, platform));
    ASSERT_TRUE(waitUntil([&] { return aCoverHasTheKeyboard(controller); })) << "no cover took the keyboard";

    QWidget card(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    card.setWindowTitle(QStringLiteral("card on a cover"));
    card.setGeometry(100, 100, 200, 100);
    card.show();
    platform.displays().showOnAllWorkspaces(card.windowHandle());
    LayerShellMirror *cardSurface = LayerShellMirror::of(card.windowHandle());
    ASSERT_TRUE(cardSurface);
    ASSERT_TRUE(waitUntil([&] { return cardSurface->isShown(); }));

    for (const bool cardGoes : {false, true}) {
        SCOPED_TRACE(cardGoes ? "the clicked card goes away" : "Alt+Tab after a click on the card");
        input.click(QPoint(150, 150));
        settle(300);
        if (cardGoes)
            card.hide();
        else
            input.chord({KEY_LEFTALT, KEY_TAB});
        // Time to take the keyboard back; what counts is where keys go.
        settle(300);
        waitUntil([&] { return !before.isActive(); }, 3000);
        input.press(KEY_B);
        settle(300);
        EXPECT_EQ(before.typed(), typed) << "a key reached the window beneath";
    }

    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
}

// A click on the restore button on the second output opens the PIN
// challenge on that output's cover, where the user looks. mutter lends the
// test no pointer: there the pointer is told and the button pressed.
TEST(RestoreOnWayland, ThePINChallengeOpensOnTheCoverWhoseButtonWasClicked)
{
    if (!onWayland() || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs Wayland with two outputs (tests/support/run-on-wayland.sh)";
    QRect layout;
    for (const QScreen *screen : QGuiApplication::screens())
        layout |= screen->geometry();
    std::optional<WaylandVirtualInput> input;
    if (compositor() != QLatin1String("mutter")) {
        input.emplace(layout.size());
        ASSERT_TRUE(input->isReady()) << "the compositor lends the test no pointer";
    }
    UserDefaults &settings = UserDefaults::standard();
    settings.removePersistentDomain(settings.domainName());
    settings.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("eye"));
    settings.setValue(QStringLiteral("restoreButtonAutoHide"), false);
    settings.setValue(QStringLiteral("verifyRestore"), true);
    settings.setValue(RestoreSettingKeys::kPINLength, 4);
    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    ASSERT_FALSE(controller.restorePINStore().save({NimboRestorePIN::record(QStringLiteral("2468"), 4).bytes, {}}, 4));

    const QScreen *second = QGuiApplication::screens().at(1);
    const QPoint there = second->geometry().center();
    if (input)
        input->moveTo(QGuiApplication::screens().at(0)->geometry().center());
    else
        controller.pointerLocation = [there] { return there; };
    QStringList scope;
    for (const DisplayInfo &d : platform.displays().displays())
        scope.append(d.identifier);
    controller.setDisplayNimbos(scope, true);
    ASSERT_TRUE(waitUntil([&] { return everyScreenCovered(controller); }));
    CoverWindow *cover = coverOn(controller, second);
    ASSERT_TRUE(cover);
    // Brought from the first output to the second by moving there.
    int step = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (input)
            input->moveTo(there + QPoint(++step % 2, 0));
        const RestorePanel *panel = controller.restorePanel();
        return panel && panel->isVisible() && panel->cover() == cover;
    })) << "the restore button never came to the second output";
    settle(500);
    if (input)
        input->click(second->geometry().topLeft() + controller.restorePanel()->geometry().center());
    else
        controller.restoreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller.activePINChallenge != nullptr; })) << "the click opened no PIN challenge";
    EXPECT_EQ(controller.activePINChallenge->window(), cover) << "the PIN challenge opened on another output";
    // Nor does it follow the keyboard elsewhere once the compositor has settled.
    settle(1000);
    ASSERT_TRUE(controller.activePINChallenge);
    EXPECT_EQ(controller.activePINChallenge->window(), cover) << "the PIN challenge went to another output";

    controller.activePINChallenge->cancelButton()->click();
    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    settings.removePersistentDomain(settings.domainName());
}


namespace {

// A pointer the test moves and clicks with: a virtual one where the
// compositor lends it, mutter's remote desktop there.
class CompositorPointer
{
public:
    CompositorPointer()
    {
        if (compositor() == QLatin1String("mutter"))
            m_remote.emplace();
        else
            m_input.emplace(outputLayoutSize());
    }
    bool isReady() const { return m_input ? m_input->isReady() : m_remote->isReady(); }
    void moveTo(QPoint p)
    {
        if (m_input)
            m_input->moveTo(p);
        else
            m_remote->moveTo(p);
    }
    void click(QPoint p)
    {
        if (m_input)
            m_input->click(p);
        else
            m_remote->click(p);
    }

private:
    std::optional<WaylandVirtualInput> m_input;
    std::optional<MutterRemoteInput> m_remote;
};

} // namespace

// With mouse-through allowed, a click on a cover reaches another program's
// window beneath it, and the cover still lies above that window; without
// it the cover takes the click. A video waiting for its play button keeps
// that button clickable, and an agenda card its overflow control, also on
// the surface made when the cover shows again, while a click beside them
// still goes through. mutter lends no virtual pointer: its remote desktop
// clicks there.
TEST(CoversOnWayland, LetAClickThroughToTheWindowBeneathWhenMouseThroughIsOn)
{
    if (!onWayland())
        GTEST_SKIP() << "needs a Wayland compositor (tests/support/run-on-wayland.sh)";
    CompositorPointer pointer;
    ASSERT_TRUE(pointer.isReady()) << "the compositor lends the test no pointer";
    const auto click = [&](QPoint p) { pointer.click(p); };
    const auto moveTo = [&](QPoint p) { pointer.moveTo(p); };
    const bool remote = compositor() == QLatin1String("mutter");
    if (compositor() == QLatin1String("sway"))
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1; workspace 1")}));
    const QRect first = QGuiApplication::screens().at(0)->geometry();
    // Left of the clock and above the restore button.
    const QPoint at = first.topLeft() + QPoint(first.width() / 5, first.height() / 3);
    moveTo(at);
    KeyWindowProgram beneath;
    ASSERT_TRUE(beneath.start(true));
    ASSERT_TRUE(waitUntil([&] { return beneath.isShown(); })) << "the other window never showed";
    settle(500);
    ASSERT_TRUE(waitUntil([&] {
        click(at);
        return waitUntil([&] { return beneath.clicks() > 0; }, 500);
    })) << "a click never reaches the other window without covers: the check would prove nothing";

    UserDefaults &settings = UserDefaults::standard();
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "mouse-through on" : "mouse-through off");
        settings.removePersistentDomain(settings.domainName());
        settings.setValue(QStringLiteral("allowsMouseThrough"), through);
        settings.setValue(QStringLiteral("verifyRestore"), false);
        GuardedPlatform platform;
        Nimbrella controller(platform, {});
        controller.terminateProcess = [] {};
        ASSERT_TRUE(coverEveryDisplay(controller, platform));
        // The covers' pictures on screen, and the compositor done with them.
        settle(1000);
        if (through) {
            // The cover's controls first: on mutter the window clicked through comes above the cover.
            CoverWindow *cover = coverOn(controller, QGuiApplication::screens().at(0));
            ASSERT_TRUE(cover);
            TestSupport::ExpectWarning noSoundServer(QStringLiteral("^PulseAudioService"));
            TestSupport::ExpectWarning noSoundConnection(QStringLiteral("Failed to connect: Connection refused"));
            TestSupport::ExpectWarning noGpu(QStringLiteral("No RHI backend"));
            const NimboMediaAsset video{QUuid::createUuid(), QStringLiteral("clip.webm"), NimboMediaAsset::Kind::video,
                                        QStringLiteral("webm"), std::nullopt, std::nullopt, std::nullopt};
            QDir().mkpath(QFileInfo(video.localFilePath()).absolutePath());
            ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/media/fixtures/clip.webm"), video.localFilePath()));
            // On mutter pointed at first, as a hand does: it may send the
            // press of a lone jump to the window the pointer came from.
            const auto clickOn = [&](const QWidget *control) {
                const QPoint p = first.topLeft() + control->mapTo(cover, control->rect().center());
                if (remote) {
                    for (int step = 0; step < 30 && !control->underMouse(); ++step) {
                        moveTo(p + QPoint(step % 2, 0));
                        settle(100);
                    }
                    EXPECT_TRUE(control->underMouse()) << "the pointer never reached the control through the cover";
                }
                click(p);
            };
            for (const bool again : {false, true}) {
                SCOPED_TRACE(again ? "the cover shown again, on a new surface" : "a video waiting for its play button");
                auto *media = new NimboMediaView(platform.clock(), video, NimboMediaSizing::fill, false, 0.65, true,
                                                 false, false);
                cover->setNimboSurface(media);
                if (again) {
                    cover->hide();
                    settle(500);
                    cover->show();
                }
                // A reminders card too long to list whole, in the top right corner.
                NimboCoverAgendaCards *cards = NimboCoverAgendaCards::of(cover);
                cards->expanded.clear();
                NimboCoverAgendaCards::Placement placement;
                placement.screen = first;
                QList<NimboAgendaRow> rows;
                for (int i = 0; i < 12; ++i)
                    rows << NimboAgendaRow{QString::number(i), QStringLiteral("Item %1").arg(i), std::nullopt, std::nullopt,
                                           false, QStringLiteral("Work"), QStringLiteral("c")};
                placement.groups << NimboCoverAgendaCards::Group{NimboAgendaKind::reminders, rows};
                placement.onLayoutChange = [] {};
                placement.area = QRectF(first.width() - 520, 24, 496, 300);
                cards->place(cover->currentSurface(), placement);
                // Drawn, and its region handed to the compositor.
                settle(1000);
                QPushButton *play = media->manualPlayButton();
                ASSERT_TRUE(play && play->isVisible());
                const NimboAgendaView *card = cards->view(NimboAgendaKind::reminders);
                ASSERT_TRUE(card && card->overflowControl() && card->isVisible());
                const int before = beneath.clicks();
                clickOn(card->overflowControl());
                EXPECT_TRUE(waitUntil([&] { return cards->expanded.contains(NimboAgendaKind::reminders); }, 5000))
                    << "the card's overflow control never got the click";
                clickOn(play);
                EXPECT_TRUE(waitUntil([&] { return media->player() && play->isHidden(); }, 5000))
                    << "the play button never got the click";
                settle(500);
                EXPECT_EQ(beneath.clicks(), before) << "a click on the card or the play button went through the cover";
                click(at);
                EXPECT_TRUE(waitUntil([&] { return beneath.clicks() > before; }, 5000)) << "the click stayed on the cover";
            }
        } else {
            const int clicks = beneath.clicks();
            click(at);
            settle(1000);
            EXPECT_EQ(beneath.clicks(), clicks) << "the click went through a cover that takes the mouse";
        }
        settle(500);
        if (compositor() == QLatin1String("sway")) {
            const QImage shot = shootOutput(QStringLiteral("HEADLESS-1"));
            ASSERT_FALSE(shot.isNull());
            EXPECT_NE(shot.pixel(at - first.topLeft()) & 0xffffff, 0x00ff00u) << "the clicked window came above the cover";
        }
        EXPECT_TRUE(everyScreenCovered(controller));
        controller.clearNimbos();
        EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    }
    settings.removePersistentDomain(settings.domainName());
}

// With mouse-through on, the compositor tells the program of the pointer
// only over what the covers keep for clicks. The restore button faded out
// comes back at a motion onto its place, on its own output and on the other,
// and a click on it then ends the rest (on sway the only way out of an
// untimed rest from the screen). Pictures for a person, where the
// compositor lends them, in NIMBRELLA_TEST_SHOT_DIR.
TEST(CoversOnWayland, LetAClickThroughAndBringTheFadedRestoreButtonBackAtAMotion)
{
    if (!onWayland())
        GTEST_SKIP() << "needs a Wayland compositor (tests/support/run-on-wayland.sh)";
    CompositorPointer pointer;
    ASSERT_TRUE(pointer.isReady()) << "the compositor lends the test no pointer";
    const auto moveTo = [&](QPoint p) { pointer.moveTo(p); };
    const auto click = [&](QPoint p) { pointer.click(p); };
    const auto shoot = [&](const QScreen *screen, const QString &name) {
        QImage shot;
        if (compositor() == QLatin1String("sway"))
            shot = shootOutput(screen->name());
        else if (compositor() == QLatin1String("kwin"))
            shot = shootKWinOutput(screen->name());
        else if (compositor() == QLatin1String("mutter"))
            shot = shootMutterOutput(screen->name());
        keepShot(shot, name);
    };
    if (compositor() == QLatin1String("sway"))
        ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1; workspace 1")}));
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QRect first = screens.at(0)->geometry();
    moveTo(first.topLeft() + QPoint(first.width() / 5, first.height() / 3));

    UserDefaults &settings = UserDefaults::standard();
    settings.removePersistentDomain(settings.domainName());
    settings.setValue(QStringLiteral("allowsMouseThrough"), true);
    settings.setValue(QStringLiteral("verifyRestore"), false);
    settings.setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("eye"));
    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    ASSERT_TRUE(coverEveryDisplay(controller, platform));
    const RestorePanel *panel = controller.restorePanel();
    ASSERT_TRUE(panel);
    const auto faded = [&] { return !controller.restoreButtonVisible && !panel->isVisible(); };
    const auto shown = [&] { return controller.restoreButtonVisible && panel->isVisible() && panel->opacity() == 1; };

    // Its own place, and where it comes to on the other output: the same
    // distance from the bottom edge's middle.
    const QRect place = panel->screenFrame();
    QList<std::pair<const QScreen *, QPoint>> targets{{screens.at(0), place.center()}};
    if (screens.size() > 1) {
        const QRect second = screens.at(1)->geometry();
        const QPoint fromBottomMiddle = place.center() - QPoint(first.center().x(), first.bottom());
        targets.prepend({screens.at(1), QPoint(second.center().x(), second.bottom()) + fromBottomMiddle});
    }
    for (const auto &[screen, target] : targets) {
        SCOPED_TRACE(screen == screens.at(0) ? "the button's own place" : "its place on the other output");
        ASSERT_TRUE(waitUntil(faded, 10000)) << "the restore button never faded with the pointer off it";
        ASSERT_TRUE(std::all_of(controller.covers.cbegin(), controller.covers.cend(),
                                [](const CoverWindow *c) { return c->ignoresMouseEvents(); }))
            << "the covers take the mouse: the check would prove nothing";
        settle(300);
        shoot(screen, QStringLiteral("restore-button-faded-%1").arg(screen->name()));
        // A hand's motion: a few steps onto the place.
        bool back = false;
        for (int step = 0; step < 20 && !back; ++step) {
            moveTo(target + QPoint(step % 3 - 1, step % 2));
            back = waitUntil(shown, 300);
        }
        ASSERT_TRUE(back) << "a motion onto the button's place did not bring it back";
        const CoverWindow *cover = coverOn(controller, screen);
        EXPECT_EQ(panel->cover(), cover) << "the button came back on another output";
        settle(300);
        shoot(screen, QStringLiteral("restore-button-back-%1").arg(screen->name()));
        // Off its place, where clicks pass, it fades again.
        moveTo(screen->geometry().topLeft() + QPoint(screen->geometry().width() / 5, screen->geometry().height() / 3));
    }
    // Faded in once more by the motion that comes with the click, it takes the click.
    ASSERT_TRUE(waitUntil(faded, 10000)) << "the restore button never faded once the pointer left it";
    click(targets.last().second);
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }, 10000)) << "a click on the button did not end the rest";
    if (!controller.covers.isEmpty())
        controller.clearNimbos();
    settings.removePersistentDomain(settings.domainName());
}

// Qt's Wayland plug-in cannot set a window's opacity: a cover fading with
// the text style draws the fade itself, its ground and every view on it
// alike. Half way through a restore on a surface already shown, and through
// the entry of a cover shown anew, what lies beneath shows through the
// ground and through the clock's box the same; settled, the cover is solid
// again. On every output, with clicks let through and without. mutter lays
// black beneath a full-screen window (see ClickThroughToplevel), so there
// the cover fades to and from black. Read with grim on sway, through the
// compositor's screenshots or screen casts on KWin and mutter.
TEST(CoversOnWayland, TheTextFadeShowsWhatLiesBeneathHalfWayThrough)
{
    std::function<QImage(const QString &)> shoot;
    const QString name = compositor();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (onWayland() && !screens.isEmpty()) {
        if (name == QLatin1String("sway"))
            shoot = [](const QString &output) { return shootOutput(output); };
        else if (name == QLatin1String("kwin") && !shootKWinOutput(screens.first()->name()).isNull())
            shoot = [](const QString &output) { return shootKWinOutput(output); };
        else if (name == QLatin1String("mutter") && !shootMutterOutput(screens.first()->name()).isNull())
            shoot = [](const QString &output) { return shootMutterOutput(output); };
    }
    if (!shoot)
        GTEST_SKIP() << "needs headless sway, or KWin or mutter with their screenshots (run-on-wayland.sh --screenshots)";
    UserDefaults &settings = UserDefaults::standard();
    settings.removePersistentDomain(settings.domainName());
    settings.setValue(QStringLiteral("verifyRestore"), false);
    // Clear of the clock in the middle, the notes at the top and the restore button at the bottom.
    const auto groundOf = [](const QScreen *screen) {
        return QPoint(screen->geometry().width() / 10, screen->geometry().height() / 2);
    };
    QHash<const QScreen *, QImage> uncovered;
    QHash<const QScreen *, QRgb> beneath;
    for (const QScreen *screen : screens) {
        uncovered[screen] = shoot(screen->name());
        ASSERT_FALSE(uncovered[screen].isNull());
        if (name == QLatin1String("mutter"))
            uncovered[screen].fill(Qt::black);
        beneath[screen] = uncovered[screen].pixel(groundOf(screen));
    }
    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    NimboClockConfiguration clock = controller.nimboClock;
    clock.enabled = true;
    controller.setNimboClock(clock);
    ASSERT_TRUE(coverEveryDisplay(controller, platform));
    const auto near = [](QRgb p, QRgb q, int by) {
        return std::abs(qRed(p) - qRed(q)) <= by && std::abs(qGreen(p) - qGreen(q)) <= by
            && std::abs(qBlue(p) - qBlue(q)) <= by;
    };
    // Shown, its entrance over: the same on two looks a moment apart.
    QHash<const QScreen *, QRgb> solid;
    QHash<const QScreen *, QImage> covered;
    const auto settledSolid = [&](const QScreen *screen, const char *when) {
        QRgb last = beneath[screen];
        QRgb now = last;
        QImage picture;
        const bool steady = waitUntil([&] {
            picture = shoot(screen->name());
            now = picture.isNull() ? beneath[screen] : picture.pixel(groundOf(screen));
            const bool same = now == last && now != beneath[screen] && (!solid.contains(screen) || now == solid[screen]);
            last = now;
            settle(200);
            return same;
        });
        EXPECT_TRUE(steady) << when << " " << screen->name().toStdString() << " shows "
                            << QColor(now).name().toStdString() << " where the cover's ground is";
        if (steady && !solid.contains(screen)) {
            solid[screen] = now;
            covered[screen] = picture;
        }
        return steady;
    };
    // Half way: each channel half way between what the cover shows settled
    // and what shows beneath, on the ground and in the clock's box alike.
    const auto halfWay = [&](const QScreen *screen, CoverWindow *cover, const QString &shotName) {
        const QPoint ground = groundOf(screen);
        ASSERT_TRUE(cover->clockOverlay);
        const QRect clock = cover->clockOverlay->visibleArtworkFrame()
                                .toAlignedRect()
                                .translated(cover->clockOverlay->mapTo(cover, QPoint(0, 0)));
        // Inside the clock's box, beside its digits.
        const QPoint inBox = clock.topLeft() + QPoint(3, 3);
        const auto blended = [&](const QImage &picture, QPoint at) {
            const auto half = [](int shown, int a, int b) { return std::abs(2 * shown - a - b) <= 2 * 6; };
            const QRgb p = picture.pixel(at), s = covered[screen].pixel(at), b = uncovered[screen].pixel(at);
            return !near(p, s, 2) && half(qRed(p), qRed(s), qRed(b)) && half(qGreen(p), qGreen(s), qGreen(b))
                && half(qBlue(p), qBlue(s), qBlue(b));
        };
        QImage picture;
        const bool shown = waitUntil([&] {
            picture = shoot(screen->name());
            return !picture.isNull() && blended(picture, ground) && blended(picture, inBox);
        });
        keepShot(picture, shotName);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(shown) << shotName.toStdString() << ": half way through the fade the ground shows "
                           << QColor(picture.pixel(ground)).name().toStdString() << " and the clock's box "
                           << QColor(picture.pixel(inBox)).name().toStdString() << ", settled "
                           << QColor(solid[screen]).name().toStdString() << " and "
                           << QColor(covered[screen].pixel(inBox)).name().toStdString() << ", beneath "
                           << QColor(beneath[screen]).name().toStdString() << " and "
                           << QColor(uncovered[screen].pixel(inBox)).name().toStdString();
    };
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "clicks let through" : "clicks taken");
        for (const QScreen *screen : screens) {
            CoverWindow *cover = coverOn(controller, screen);
            ASSERT_TRUE(cover);
            cover->setIgnoresMouseEvents(through);
        }
        for (const QScreen *screen : screens)
            ASSERT_TRUE(settledSolid(screen, "shown,"));
        const QString mode = through ? QStringLiteral("through") : QStringLiteral("taken");
        // A restore half way.
        for (const QScreen *screen : screens)
            coverOn(controller, screen)->beginTransition(RestoreButtonStyle::text, 0.5);
        for (const QScreen *screen : screens)
            halfWay(screen, coverOn(controller, screen),
                    QStringLiteral("fade-restore-%1-%2-%3").arg(name, mode, screen->name()));
        for (const QScreen *screen : screens)
            coverOn(controller, screen)->settleTransition();
        for (const QScreen *screen : screens)
            settledSolid(screen, "settled after a restore,");
        // A cover shown anew, half way through its entry.
        for (const QScreen *screen : screens) {
            CoverWindow *cover = coverOn(controller, screen);
            cover->hide();
            cover->beginTransition(RestoreButtonStyle::text, 1);
            cover->show();
        }
        // Frames drawn one over another would add up to more than half.
        for (const double progress : {0.75, 0.5}) {
            settle(300);
            for (const QScreen *screen : screens)
                coverOn(controller, screen)->setRevealProgress(progress);
        }
        for (const QScreen *screen : screens)
            halfWay(screen, coverOn(controller, screen),
                    QStringLiteral("fade-entry-%1-%2-%3").arg(name, mode, screen->name()));
        for (const QScreen *screen : screens)
            coverOn(controller, screen)->settleTransition();
        for (const QScreen *screen : screens)
            settledSolid(screen, "settled after an entry,");
    }
    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    settings.removePersistentDomain(settings.domainName());
}

// The pointer over a cover is drawn with the cursor of the cover's window,
// which is never mapped itself: hidden after it rested there during a rest
// when the person asked for that, back when it moves, a hand where the
// window shows one. sway draws the pointer into what grim reads.
TEST(CoversOnWayland, ThePointerOverACoverFollowsTheCoversCursor)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh), whose pointer grim reads";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "sway lends the test no pointer";
    const QScreen *screen = QGuiApplication::primaryScreen();
    UserDefaults &settings = UserDefaults::standard();
    settings.removePersistentDomain(settings.domainName());
    settings.setValue(QStringLiteral("hidePointerInBlackScreen"), true);
    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    // On the cover's plain ground, clear of the clock, the notes and the restore button.
    const QPoint at(screen->geometry().width() / 10, screen->geometry().height() / 2);
    input.moveTo(at);
    ASSERT_TRUE(coverEveryDisplay(controller, platform));
    CoverWindow *cover = coverOn(controller, screen);
    ASSERT_TRUE(cover);
    // What the output shows where the pointer is drawn (its hot spot at the top left).
    const auto pointerArea = [&] {
        const QImage shot = shootOutput(screen->name());
        return shot.isNull() ? QImage() : shot.copy(QRect(at, QSize(12, 18)));
    };
    const auto drawn = [](const QImage &area) {
        if (area.isNull())
            return false;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (area.pixel(x, y) != area.pixel(area.width() - 1, 0))
                    return true;
        return false;
    };
    // A move onto the cover: the compositor draws the arrow there.
    QImage arrow;
    ASSERT_TRUE(waitUntil([&] {
        input.moveTo(at + QPoint(1, 0));
        input.moveTo(at);
        return drawn(arrow = pointerArea());
    })) << "no pointer drawn over the cover";
    EXPECT_TRUE(waitUntil([&] { return !drawn(pointerArea()); }, 8000)) << "the pointer still shows after resting on the cover";
    input.moveTo(at + QPoint(1, 0));
    input.moveTo(at);
    EXPECT_TRUE(waitUntil([&] { return drawn(pointerArea()); }, 3000)) << "the pointer stays hidden after it moved";

    // A hand set on the cover's window is what the pointer shows.
    settings.setValue(QStringLiteral("hidePointerInBlackScreen"), false);
    cover->setCursor(Qt::PointingHandCursor);
    EXPECT_TRUE(waitUntil([&] {
        const QImage area = pointerArea();
        return drawn(area) && area != arrow;
    })) << "the pointer is not the cover's hand";
    cover->unsetCursor();
    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    settings.removePersistentDomain(settings.domainName());
}

// A tool tip of a control on a cover (an agenda card's button) would be a
// pop-up of a window the compositor never saw, as the cover's window is
// shown through a layer surface: it shows on screen, above the cover.
TEST(CoversOnWayland, AToolTipOfAControlOnACoverShowsAboveIt)
{
    if (!onWayland() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh), whose outputs grim reads";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "sway lends the test no pointer";
    UserDefaults &settings = UserDefaults::standard();
    settings.removePersistentDomain(settings.domainName());
    GuardedPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    input.moveTo({100, 100});
    ASSERT_TRUE(coverEveryDisplay(controller, platform));
    // Qt shows tool tips of the active window: the cover with the keyboard.
    ASSERT_TRUE(waitUntil([&] { return aCoverHasTheKeyboard(controller); })) << "no cover has the keyboard";
    CoverWindow *cover = nullptr;
    for (CoverWindow *c : controller.covers)
        if (c->windowHandle() == QGuiApplication::focusWindow())
            cover = c;
    ASSERT_TRUE(cover);
    auto *button = new QPushButton(QStringLiteral("card button"), cover);
    button->setGeometry(200, 200, 200, 60);
    button->setToolTip(QStringLiteral("what the button does"));
    button->show();
    button->raise();

    const auto shownTip = []() -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::ToolTip && w->isVisible())
                return w;
        return nullptr;
    };
    const QPoint over = cover->geometry().topLeft() + button->geometry().center();
    ASSERT_TRUE(waitUntil([&] {
        input.moveTo(over + QPoint(1, 0));
        input.moveTo(over);
        return waitUntil([&] { return shownTip() != nullptr; }, 1500);
    })) << "hovering the button opened no tool tip";
    QWidget *tip = shownTip();
    const QColor ground = tip->palette().color(QPalette::ToolTipBase);
    // Beside its text, inside its border.
    const QPoint inside = tip->geometry().topLeft() + QPoint(3, tip->height() / 2) - cover->geometry().topLeft();
    QRgb shown = 0;
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = shootOutput(cover->windowHandle()->screen()->name());
        shown = shot.isNull() ? 0 : shot.pixel(inside);
        return std::abs(qRed(shown) - ground.red()) <= 8 && std::abs(qGreen(shown) - ground.green()) <= 8
            && std::abs(qBlue(shown) - ground.blue()) <= 8;
    })) << "the tool tip's ground " << ground.name().toStdString() << " is not on screen; there: "
        << QColor(shown).name().toStdString();
    QToolTip::hideText();
    delete button;
    controller.clearNimbos();
    EXPECT_TRUE(waitUntil([&] { return controller.covers.isEmpty(); }));
    settings.removePersistentDomain(settings.domainName());
}
