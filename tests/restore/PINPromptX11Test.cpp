// The restore PIN prompt of the real program under openbox on two X
// monitors, keyboard protection on: typed into however it was opened and on
// whichever cover, with one window holding the keyboard at a time, and not
// answered by the rest of a slow double-click on the restore button. Run by
// tests/support/run-on-xvfb.sh --two-monitors --window-manager; skipped
// without X11, xdotool or a window manager.
#include "RestoreControlsProcess.h"

#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreSettingKeys.h"
#include "main/shell/Localization.h"
#include "platform/AppPaths.h"
#include "platform/FileSecretStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/KeyWindow.h"

#include "X11CoverStacking.h"
#include "X11KeyLog.h"
#include "X11Pixels.h"

using namespace RestoreControlsProcess;

namespace {

const QString kPIN = QStringLiteral("2468");

bool underWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty()
        && qEnvironmentVariableIsSet("NIMBRELLA_TEST_WINDOW_MANAGER");
}

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void moveTo(QPoint p) { xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }

void clickAt(QPoint p)
{
    moveTo(p);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The windows a property of the root window lists (_NET_ACTIVE_WINDOW,
// _NET_CLIENT_LIST).
QList<Window> rootWindowList(Display *x, const char *property)
{
    QList<Window> windows;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, property, False), 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &after, &data)
            == Success
        && data) {
        const auto *list = reinterpret_cast<Window *>(data);
        windows = QList<Window>(list, list + count);
        XFree(data);
    }
    return windows;
}

// The window the window manager names active, 0 for none.
unsigned long activeWindow()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return 0;
    const QList<Window> active = rootWindowList(x, "_NET_ACTIVE_WINDOW");
    XCloseDisplay(x);
    return active.value(0, 0);
}

// Where the pointer is now.
QPoint pointer()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return {-1, -1};
    Window root, child;
    int rx = -1, ry = -1, wx, wy;
    unsigned int mask;
    XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask);
    XCloseDisplay(x);
    return {rx, ry};
}

// The names of the viewable top-level windows the window manager lists.
QStringList managedWindowNames()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return {};
    const Atom netName = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
    QStringList names;
    for (const Window window : rootWindowList(x, "_NET_CLIENT_LIST")) {
        XWindowAttributes attributes;
        Atom type;
        int format;
        unsigned long length, rest;
        unsigned char *name = nullptr;
        if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable
            && XGetWindowProperty(x, window, netName, 0, 256, False, utf8, &type, &format, &length, &rest, &name) == Success
            && name)
            names << QString::fromUtf8(reinterpret_cast<char *>(name));
        if (name)
            XFree(name);
    }
    XCloseDisplay(x);
    return names;
}

// The name of the window the keyboard goes to now (or of the nearest
// ancestor that has one: a frame's client is inside it).
QString focusedWindowName()
{
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return {};
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    QString name = focused == None ? QStringLiteral("none") : focused == PointerRoot ? QStringLiteral("the pointer root")
                                                                                    : QStringLiteral("0x%1").arg(focused, 0, 16);
    char *text = nullptr;
    if (focused != None && focused != PointerRoot && XFetchName(x, focused, &text) && text) {
        name += QStringLiteral(" \"%1\"").arg(QString::fromUtf8(text));
        XFree(text);
    }
    XCloseDisplay(x);
    return name;
}

// Processor time a process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After the command's closing parenthesis: state, then utime at 12 and stime at 13.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

QRect leftMonitor()
{
    QRect left = QGuiApplication::primaryScreen()->geometry();
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().x() < left.x())
            left = screen->geometry();
    return left;
}

QRect rightMonitor()
{
    QRect right = leftMonitor();
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().x() > right.x())
            right = screen->geometry();
    return right;
}

