// Opening the program again while another program's window has the focus:
// the settings window takes it, with the token the desktop gave the launch
// (mutter, KWin). The tray menu's "Settings…" brings the settings window open
// on another workspace to the user (sway). Run by
// tests/support/run-on-wayland.sh; skipped elsewhere.
#include "platform/linux/wayland/WaylandClient.h"
#include "support/AutomationProcess.h"
#include "support/MutterRemoteInput.h"
#include "support/WaitUntil.h"
#include "support/WaylandTrayHosts.h"
#include "support/WaylandVirtualInput.h"
#include "support/WaylandTestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include "xdg-activation-v1-client.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a launcher does with the user's click: a token for the focused
// window, stamped with that click's serial.
class LaunchToken
{
public:
    explicit LaunchToken(QWindow *focused) : m_focused(focused)
    {
        WaylandClient *client = WaylandClient::instance();
        m_seat = client ? client->seat() : nullptr;
        m_activation = client ? static_cast<xdg_activation_v1 *>(client->bind(&xdg_activation_v1_interface, 1)) : nullptr;
        if (!m_seat)
            return;
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &kPointer, this);
        client->flush();
    }
    ~LaunchToken()
    {
        if (m_pointer)
            wl_pointer_destroy(m_pointer);
        if (m_activation)
            xdg_activation_v1_destroy(m_activation);
    }
    bool isReady() const { return m_activation && m_pointer; }
    int clicks() const { return m_clicks; }

    // Asked for once a click was seen; empty when the compositor gives none.
    QString request()
    {
        m_token.clear();
        xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(m_activation);
        xdg_activation_token_v1_add_listener(token, &kToken, this);
        xdg_activation_token_v1_set_serial(token, m_clickSerial, m_seat);
        xdg_activation_token_v1_set_surface(token, WaylandClient::surface(m_focused));
        xdg_activation_token_v1_commit(token);
        WaylandClient::instance()->flush();
        waitUntil([this] { return !m_token.isEmpty(); }, 5000);
        xdg_activation_token_v1_destroy(token);
        return m_token;
    }

private:
    static void enter(void *, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t) {}
    static void leave(void *, wl_pointer *, uint32_t, wl_surface *) {}
    static void motion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
    // Mutter takes the serial of the press that began the click, KWin none
    // older than the focused window's latest input (the release).
    static void button(void *data, wl_pointer *, uint32_t serial, uint32_t, uint32_t, uint32_t state)
    {
        auto *self = static_cast<LaunchToken *>(data);
        if (state == WL_POINTER_BUTTON_STATE_PRESSED && WaylandTest::compositor() == QLatin1String("mutter"))
            self->m_clickSerial = serial;
        if (state == WL_POINTER_BUTTON_STATE_RELEASED) {
            if (WaylandTest::compositor() != QLatin1String("mutter"))
                self->m_clickSerial = serial;
            ++self->m_clicks;
        }
    }
    static void axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
    static void frame(void *, wl_pointer *) {}
    static void axisSource(void *, wl_pointer *, uint32_t) {}
    static void axisStop(void *, wl_pointer *, uint32_t, uint32_t) {}
    static void axisDiscrete(void *, wl_pointer *, uint32_t, int32_t) {}
    static void axisValue120(void *, wl_pointer *, uint32_t, int32_t) {}
    static void done(void *data, xdg_activation_token_v1 *, const char *token)
    {
        static_cast<LaunchToken *>(data)->m_token = QString::fromUtf8(token);
    }
    static constexpr wl_pointer_listener kPointer{enter, leave, motion, button, axis, frame, axisSource, axisStop, axisDiscrete,
                                                  axisValue120};
    static constexpr xdg_activation_token_v1_listener kToken{done};

    QWindow *m_focused;
    wl_seat *m_seat = nullptr;
    wl_pointer *m_pointer = nullptr;
    xdg_activation_v1 *m_activation = nullptr;
    uint32_t m_clickSerial = 0;
    int m_clicks = 0;
    QString m_token;
};

