// The style editor of the real program on headless sway and mutter as a user
// meets it (tests/support/run-on-wayland.sh), and on X11 under a window
// manager (tests/support/run-on-xvfb.sh): its controls pressed over the
// accessibility bus, as a screen reader presses them, keys from a virtual
// keyboard (mutter's remote desktop there), and sway's window tree telling
// where each window lies and which has the keyboard; on mutter the active
// window as the accessibility bus reports it, and a screen cast what shows.
// Skipped elsewhere.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"
#include "support/KWinWindows.h"
#include "support/MutterRemoteInput.h"
#include "support/MutterScreenshot.h"
#include "support/SettingsOverAccessibility.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include "main/cards/NimboAgendaPreferences.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// After gtest and Qt: Xlib's macros clash with their names.
#include <X11/Xlib.h>

using namespace WaylandTest;

namespace {

QString described(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool onSway() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("sway"); }
bool onMutter() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("mutter"); }
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool onKWin() { return QGuiApplication::platformName() == QLatin1String("wayland") && compositor() == QLatin1String("kwin"); }

// AtspiStateType's "active": the window that has the keyboard.
constexpr int kActive = 1;

class StyleEditorOnWayland : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onSway() && !onMutter() && !onX11() && !(onKWin() && runsOnKWin()))
            GTEST_SKIP() << "needs headless sway or mutter (tests/support/run-on-wayland.sh), or X11";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        if (onMutter())
            remote.emplace();
        else if (onSway() || onKWin())
            input.emplace(outputLayoutSize());
        if (!onX11())
            ASSERT_TRUE(remote ? remote->isReady() : input->isReady()) << "the compositor lends the test no keyboard";
        if (onSway())
            ASSERT_TRUE(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output %1").arg(startOutput())}));
        app.prepareSettings = [this](UserDefaults &settings) {
            settings.setValue(QStringLiteral("onboardingPresented"), true);
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
            if (prepareStyles)
                prepareStyles(settings);
        };
        app.errorFile = errors.filePath(QStringLiteral("errors"));
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), onX11() ? QStringLiteral("xcb") : QStringLiteral("wayland")},
                   {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
        pages.openWindow();
        ASSERT_TRUE(waitUntil([&] { return shows(kSettings); }, 15000)) << "the settings window never showed";
    }

    // KWin: only the checks of where windows lie, which its window list tells.
    virtual bool runsOnKWin() const { return false; }
    // Where sway opens the program's windows.
    virtual QString startOutput() const { return QStringLiteral("HEADLESS-1"); }

    // Presses the showing control called `name` (not a label), as a screen
    // reader does. What the press does is checked after it: a page tab
    // answers its press with false, having changed page.
    void press(const QString &name, const QString &role = {})
    {
        std::optional<SpiNode> node;
        ASSERT_TRUE(waitUntilShown([&] { return (node = pages.showing(name, role, QStringLiteral("label"))).has_value(); }))
            << name.toStdString() << " in: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        accessibility.doAction(node->reference);
    }

    void openEditor()
    {
        press(QStringLiteral("屏幕遮罩"));
        press(QStringLiteral("编辑默认样式…"), QStringLiteral("push button"));
        ASSERT_TRUE(waitUntil([&] { return shows(kEditor); }, 15000)) << "the style editor never showed";
    }

    void pressKey(uint32_t key)
    {
        if (remote)
            remote->press(key);
        else if (input)
            input->press(key);
        else
            xdotool(QStringLiteral("key"), key);
    }

    // A key held down, or let go.
    void hold(uint32_t key, bool down)
    {
        if (input)
            input->hold(key, down);
        else if (!remote)
            xdotool(down ? QStringLiteral("keydown") : QStringLiteral("keyup"), key);
    }

    void chord(uint32_t modifier, uint32_t key)
    {
        hold(modifier, true);
        pressKey(key);
        hold(modifier, false);
    }

    // X11: the keys through XTEST, as a keyboard types them.
    static void xdotool(const QString &command, uint32_t key)
    {
        static const QHash<uint32_t, QString> names = {
            {KEY_TAB, QStringLiteral("Tab")},   {KEY_SPACE, QStringLiteral("space")}, {KEY_HOME, QStringLiteral("Home")},
            {KEY_END, QStringLiteral("End")},   {KEY_ENTER, QStringLiteral("Return")}, {KEY_ESC, QStringLiteral("Escape")},
            {KEY_DOWN, QStringLiteral("Down")}, {KEY_LEFTALT, QStringLiteral("alt")}};
        ASSERT_TRUE(names.contains(key)) << "no X11 name for key " << key;
        QProcess::execute(QStringLiteral("xdotool"), {command, names.value(key)});
    }

    // Whether the program shows its window called `title`: in sway's tree,
    // or on the accessibility bus.
    bool shows(const QString &title)
    {
        if (onSway() || onKWin())
            return window(title).has_value();
        const QList<SpiNode> shown = windows();
        return std::any_of(shown.cbegin(), shown.cend(), [&](const SpiNode &w) { return w.name == title; });
    }

    // The title of the window that has the keyboard: as sway says, or the
    // program's window the accessibility bus calls active.
    QString focusedName()
    {
        if (onSway())
            return swayFocusedName();
        for (const SpiNode &w : windows())
            if (w.has(kActive))
                return w.name;
        return {};
    }

    // The placement lines of mutter's log (run-on-wayland.sh keeps it).
    static QStringList mutterPlacements()
    {
        QFile log(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_LOG"));
        if (!onMutter() || !log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(QStringLiteral("PLACEMENT: "));
    }

    QList<SpiNode> windows()
    {
        QList<SpiNode> found;
        for (const QString &role : {QStringLiteral("frame"), QStringLiteral("dialog"), QStringLiteral("window")})
            found << pages.shown(role);
        return found;
    }

    // The program's window called `title` as sway or KWin shows it.
    std::optional<SwayWindow> window(const QString &title)
    {
        if (onKWin()) {
            for (const KWinWindow &w : kwinWindows(app.app.processId()))
                if (w.caption == title)
                    return SwayWindow{w.caption, w.frame, w.active};
            return std::nullopt;
        }
        for (const SwayWindow &w : swayWindows(app.app.processId()))
            if (w.name == title)
                return w;
        return std::nullopt;
    }

    // The program's windows that show, other than the settings window and the
    // editor: as sway's tree lists them, and as the accessibility bus does.
    QStringList otherWindows()
    {
        QStringList found;
        if (onSway())
            for (const SwayWindow &w : swayWindows(app.app.processId()))
                if (w.name != kSettings && w.name != kEditor)
                    found << QStringLiteral("sway: \"%1\" %2").arg(w.name, described(w.frame));
        if (onX11()) {
            // The X server's word: a plain top-level window of the program
            // does not always show on the accessibility bus there.
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(app.app.processId())});
            search.waitForFinished(5000);
            for (const QString &id : QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                QProcess name;
                name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
                name.waitForFinished(5000);
                const QString title = QString::fromUtf8(name.readAllStandardOutput()).trimmed();
                if (title != kSettings && title != kEditor)
                    found << QStringLiteral("X11: \"%1\"").arg(title);
            }
        }
        for (const SpiNode &w : windows())
            if (w.name != kSettings && w.name != kEditor)
                found << QStringLiteral("%1 \"%2\"").arg(w.role, w.name);
        return found;
    }

    // The lines of the program's standard error that hold `text`.
    QStringList errorLines(const QString &text)
    {
        QFile file(app.errorFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(text);
    }

    QTemporaryDir errors;
    // Writes styles into the settings before the launch.
    std::function<void(UserDefaults &)> prepareStyles;

    void checkColourPanelBesideTheEditor();

    static inline const QString kSettings = QStringLiteral("Nimbrella 设置");
    static inline const QString kEditor = QStringLiteral("编辑样式");

    AccessibilityBus accessibility;
    std::optional<WaylandVirtualInput> input;
    std::optional<MutterRemoteInput> remote;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, kSettings};
};

