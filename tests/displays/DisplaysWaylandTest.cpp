// Display controls on a real Wayland compositor: run by
// tests/support/run-on-wayland.sh (headless sway with two outputs and a
// magenta background, or mutter or KWin); skipped on any other platform.
#include "main/displays/NimboDimmingPanel.h"
#include "platform/Platform.h"
#include "platform/linux/wayland/WaylandDisplayControls.h"
#include "platform/linux/wayland/WaylandDisplaySystem.h"
#include "platform/linux/wayland/WaylandClient.h"
#include "platform/linux/wayland/WaylandScreenDimmer.h"
#include "platform/linux/wayland/WlrDisplayModes.h"
#include "platform/linux/wayland/WlrGammaControl.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

bool onWayland() { return Platform::isWaylandSession(); }
bool onSway() { return onWayland() && compositor() == QLatin1String("sway"); }

// The middle pixel of an output as the compositor shows it.
QRgb middleOf(QScreen *screen)
{
    const QImage shot = shootOutput(screen->name());
    return shot.isNull() ? qRgba(0, 0, 0, 0) : shot.pixel(shot.width() / 2, shot.height() / 2);
}

bool near(QRgb p, int r, int g, int b, int tolerance = 6)
{
    return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance && std::abs(qBlue(p) - b) <= tolerance;
}

// Windows of this process in sway's tree.
int swayWindowsOfThisProcess(const QJsonObject &node)
{
    int n = node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid() ? 1 : 0;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            n += swayWindowsOfThisProcess(child.toObject());
    return n;
}

int swayWindowsOfThisProcess()
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    return swayWindowsOfThisProcess(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
}

// A bar as a desktop has one: a white strip along the top of an output, on
// the top layer, that reserves its height.
class TestBar
{
public:
    TestBar(QScreen *screen, int height)
    {
        WaylandClient *client = WaylandClient::instance();
        m_surface = client->createPassThroughSurface();
        m_layer = zwlr_layer_shell_v1_get_layer_surface(client->layerShell(), m_surface, WaylandClient::output(screen),
                                                        ZWLR_LAYER_SHELL_V1_LAYER_TOP, "nimbrella-test-bar");
        static const zwlr_layer_surface_v1_listener listener = {
            [](void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width, uint32_t height) {
                auto *self = static_cast<TestBar *>(data);
                zwlr_layer_surface_v1_ack_configure(layer, serial);
                self->paint(QSize(int(width), int(height)));
            },
            [](void *, zwlr_layer_surface_v1 *) {},
        };
        zwlr_layer_surface_v1_add_listener(m_layer, &listener, this);
        zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT
                                                      | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(m_layer, 0, uint32_t(height));
        zwlr_layer_surface_v1_set_exclusive_zone(m_layer, height);
        wl_surface_commit(m_surface);
        client->flush();
    }
    ~TestBar()
    {
        zwlr_layer_surface_v1_destroy(m_layer);
        wl_surface_destroy(m_surface);
        WaylandClient::destroyShmBuffer(m_buffer);
        WaylandClient::instance()->flush();
    }

private:
    void paint(const QSize &size)
    {
        WaylandClient *client = WaylandClient::instance();
        WaylandClient::destroyShmBuffer(m_buffer);
        if (size.isEmpty() || !client->createShmBuffer(size, m_buffer))
            return;
        auto *pixels = reinterpret_cast<quint32 *>(m_buffer.data);
        std::fill(pixels, pixels + size_t(size.width()) * size_t(size.height()), 0xffffffffu);
        wl_surface_attach(m_surface, m_buffer.buffer, 0, 0);
        wl_surface_damage(m_surface, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(m_surface);
        client->flush();
    }

    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layer = nullptr;
    WaylandClient::ShmBuffer m_buffer;
};

QRgb pixelOf(QScreen *screen, int x, int y)
{
    const QImage shot = shootOutput(screen->name());
    return shot.isNull() ? qRgba(0, 0, 0, 0) : shot.pixel(x, y);
}

} // namespace