// Active and with the keyboard: KWin tells a window it is active before it
// counts as such for the tokens it grants.
bool hasFocus(QWidget &window) { return window.isActiveWindow() && QGuiApplication::focusWindow() == window.windowHandle(); }

void launchAgain(AutomationProcess &app, const QString &token)
{
    QProcess second;
    QProcessEnvironment environment = app.environment;
    if (token.isEmpty())
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    else
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
    second.setProcessEnvironment(environment);
    second.start(app.executable(), {});
    ASSERT_TRUE(second.waitForFinished(15000)) << "a second launch hands over and ends";
}

// Another program's window has the focus, given with a click; the program
// is opened again from a launcher that was clicked, with the token the
// desktop gave it.
template<typename Input>
void expectTheSettingsToTakeTheFocus(Input &input, const std::function<void()> &closeWindow)
{
    AutomationProcess app;
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}});
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    other.showFullScreen();
    LaunchToken launcher(other.windowHandle());
    ASSERT_TRUE(launcher.isReady());
    ASSERT_TRUE(waitUntil([&] { return hasFocus(other); }, 10000));
    // The settings window, new, takes the focus as it opens; only then is
    // the other window given it back, so that the settings window cannot
    // take it later on its own.
    launchAgain(app, {});
    ASSERT_TRUE(waitUntil([&] { return !other.isActiveWindow(); }, 10000)) << "the settings window opened";
    QPoint corner;
    ASSERT_TRUE(waitUntil([&] {
        // Near a corner of the output the compositor put it on: KWin keeps
        // a window that opens later below the settings window, in the middle.
        corner = other.windowHandle()->screen()->geometry().topLeft() + QPoint(40, 40);
        input.click(corner);
        return waitUntil([&] { return hasFocus(other) && launcher.clicks() > 0; }, 1000);
    }, 15000)) << "the other window takes the focus with a click";

    // The settings window, open behind the other one, comes to the front.

    const QString token = launcher.request();
    ASSERT_FALSE(token.isEmpty()) << "the compositor gives a token for the click";
    launchAgain(app, token);
    ASSERT_TRUE(waitUntil([&] { return !other.isActiveWindow(); }, 10000)) << "the settings window took the focus";

    // Closed, it opens again with the focus. The compositor may hand it the
    // keyboard a moment after it took the other window's activation (a busy
    // machine's later): a chord pressed before reaches no window, and is
    // pressed again.
    ASSERT_TRUE(waitUntil([&] {
        closeWindow();
        return waitUntil([&] { return hasFocus(other); }, 2000);
    }, 15000)) << "the settings window closed";
    const int clicks = launcher.clicks();
    input.click(corner);
    ASSERT_TRUE(waitUntil([&] { return launcher.clicks() > clicks; }, 10000));
    launchAgain(app, launcher.request());
    EXPECT_TRUE(waitUntil([&] { return !other.isActiveWindow(); }, 10000)) << "the settings window opened with the focus";
}

} // namespace

// Mutter and KWin hand the focus to no window without a token; sway, by
// default, only marks it as wanting attention, token or not.
TEST(SettingsActivationOnWayland, ASecondLaunchGivesTheSettingsTheFocus)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland")
        || (WaylandTest::compositor() != QLatin1String("mutter") && WaylandTest::compositor() != QLatin1String("kwin")))
        GTEST_SKIP() << "needs headless mutter or KWin (tests/support/run-on-wayland.sh --mutter, --kwin)";
    if (WaylandTest::compositor() == QLatin1String("mutter")) {
        MutterRemoteInput input;
        ASSERT_TRUE(input.isReady()) << "mutter's remote desktop lends the test no pointer";
        expectTheSettingsToTakeTheFocus(input, [&] { input.press(KEY_LEFTCTRL, KEY_W); });
        return;
    }
    WaylandVirtualInput input(QSize(3840, 1080));
    ASSERT_TRUE(input.isReady());
    expectTheSettingsToTakeTheFocus(input, [&] { input.chord({KEY_LEFTCTRL, KEY_W}); });
}