// On KWin, with the test on KWin's bus, where the program finds KWin's
// scripting and the test's accessibility bus (tests/support/run-on-wayland.sh
// --kwin --test-on-compositor-bus).
class StyleEditorOnKWin : public StyleEditorOnWayland
{
protected:
    bool runsOnKWin() const override { return true; }
};

// The settings window and the editor on sway's second output.
class StyleEditorOnTheSecondOutput : public StyleEditorOnWayland
{
protected:
    QString startOutput() const override { return QStringLiteral("HEADLESS-2"); }
    void TearDown() override { run(QStringLiteral("swaymsg"), {QStringLiteral("focus output HEADLESS-1")}); }
};

// The share of `shot`'s pixels, every eighth, that are not the background.
double coveredShare(const QImage &shot)
{
    qint64 covered = 0, all = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8, ++all)
            covered += isBackground(shot.pixel(x, y)) ? 0 : 1;
    return all ? double(covered) / double(all) : 0;
}

} // namespace

// Full-Screen Preview shows on the output the editor is on: it showed on the
// first output, and the editor on the second stayed usable beside it.
TEST_F(StyleEditorOnTheSecondOutput, FullScreenPreviewCoversTheOutputOfTheEditor)
{
    if (!onSway())
        GTEST_SKIP() << "needs sway's window tree and grim";
    openEditor();
    QRect second;
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String("HEADLESS-2"))
            second = screen->geometry();
    std::optional<SwayWindow> editor;
    ASSERT_TRUE(waitUntil([&] { return (editor = window(kEditor)) && second.contains(editor->frame); }, 10000))
        << "the editor did not open on the second output";
    press(QStringLiteral("全屏预览"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value(QStringLiteral("previewing")).toBool(); }, 10000))
        << "the preview never started";
    double own = 0, other = 0;
    EXPECT_TRUE(waitUntil([&] {
        own = coveredShare(shootOutput(QStringLiteral("HEADLESS-2")));
        other = coveredShare(shootOutput(QStringLiteral("HEADLESS-1")));
        return own > 0.95 && other < 0.1;
    }, 10000)) << "the preview hides " << int(own * 100) << "% of the editor's output and " << int(other * 100) << "% of the other";
    keepShot(shootOutput(QStringLiteral("HEADLESS-2")), QStringLiteral("preview-on-the-editors-output"));
    pressKey(KEY_ESC);
    EXPECT_TRUE(waitUntil([&] { return !app.result(QStringLiteral("get_status")).value(QStringLiteral("previewing")).toBool(); }, 10000))
        << "Escape did not end the preview";
}