// What each compositor offers, as measured: wlroots all four; KWin an
// overlay layer and display power; GNOME neither dimming nor tables nor modes.
TEST(DisplayControlsOnWayland, OfferedAsTheCompositorAllows)
{
    if (!onWayland())
        GTEST_SKIP() << "needs a Wayland compositor (tests/support/run-on-wayland.sh)";
    const DisplayControls c = WaylandDisplayControls::offered(QDBusConnection::sessionBus());
    if (compositor() == QLatin1String("sway")) {
        EXPECT_TRUE(c.dimming);
        EXPECT_TRUE(c.gamma);
        EXPECT_TRUE(c.displayPower);
        EXPECT_TRUE(c.modeList);
        EXPECT_EQ(c.offeredText(), QStringLiteral("dimming, gamma, display power, modes"));
        EXPECT_TRUE(c.means.contains(QStringLiteral("zwlr_gamma_control_manager_v1")));
        EXPECT_TRUE(c.means.contains(QStringLiteral("zwlr_output_power_manager_v1")));
    } else if (compositor() == QLatin1String("kwin")) {
        EXPECT_TRUE(c.dimming);
        EXPECT_FALSE(c.gamma);
        EXPECT_TRUE(c.displayPower);
        EXPECT_FALSE(c.modeList);
    } else if (compositor() == QLatin1String("mutter")) {
        EXPECT_FALSE(c.dimming);
        EXPECT_FALSE(c.gamma);
        EXPECT_FALSE(c.modeList);
        EXPECT_EQ(WaylandScreenDimmer().createVeil(), nullptr);
    }
}

// Outputs without EDID (headless, virtual) are named as the desktop's own
// display settings name them, not by the compositor's placeholder model
// ("headless", "MetaVirtualMonitor").
TEST(DisplayNamesOnWayland, OutputsWithoutEdidGoByTheirOutputNames)
{
    if (!onWayland())
        GTEST_SKIP() << "needs a Wayland compositor (tests/support/run-on-wayland.sh)";
    WaylandDisplaySystem system;
    QStringList names, outputs;
    for (const DisplayInfo &d : system.displays()) {
        EXPECT_TRUE(d.edid.isEmpty()) << "a virtual output has no EDID";
        names << d.name;
        outputs << d.screenName;
    }
    names.sort();
    outputs.sort();
    EXPECT_EQ(names, outputs);
    EXPECT_EQ(names.size(), 2);
    if (compositor() == QLatin1String("sway"))
        EXPECT_EQ(names, (QStringList{QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2")}));
    for (const QString &name : std::as_const(names))
        EXPECT_FALSE(name.contains(u' ')) << name.toStdString();
}

// A dimmed output darkens by the level, above a fullscreen window and across
// a workspace switch, without a window of its own; the other output stays.
TEST(DimmingOnWayland, VeilDarkensItsOutputAboveEverything)
{
    if (!onSway() || QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs headless sway with two outputs (tests/support/run-on-wayland.sh)";
    QScreen *first = QGuiApplication::screens().at(0);
    QScreen *second = QGuiApplication::screens().at(1);
    ASSERT_TRUE(waitUntil([&] { return near(middleOf(first), 255, 0, 255); })) << "the background is not shown";

    WaylandScreenDimmer dimmer;
    ASSERT_TRUE(dimmer.isAvailable());
    auto panel = std::make_unique<NimboDimmingPanel>(&dimmer);
    ASSERT_TRUE(panel->isVeiled());
    panel->setPercent(50);
    panel->setGeometry(first->geometry());
    panel->show();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 128, 0, 128); })) << "not dimmed by half";
    EXPECT_TRUE(near(middleOf(second), 255, 0, 255)) << "the other output was dimmed";
    EXPECT_EQ(swayWindowsOfThisProcess(), 0) << "the dimming showed a window";

    // Above a fullscreen window, and still there on another workspace.
    QWidget white;
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    white.setPalette(palette);
    white.setAutoFillBackground(true);
    white.setScreen(first);
    white.setGeometry(first->geometry());
    white.showFullScreen();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 128, 128, 128); })) << "the window is not dimmed";
    white.hide();
    ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("7")}));
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 128, 0, 128); }));

    panel->setPercent(0);
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 0, 0, 0); })) << "not black at 0 %";
    panel->hide();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 255, 0, 255); })) << "still dimmed after hiding";
    // At 80 % a fifth of the light is taken.
    panel->setPercent(80);
    panel->show();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 204, 0, 204); }));
    panel.reset();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 255, 0, 255); })) << "still dimmed after the panel went";
}