namespace {

// Where sway shows a window: its workspace, and whether it has the focus.
struct SwayPlace
{
    QString workspace;
    bool focused = false;
};

std::optional<SwayPlace> swayPlaceOf(qint64 pid, const QString &title)
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(10000);
    std::optional<SwayPlace> found;
    std::function<void(const QJsonObject &, const QString &)> walk = [&](const QJsonObject &node, const QString &workspace) {
        const QString type = node.value(QStringLiteral("type")).toString();
        const QString here = type == QLatin1String("workspace") ? node.value(QStringLiteral("name")).toString() : workspace;
        if (node.value(QStringLiteral("pid")).toInteger() == pid && node.value(QStringLiteral("name")).toString() == title)
            found = SwayPlace{here, node.value(QStringLiteral("focused")).toBool()};
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject(), here);
    };
    walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object(), {});
    return found;
}

QString swayFocusedWorkspace()
{
    QProcess workspaces;
    workspaces.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_workspaces")});
    workspaces.waitForFinished(10000);
    for (const QJsonValue &workspace : QJsonDocument::fromJson(workspaces.readAllStandardOutput()).array())
        if (workspace.toObject().value(QStringLiteral("focused")).toBool())
            return workspace.toObject().value(QStringLiteral("name")).toString();
    return {};
}

int countIn(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count(text)) : 0;
}

} // namespace

// The settings window open on another workspace: "Settings…" chosen in the
// tray menu is the user asking for it, and sway shows it to them, focused,
// where sway alone would only mark it as wanting attention.
TEST(SettingsActivationOnWayland, TheTrayMenusSettingsItemBringsTheWindowFromAnotherWorkspace)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || WaylandTest::compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(WaylandTest::outputLayoutSize());
    ASSERT_TRUE(input.isReady());
    ASSERT_TRUE(WaylandTest::run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1; workspace 1")}));
    WaylandTest::SwayBar bar;
    ASSERT_TRUE(bar.start()) << "swaybar offers no tray";
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    AutomationProcess app;
    app.errorFile = logs.filePath(QStringLiteral("wayland.log"));
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
               {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")},
               {QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client")}});
    const qint64 pid = app.app.processId();
    const QString title = QStringLiteral("Nimbrella Settings");
    launchAgain(app, {});
    ASSERT_TRUE(waitUntil([&] { return swayPlaceOf(pid, title).has_value(); }, 15000)) << "the settings window did not open";
    ASSERT_EQ(swayPlaceOf(pid, title)->workspace, QStringLiteral("1"));
    // Another workspace on the same output, with the bar.
    ASSERT_TRUE(WaylandTest::run(QStringLiteral("swaymsg"), {QStringLiteral("workspace 3")}));
    ASSERT_EQ(swayFocusedWorkspace(), QStringLiteral("3"));

    QPoint icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = WaylandTest::rightmostTrayIcon(WaylandTest::shootOutput(QStringLiteral("HEADLESS-1")))).isNull(); },
                          30000))
        << "the program's icon never showed in the bar";
    // The menu comes as a layer surface of the program's; a click that came
    // before the item was ready is made again.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        const int before = countIn(app.errorFile, "get_layer_surface(");
        input.click(icon);
        opened = waitUntil([&] { return countIn(app.errorFile, "get_layer_surface(") > before; }, 4000);
    }
    ASSERT_TRUE(opened) << "a click on the icon opened no menu";
    settle(500);
    ASSERT_EQ(swayFocusedWorkspace(), QStringLiteral("3"));
    // "Settings…" is the last item but one.
    input.press(KEY_UP);
    input.press(KEY_UP);
    input.press(KEY_ENTER);

    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<SwayPlace> place = swayPlaceOf(pid, title);
            return place && place->focused && place->workspace == swayFocusedWorkspace();
        },
        10000))
        << "the settings window stays on workspace " << swayPlaceOf(pid, title).value_or(SwayPlace{}).workspace.toStdString()
        << ", the user is on " << swayFocusedWorkspace().toStdString();
}