// During a rest of the other output the colour panel stays on the editor's
// own: beside the editor on the covered output it would open under the cover,
// out of reach.
TEST_F(StyleEditorOnTheSecondOutput, TheColourPanelStaysOffACoveredOutput)
{
    if (!onSway())
        GTEST_SKIP() << "needs sway's window tree";
    QRect first, second;
    for (const QScreen *screen : QGuiApplication::screens())
        (screen->name() == QLatin1String("HEADLESS-2") ? second : first) = screen->geometry();
    openEditor();
    std::optional<SwayWindow> editor;
    ASSERT_TRUE(waitUntil([&] { return (editor = window(kEditor)) && second.contains(editor->frame); }, 10000))
        << "the editor did not open on the second output";
    QString firstDisplay;
    for (const QJsonValue &display : app.result(QStringLiteral("list_rest_displays")).value("displays").toArray())
        if (display.toObject().value("number").toInt() == 1)
            firstDisplay = display.toObject().value("id").toString();
    ASSERT_FALSE(firstDisplay.isEmpty());
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", true}});
    ASSERT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value("covered_displays").toInt() == 1; }, 10000))
        << "the first output did not start resting";
    press(QStringLiteral("文字"));
    press(QStringLiteral("显示自定义文字"));
    press(QStringLiteral("文字颜色"), QStringLiteral("push button"));
    const QString title = QStringLiteral("文字颜色");
    std::optional<SwayWindow> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = window(title)).has_value(); }, 15000)) << "the colour panel never showed";
    // sway maps it centred over the editor; the program then places it.
    const QRect mapped = panel->frame;
    waitUntil([&] { return (panel = window(title)) && panel->frame != mapped; }, 5000);
    ASSERT_TRUE(panel) << "the colour panel closed";
    EXPECT_FALSE(panel->frame.intersects(first)) << "the panel at " << described(panel->frame).toStdString()
                                                 << " lies on the covered output " << described(first).toStdString();
    EXPECT_TRUE(second.contains(panel->frame.center())) << "the panel at " << described(panel->frame).toStdString()
                                               << " leaves the editor's output " << described(second).toStdString();
    keepShot(shootOutput(QStringLiteral("HEADLESS-2")), QStringLiteral("colour-panel-beside-a-rest"));
    app.result(QStringLiteral("set_display_rest"), {{"display_id", firstDisplay}, {"enabled", false}});
}

// The colour panel opens beside the editor where the output has room: sway
// centred it over the editor, hiding the live preview and the colour rows;
// KWin too, as the program asked the toolkit, which KWin ignores.
TEST_F(StyleEditorOnWayland, TheColourPanelOpensBesideTheEditor)
{
    if (!onSway())
        GTEST_SKIP() << "needs sway's window tree";
    checkColourPanelBesideTheEditor();
}