// All black, the veil leaves the bars in view, as the window on X11 keeps to
// the screen's available area; only partly dimmed, it lies over them too.
TEST(DimmingOnWayland, TheAllBlackVeilLeavesTheBarsInView)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    QScreen *first = QGuiApplication::screens().at(0);
    ASSERT_TRUE(waitUntil([&] { return near(middleOf(first), 255, 0, 255); })) << "the background is not shown";
    TestBar bar(first, 40);
    const int x = first->geometry().width() / 2;
    ASSERT_TRUE(waitUntil([&] { return near(pixelOf(first, x, 20), 255, 255, 255); })) << "the bar is not shown";

    WaylandScreenDimmer dimmer;
    auto panel = std::make_unique<NimboDimmingPanel>(&dimmer);
    panel->setPercent(0);
    panel->setGeometry(first->geometry());
    panel->show();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 0, 0, 0); })) << "not black at 0 %";
    EXPECT_TRUE(near(pixelOf(first, x, 20), 255, 255, 255)) << "the bar went under the veil";
    EXPECT_TRUE(near(pixelOf(first, x, 44), 0, 0, 0)) << "the veil does not reach the bar";

    panel->setPercent(50);
    EXPECT_TRUE(waitUntil([&] { return near(pixelOf(first, x, 20), 128, 128, 128); })) << "the bar is not dimmed at 50 %";
    panel.reset();
    EXPECT_TRUE(waitUntil([&] { return near(middleOf(first), 255, 0, 255); })) << "still dimmed after the panel went";
}

// Headless wlroots outputs have no gamma table: the protocol is there, but
// the compositor refuses control, and nothing claims a table it cannot set.
TEST(GammaOnWayland, HeadlessOutputsOfferNoTable)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ASSERT_TRUE(WlrGammaControl::isOffered());
    WaylandDisplaySystem displays;
    WlrGammaControl gamma;
    ASSERT_FALSE(displays.displays().isEmpty());
    for (const DisplayInfo &d : displays.displays()) {
        EXPECT_EQ(gamma.capacity(d), 0) << d.screenName.toStdString();
        EXPECT_EQ(gamma.ramp(d), std::nullopt);
        EXPECT_FALSE(gamma.setRamp(d, GammaRamp::identity(256)));
    }
}

// The modes an output offers and the one it shows, as output configuration
// tools see them, following a change made meanwhile. Headless outputs have
// no list, only the size they were given: that one mode is all they offer.
TEST(ModesOnWayland, CurrentModeAndListFromTheCompositor)
{
    if (!onSway())
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    ASSERT_TRUE(WlrDisplayModes::isOffered());
    WaylandDisplaySystem displays;
    WlrDisplayModes modes;
    const auto all = displays.displays();
    ASSERT_GE(all.size(), 2);
    const DisplayInfo &first = all.at(0);
    const DisplayInfo &second = all.at(1);
    const auto current = modes.currentMode(first);
    ASSERT_TRUE(current);
    EXPECT_EQ(QSize(current->pixelWidth, current->pixelHeight), QSize(1920, 1080));
    EXPECT_EQ(QSize(current->width, current->height), QSize(1920, 1080));
    const auto list = modes.modes(first);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->contains(*current));
    ASSERT_TRUE(modes.currentMode(second));
    EXPECT_EQ(modes.currentMode(second)->pixelWidth, 1280);

    ASSERT_TRUE(configureSwayOutput(second.screenName, QStringLiteral("mode 1024x768"),
                                    [](const QJsonObject &o) { return swayOutputModeIs(o, 1024, 768); }))
        << "sway did not apply the mode 1024x768 to " << second.screenName.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const auto now = modes.currentMode(second);
        return now && now->pixelWidth == 1024 && now->pixelHeight == 768;
    }));
    EXPECT_TRUE(configureSwayOutput(second.screenName, QStringLiteral("mode 1280x1024"),
                                    [](const QJsonObject &o) { return swayOutputModeIs(o, 1280, 1024); }))
        << "sway did not give " << second.screenName.toStdString() << " its mode back";

    DisplayInfo unknown = first;
    unknown.screenName = unknown.connector = QStringLiteral("NOWHERE-9");
    EXPECT_EQ(modes.currentMode(unknown), std::nullopt);
    EXPECT_EQ(modes.modes(unknown), std::nullopt);
}