// The program with keyboard protection, restore verification and a restore
// PIN on, a rest over both monitors, and a window of the test's own focused
// before it.
class ProtectedRest
{
public:
    // With `clickedWindow`, the test's window lies there, light, and is
    // made active by a click as a user does, not by the test itself.
    void start(const QRect &clickedWindow = {})
    {
        if (clickedWindow.isEmpty()) {
            log.emplace();
            log->focus();
        } else {
            log.emplace(clickedWindow, true);
            ASSERT_TRUE(waitFor([&] {
                shown = placeOf(log->window()).intersected(rightMonitor());
                return !shown.isEmpty() && brightnessAt(shown.center()) > 200;
            })) << "the user's window shows";
            clickAt(shown.center());
            ASSERT_TRUE(waitFor([&] { return activeWindow() == log->window() && log->hasFocus(); }))
                << "the window manager makes the clicked window active";
        }
        startTheProgram(!clickedWindow.isEmpty());
        if (!clickedWindow.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return activeWindow() == log->window() && log->hasFocus(); }, 3000))
                << "the clicked window lost the keyboard as the program started, to " << focusedWindowName().toStdString();
        }
        startARest();
        if (::testing::Test::HasFatalFailure())
            return;
        if (clickedWindow.isEmpty()) {
            ASSERT_TRUE(log->keysAreHeld()) << "keyboard protection holds the keys";
            return;
        }
        // Without the test moving the focus, which the window manager would see.
        QThread::msleep(1000);
        log->clear();
        xdotool({QStringLiteral("type"), QStringLiteral("a")});
        QThread::msleep(300);
        ASSERT_EQ(log->typed(), QString()) << "keyboard protection holds the keys";
    }

    // With a PIN and keyboard protection, at its first start unless `setUp`:
    // the setup guide a first start opens takes the keyboard.
    void startTheProgram(bool setUp)
    {
        app.prepareSettings = [this, setUp](UserDefaults &settings) {
            settings.setValue(QStringLiteral("onboardingPresented"), setUp);
            settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
            settings.setValue(RestoreSettingKeys::kPINLength, 4);
            FileSecretStore store(app.home + QStringLiteral("/data/") + QLatin1String(AppPaths::kBundleIdentifier)
                                  + QStringLiteral("/secrets"));
            EXPECT_FALSE(NimboRestorePINStore(store, QString::fromLatin1(AppPaths::kBundleIdentifier))
                             .save({NimboRestorePIN::record(kPIN, 4).bytes, {}}, 4));
        };
        RestoreControlsProcess::start(app, QStringLiteral("xcb"), true);
    }

    // Over both monitors, from the left one.
    void startARest()
    {
        moveTo(leftMonitor().center());
        ASSERT_TRUE(RestoreControlsProcess::startRest(app, 2));
        ASSERT_EQ(app.result(QStringLiteral("get_status")).value(QStringLiteral("restore_verification_method")).toString(),
                  QStringLiteral("nimbrella_pin"));
    }

    QJsonObject status() { return app.callOverSocket(QStringLiteral("get_status")).value(QStringLiteral("result")).toObject(); }
    bool pending() { return status().value(QStringLiteral("verification_pending")).toBool(); }
    bool resting() { return status().value(QStringLiteral("resting")).toBool(); }

    // The restore button of `monitor` once it shows there, the pointer brought over.
    QPoint buttonOn(const QRect &monitor)
    {
        moveTo(monitor.center());
        const QPoint pupil = restoreButtonPupil(monitor);
        EXPECT_TRUE(waitFor([&] { return brightnessAt(pupil) > 200; }, 40000))
            << "the restore button shows on the monitor at " << monitor.x();
        return pupil;
    }

    // The window the keys go to has stayed the same for a while, one of the
    // program's. The server's focus tells: a window manager names the window
    // active that it last gave the keyboard, also when a cover it does not
    // manage took it since.
    bool focusSettles() { return focusSettlesAwayFrom(log->window()); }
    bool focusSettlesAwayFrom(unsigned long usersWindow)
    {
        const auto keyWindow = [] {
            Display *x = XOpenDisplay(nullptr);
            if (!x)
                return 0ul;
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(x, &focused, &revert);
            XCloseDisplay(x);
            return focused == PointerRoot ? 0ul : focused;
        };
        return waitFor(
            [&] {
                const unsigned long first = keyWindow();
                if (!first || first == usersWindow)
                    return false;
                for (int i = 0; i < 15; ++i) {
                    QThread::msleep(100);
                    if (keyWindow() != first)
                        return false;
                }
                return true;
            },
            20000);
    }

    // The share of one processor the program used over a second and a half.
    double programLoad()
    {
        const qint64 before = cpuTicks(app.app.processId());
        QThread::msleep(1500);
        return double(cpuTicks(app.app.processId()) - before) / double(::sysconf(_SC_CLK_TCK)) / 1.5;
    }

    // The open prompt takes the PIN typed now, digit by digit, and the rest
    // ends; the pointer moves, the keyboard and the desktop come back, and a
    // second launch opens Settings.
    // With `keyboardBack`, keys typed afterwards reach the window that
    // had them before the rest without the test giving it the focus.
    void expectThePINToEndTheRest(bool keyboardBack = false)
    {
        EXPECT_TRUE(focusSettles()) << "the windows keep taking the focus from one another";
        EXPECT_LT(programLoad(), 0.5) << "the program keeps a processor busy with the prompt open";
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), kPIN});
        ASSERT_TRUE(waitFor([&] { return !resting(); })) << "the typed PIN did not reach the prompt whole";
        const QPoint to = leftMonitor().center() + QPoint(-123, 77);
        moveTo(to);
        EXPECT_TRUE(waitFor([&] { return pointer() == to; }, 5000)) << "the pointer is stuck";
        EXPECT_TRUE(waitFor([&] {
            return !managedWindowNames().join(QLatin1Char('\n')).contains(QStringLiteral("Nimbrella — "));
        })) << "a cover stays";
        log->clear();
        if (!keyboardBack)
            log->focus();
        // Typed as the user would, once they see the desktop again.
        QThread::msleep(keyboardBack ? 1000 : 0);
        xdotool({QStringLiteral("type"), QStringLiteral("ok")});
        EXPECT_TRUE(waitFor([&] { return log->typed() == QStringLiteral("ok"); }, 5000))
            << (keyboardBack ? "the keyboard did not go back to the window that had it, but to " : "the keyboard stays held")
            << (keyboardBack ? focusedWindowName().toStdString() : std::string());
        QProcess second;
        second.setProcessEnvironment(app.environment);
        second.start(app.executable(), {});
        EXPECT_TRUE(second.waitForFinished(15000)) << "a second launch hands over and ends";
        EXPECT_TRUE(waitFor([] { return managedWindowNames().contains(L("Nimbrella 设置")); })) << "Settings do not open";
    }

    std::optional<KeyLog> log;
    // Where the clicked window shows.
    QRect shown;
    AutomationProcess app;
};