TEST_F(StyleEditorOnKWin, TheColourPanelOpensBesideTheEditor)
{
    if (!onKWin())
        GTEST_SKIP() << "needs KWin's window list";
    checkColourPanelBesideTheEditor();
}

void StyleEditorOnWayland::checkColourPanelBesideTheEditor()
{
    openEditor();
    press(QStringLiteral("文字"));
    press(QStringLiteral("显示自定义文字"));
    press(QStringLiteral("文字颜色"), QStringLiteral("push button"));
    const QString title = QStringLiteral("文字颜色");
    ASSERT_TRUE(waitUntil([&] { return window(title).has_value(); }, 15000)) << "the colour panel never showed";
    const QRect editor = window(kEditor)->frame;
    const QScreen *own = QGuiApplication::screenAt(editor.center());
    ASSERT_TRUE(own);
    QList<QRect> others;
    for (const QScreen *other : QGuiApplication::screens())
        if (other != own)
            others << other->availableGeometry();
    QRect panel;
    const bool beside = waitUntil([&] {
        const std::optional<SwayWindow> shown = window(title);
        panel = shown ? shown->frame : QRect();
        return panel.isValid() && !panel.intersects(editor);
    }, 5000);
    // Where the output has room beside the editor, the panel must not cover it.
    const QRect clear = NimboColorWell::besideWindow(panel.size(), editor, QRect(), own->availableGeometry(), others);
    ASSERT_FALSE(clear.intersects(editor)) << "no room beside the editor at " << described(editor).toStdString();
    EXPECT_TRUE(beside) << "the panel at " << described(panel).toStdString() << " lies over the editor at "
                        << described(editor).toStdString();
    bool onAnOutput = false;
    for (const QScreen *screen : QGuiApplication::screens())
        onAnOutput = onAnOutput || screen->geometry().contains(panel);
    EXPECT_TRUE(onAnOutput) << "the panel at " << described(panel).toStdString() << " leaves the outputs";
}

// Edit Style, Preview, Escape: the preview ends and the editor, modal over
// the settings window, has the keyboard again, so that Escape closes it.
// sway and mutter mapped the settings window over the editor, and that
// blocked window took the keyboard and ignored it.
TEST_F(StyleEditorOnWayland, AfterAPreviewEndedByEscapeTheEditorHasTheKeyboard)
{
    if (onX11())
        GTEST_SKIP() << "needs a compositor's keyboard";
    openEditor();
    ASSERT_TRUE(waitUntil([&] { return focusedName() == kEditor; }, 10000)) << "the editor never had the keyboard";
    press(QStringLiteral("全屏预览"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value(QStringLiteral("previewing")).toBool(); }, 10000))
        << "the preview never started";
    // The covers show and take the keys.
    waitUntil([] { return false; }, 1000);
    const qsizetype placedBefore = mutterPlacements().size();
    pressKey(KEY_ESC);
    ASSERT_TRUE(waitUntil([&] { return !app.result(QStringLiteral("get_status")).value(QStringLiteral("previewing")).toBool(); }, 10000))
        << "Escape did not end the preview";
    QString focused;
    EXPECT_TRUE(waitUntil([&] { return (focused = focusedName()) == kEditor; }, 5000))
        << "the compositor gives the keyboard to \"" << focused.toStdString() << "\"";
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(focusedName(), kEditor) << "the editor lost the keyboard again";
    EXPECT_TRUE(shows(kSettings)) << "the settings window did not come back";
    if (onMutter()) {
        // Shown again, centred over the settings window as a modal dialog.
        EXPECT_TRUE(mutterPlacements().mid(placedBefore).join(QLatin1Char('\n')).contains(QStringLiteral("over transient parent")))
            << "mutter placed the editor as any other window";
        keepShot(shootMutterOutput(QGuiApplication::primaryScreen()->name()), QStringLiteral("style-editor-after-preview-mutter"));
    }
    // A key reaches the editor: Escape closes it.
    pressKey(KEY_ESC);
    EXPECT_TRUE(waitUntil([&] { return !shows(kEditor); }, 5000)) << "Escape did not reach the editor";
    // The cards of the preview fade only where a window's opacity can be set.
    EXPECT_EQ(errorLines(QStringLiteral("window opacity")).join(QLatin1Char('\n')).toStdString(), "");
}