bool canRun()
{
    return underWindowManager() && QGuiApplication::screens().size() >= 2;
}

const char *const kNeeds = "needs two X11 monitors under a window manager (run-on-xvfb.sh --two-monitors --window-manager)";

} // namespace

// Prompts opened and cancelled on either monitor, or followed to the other
// by a click there: the prompt open last takes the PIN, with the focus on
// one window. Right, Cancel, left once made the two covers take the
// keyboard from each other for good.
TEST(PINPromptUnderWindowManager, OneCoverHoldsTheKeyboardWhateverTheOrderOfThePrompts)
{
    if (!canRun())
        GTEST_SKIP() << kNeeds;
    struct Order
    {
        const char *name;
        bool firstOnTheRight;
        bool cancelled; // else the other cover is clicked with the prompt open
    };
    for (const Order &order : {Order{"right, Cancel, left", true, true}, Order{"left, Cancel, right", false, true},
                               Order{"right, then a click on the left cover", true, false}}) {
        SCOPED_TRACE(order.name);
        ProtectedRest rest;
        rest.start();
        const QRect first = order.firstOnTheRight ? rightMonitor() : leftMonitor();
        const QRect other = order.firstOnTheRight ? leftMonitor() : rightMonitor();
        const QPoint button = rest.buttonOn(first);
        clickAt(button);
        ASSERT_TRUE(waitFor([&] { return rest.pending(); })) << "the prompt opens";
        if (order.cancelled) {
            // Cancel lies under the button; the pointer goes off and back as a hand moves.
            QThread::msleep(1200);
            moveTo(button + QPoint(0, -300));
            clickAt(button);
            ASSERT_TRUE(waitFor([&] { return !rest.pending(); })) << "Cancel closes the prompt";
            ASSERT_TRUE(rest.resting());
            clickAt(rest.buttonOn(other));
            ASSERT_TRUE(waitFor([&] { return rest.pending(); })) << "the prompt opens on the other monitor";
        } else {
            clickAt(other.center() + QPoint(0, -200));
        }
        moveTo(other.center() + QPoint(0, -300));
        rest.expectThePINToEndTheRest();
    }
}

// Asked for by automation, with no click that gave a cover the focus.
TEST(PINPromptUnderWindowManager, APromptOpenedByAutomationTakesThePIN)
{
    if (!canRun())
        GTEST_SKIP() << kNeeds;
    ProtectedRest rest;
    rest.start();
    ASSERT_EQ(rest.app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}})
                  .value(QStringLiteral("state"))
                  .toString(),
              QStringLiteral("awaiting_verification"));
    rest.expectThePINToEndTheRest();
}

// The prompt opens with its Cancel under the pointer: the second click of a
// slow double-click lands there and must leave it open; a later one, on
// purpose, answers it.
TEST(PINPromptUnderWindowManager, ASlowDoubleClickOnTheRestoreButtonLeavesThePromptOpen)
{
    if (!canRun())
        GTEST_SKIP() << kNeeds;
    ProtectedRest rest;
    rest.start();
    const QPoint button = rest.buttonOn(leftMonitor());
    moveTo(button);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("600"), QStringLiteral("1")});
    QThread::msleep(1000);
    ASSERT_TRUE(rest.pending()) << "the double-click's second click cancelled the prompt";
    rest.expectThePINToEndTheRest();
}

// The user's light window on the right monitor, active by their click: a
// protected rest hides it behind the cover (xfwm4's compositor left the
// cover beneath it, denied full screen), a click where it lies brings
// neither it nor the panel above the covers, and once the PIN, typed on
// either monitor, ends the rest the keyboard goes back to it (xfwm4 without
// its compositor left it with no window).
TEST(PINPromptUnderWindowManager, TheCoversHideTheUsersWindowAndTheKeyboardGoesBackToIt)
{
    if (!canRun())
        GTEST_SKIP() << kNeeds;
    for (const bool promptOnTheRight : {true, false}) {
        SCOPED_TRACE(promptOnTheRight ? "the PIN typed on the right monitor" : "the PIN typed on the left monitor");
        const QRect right = rightMonitor();
        ProtectedRest rest;
        rest.start(QRect(right.x() + 280, right.y() + 300, 600, 400));
        if (HasFatalFailure())
            return;
        const qint64 program = rest.app.app.processId();
        const auto hidden = [&] { return medianBrightnessIn(rest.shown) < 100 && windowsAboveCovers(program).isEmpty(); };
        EXPECT_TRUE(waitFor(hidden, 20000)) << "above a cover: " << windowsAboveCovers(program).toStdString()
                                            << "; the window's place shows grey " << medianBrightnessIn(rest.shown);
        // A click where the window lies, as a user trying to reach it.
        clickAt(rest.shown.center());
        QThread::msleep(1500);
        EXPECT_TRUE(hidden()) << "after a click, above a cover: " << windowsAboveCovers(program).toStdString()
                              << "; the window's place shows grey " << medianBrightnessIn(rest.shown);
        const QRect prompt = promptOnTheRight ? right : leftMonitor();
        clickAt(rest.buttonOn(prompt));
        ASSERT_TRUE(waitFor([&] { return rest.pending(); })) << "the prompt opens";
        moveTo(prompt.center() + QPoint(0, -300));
        rest.expectThePINToEndTheRest(true);
    }
}