// The All Displays rest key ends a preview as Escape does, and starts no
// rest: the style editor's full-screen preview, whose cover takes the
// keyboard, as well as the agenda preview. Pressed on the X server, where the
// program's global keys are its own grabs.
namespace {

// The agenda switched on, so that it can be previewed; X11 only, where the
// test presses the program's global keys on the X server.
class StyleEditorWithAgenda : public StyleEditorOnWayland
{
protected:
    void SetUp() override
    {
        if (!onX11() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs X11 and xdotool";
        prepareStyles = [](UserDefaults &settings) {
            settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
            NimboAgendaPreferences agenda;
            agenda.enabled = true;
            agenda.save(settings);
        };
        StyleEditorOnWayland::SetUp();
    }
};

// Whether some client holds the keyboard: a grab of our own is refused.
bool keyboardIsGrabbed()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return status == AlreadyGrabbed;
}

} // namespace

TEST_F(StyleEditorWithAgenda, TheAllDisplaysKeyEndsEitherPreview)
{
    const auto previewing = [&] { return app.result(QStringLiteral("get_status")).value(QStringLiteral("previewing")).toBool(); };
    // Pressed once the preview's cover holds the keyboard, as it does with
    // keyboard protection on where it covers every display.
    const auto endsWithTheKey = [&] {
        if (QGuiApplication::screens().size() == 1 && !waitUntil(keyboardIsGrabbed, 10000))
            ADD_FAILURE() << "the preview's cover never held the keyboard";
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+alt+shift+a")});
        return waitUntil([&] { return !previewing(); }, 10000);
    };
    openEditor();
    press(QStringLiteral("全屏预览"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil(previewing, 10000)) << "the style preview never started";
    EXPECT_TRUE(endsWithTheKey()) << "the key did not end the style preview";
    const QJsonArray displays = app.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray();
    for (const QJsonValue &display : displays)
        EXPECT_FALSE(display.toObject().value(QStringLiteral("resting")).toBool()) << "the key started a rest";

    ASSERT_TRUE(waitUntil([&] { return shows(kEditor); }, 10000)) << "the editor did not come back";
    press(QStringLiteral("取消"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil([&] { return !shows(kEditor); }, 10000)) << "the editor did not close";
    press(QStringLiteral("内容来源"));
    press(QStringLiteral("日程与提醒事项 · 预览"), QStringLiteral("push button"));
    ASSERT_TRUE(waitUntil(previewing, 10000)) << "the agenda preview never started";
    EXPECT_TRUE(endsWithTheKey()) << "the key did not end the agenda preview";
}

namespace {

// A default style whose text and clock have places of their own.
class StyleEditorWithCustomPlaces : public StyleEditorOnWayland
{
protected:
    void SetUp() override
    {
        prepareStyles = [](UserDefaults &settings) {
            NimboDisplayStyleLibrary library(settings);
            NimboDisplayStyle style(QStringLiteral("Placed"));
            style.text.enabled = true;
            style.text.position = NimboTextPosition::custom;
            style.text.customPosition = QPointF(0.12, 0.24);
            style.clock.enabled = true;
            NimboClockStyleOptions options = style.clock.options();
            options.position = NimboClockPosition::custom;
            options.customPosition = QPointF(0.12, 0.24);
            style.clock.styleOptions.insert(style.clock.style, options);
            library.save(style);
            library.setDefault(style.id);
        };
        StyleEditorOnWayland::SetUp();
    }
};

} // namespace

// A style whose text and clock have places of their own opens in the editor
// alone: the sliders of those places showed as a window of their own,
// unlabelled, and stayed after Cancel (tiled behind the editor on sway,
// holding the keyboard there after Cancel).
TEST_F(StyleEditorWithCustomPlaces, TheEditorOpensAndClosesWithNoOtherWindow)
{
    if (onX11() && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is needed to list the program's windows";
    // Only windows the editor brought count: what showed before stays.
    const QStringList before = otherWindows();
    const auto added = [&] {
        QStringList found = otherWindows();
        for (const QString &w : before)
            found.removeOne(w);
        return found.join(QStringLiteral(", ")).toStdString();
    };
    for (int opening = 1; opening <= 2; ++opening) {
        openEditor();
        // Long enough for a stray window to be mapped and listed.
        waitUntil([] { return false; }, 1500);
        EXPECT_EQ(added(), "") << "opening " << opening;
        press(QStringLiteral("取消"), QStringLiteral("push button"));
        ASSERT_TRUE(waitUntil([&] { return !shows(kEditor); }, 10000)) << "Cancel did not close the editor";
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(added(), "") << "after Cancel, opening " << opening;
        if (onSway()) {
            QString focused;
            EXPECT_TRUE(waitUntil([&] { return (focused = focusedName()) == kSettings; }, 5000))
                << "after Cancel the keyboard is with \"" << focused.toStdString() << "\", opening " << opening;
        }
    }
}

// A pop-up's item chosen by keys is the pop-up's alone: on sway the Return
// that chose it went on to the dialog, whose default button, Save, closed
// the editor with whatever it held, once a custom place had been tried in
// the preview.
TEST_F(StyleEditorOnWayland, AnItemChosenByKeysInAPopUpLeavesTheEditorOpen)
{
    if (onMutter() || onKWin())
        GTEST_SKIP() << "needs sway's virtual keyboard or X11's";
    if (onX11() && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is needed to type";
    openEditor();
    press(QStringLiteral("时钟"));
    const auto box = [&] { return pages.showing(QStringLiteral("时钟位置"), QStringLiteral("combo box")); };
    const auto editorOnTheBus = [&] { return pages.showing(kEditor, QStringLiteral("dialog")).has_value(); };
    constexpr int kFocused = 12;
    std::optional<SpiNode> focused;
    const auto boxFocused = [&] { return (focused = box()) && focused->has(kFocused); };
    // While the pop-up is open its list has the focus, and its items show.
    const auto popUpOpen = [&] {
        return !boxFocused() && pages.showing(QStringLiteral("屏幕中间"), QStringLiteral("list item")).has_value();
    };
    // An item of the open pop-up is chosen once its list has the keys.
    const auto chosen = [&](const QString &item) {
        constexpr int kSelected = 23;
        const std::optional<SpiNode> node = pages.showing(item, QStringLiteral("list item"));
        return node && node->has(kSelected) && !boxFocused();
    };
    for (int tabs = 0; tabs < 40 && !boxFocused(); ++tabs) {
        pressKey(KEY_TAB);
        waitUntil(boxFocused, 500);
    }
    ASSERT_TRUE(focused && focused->has(kFocused)) << "Tab never reached the clock's position";
    const struct
    {
        const char *name;
        std::vector<uint32_t> keys;
    } openings[] = {{"Space", {KEY_SPACE}}, {"Alt+Down", {KEY_LEFTALT, KEY_DOWN}}};
    for (const auto &opening : openings) {
        SCOPED_TRACE(opening.name);
        const auto openPopUp = [&] {
            if (opening.keys.size() == 1)
                pressKey(opening.keys[0]);
            else
                chord(opening.keys[0], opening.keys[1]);
            return waitUntil(popUpOpen, 10000);
        };
        // The custom place, tried in the preview and left by Escape.
        ASSERT_TRUE(openPopUp()) << "the pop-up did not open";
        pressKey(KEY_END);
        ASSERT_TRUE(waitUntil([&] { return chosen(QStringLiteral("自定义位置")); }, 10000)) << "End did not reach the pop-up";
        pressKey(KEY_ENTER);
        ASSERT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("完成调整"), QStringLiteral("push button")).has_value(); }))
            << "the custom place did not open the preview";
        pressKey(KEY_ESC);
        ASSERT_TRUE(waitUntil(boxFocused, 10000))
            << "the editor did not come back with the position's pop-up focused";
        // Home, and Return held as a person holds it.
        ASSERT_TRUE(openPopUp()) << "the pop-up did not open again";
        pressKey(KEY_HOME);
        ASSERT_TRUE(waitUntil([&] { return chosen(QStringLiteral("自动位置")); }, 10000)) << "Home did not reach the pop-up";
        hold(KEY_ENTER, true);
        waitUntil([&] { return false; }, 100);
        hold(KEY_ENTER, false);
        // The focus back on the box, or the editor gone.
        ASSERT_TRUE(waitUntil([&] { return boxFocused() || !editorOnTheBus(); }, 10000)) << "Return did not close the pop-up";
        EXPECT_TRUE(editorOnTheBus()) << "Return in the pop-up also closed the editor";
        if (!editorOnTheBus())
            return;
    }
    press(QStringLiteral("取消"), QStringLiteral("push button"));
    EXPECT_TRUE(waitUntil([&] { return !shows(kEditor); }, 10000)) << "Cancel did not close the editor";
}