namespace {

// The id of the one window named `title`, 0 until it is mapped.
unsigned long windowNamed(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed().toULong();
}

} // namespace

// A toolkit's window of the user's on the right monitor has the keyboard by
// their click when the rest starts: the prompt keeps the keyboard as its
// cover leaves the window manager (xfwm4 handed it to the user's window),
// and once the PIN, typed on either monitor, ends the rest, what they type
// reaches that window with no click to give it back (xfwm4 kept it on a
// window of its own).
TEST(PINPromptUnderWindowManager, AfterTheRestTheKeysReachTheWindowThatHadThem)
{
    if (!canRun())
        GTEST_SKIP() << kNeeds;
    for (const bool promptOnTheRight : {true, false}) {
        SCOPED_TRACE(promptOnTheRight ? "the PIN typed on the right monitor" : "the PIN typed on the left monitor");
        KeyWindows::KeyWindowProgram user;
        ASSERT_TRUE(user.start());
        unsigned long id = 0;
        ASSERT_TRUE(waitFor([&] { return user.isShown() && (id = windowNamed(QStringLiteral("key window"))) != 0; }));
        const QRect right = rightMonitor();
        const QRect wanted(right.x() + 280, right.y() + 300, 600, 400);
        QRect shown;
        ASSERT_TRUE(waitFor([&] {
            const QString window = QString::number(id);
            xdotool({QStringLiteral("windowsize"), window, QString::number(wanted.width()), QString::number(wanted.height())});
            xdotool({QStringLiteral("windowmove"), window, QString::number(wanted.x()), QString::number(wanted.y())});
            shown = placeOf(id).intersected(right);
            return shown.width() > 100 && shown.height() > 100;
        })) << "the user's window never came onto the right monitor";
        ProtectedRest rest;
        rest.startTheProgram(true);
        clickAt(shown.center());
        ASSERT_TRUE(waitFor([&] { return activeWindow() == id && user.isActive(); })) << "the clicked window has the keyboard";
        rest.startARest();
        if (HasFatalFailure())
            return;
        const QRect prompt = promptOnTheRight ? right : leftMonitor();
        clickAt(rest.buttonOn(prompt));
        ASSERT_TRUE(waitFor([&] { return rest.pending(); })) << "the prompt opens";
        moveTo(prompt.center() + QPoint(0, -300));
        EXPECT_TRUE(rest.focusSettlesAwayFrom(id)) << "the windows keep taking the focus from one another";
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), kPIN});
        ASSERT_TRUE(waitFor([&] { return !rest.resting(); }))
            << "the typed PIN did not reach the prompt whole; the keyboard is with " << focusedWindowName().toStdString()
            << ", the user's window got \"" << user.typed().toStdString() << "\"";
        ASSERT_TRUE(waitFor([&] {
            return !managedWindowNames().join(QLatin1Char('\n')).contains(QStringLiteral("Nimbrella — "));
        })) << "a cover stays";
        EXPECT_TRUE(user.typed().isEmpty()) << "keys of the PIN reached the user's window";
        // Typed as the user would, once they see the desktop again.
        QThread::msleep(1500);
        xdotool({QStringLiteral("type"), QStringLiteral("ok")});
        EXPECT_TRUE(waitFor([&] { return user.typed() == QByteArray("ok"); }, 5000))
            << "the keyboard did not go back to the user's window, but to " << focusedWindowName().toStdString();
    }
}
