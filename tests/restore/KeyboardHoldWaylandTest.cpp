// The real program on headless KWin with waybar as its tray host: during a
// rest that asks for the owner's password, started from the tray menu,
// nothing typed reaches another program's window beneath the covers once
// they are on screen, keyboard protection on or off: not the window that had
// the keyboard before (keys typed before the covers show may reach it), not
// the one KWin activates on Alt+Tab, not one opened during the rest. KWin hands each of them the
// keyboard, even from a surface of the overlay layer that asks for every
// key; the covers take it back. Run by tests/support/run-on-wayland.sh;
// skipped elsewhere.
#include "RestoreControlsProcess.h"
#include "support/KeyWindow.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandTrayHosts.h"
#include "support/WaylandVirtualInput.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using KeyWindows::KeyWindowProgram;
using WaylandTest::Waybar;

TEST(KeyboardHeldOnKWin, NothingTypedDuringARestReachesAWindowBeneath)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || WaylandTest::compositor() != QLatin1String("kwin"))
        GTEST_SKIP() << "needs headless KWin (tests/support/run-on-wayland.sh --kwin)";
    if (QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty())
        GTEST_SKIP() << "waybar, the tray host, is not installed";
    WaylandVirtualInput input(WaylandTest::outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "KWin lends the test no keyboard";
    Waybar bar;
    ASSERT_TRUE(bar.start()) << "waybar offers no tray";
    const QPoint trayIcon(12, 15);

    for (const bool protection : {false, true}) {
        SCOPED_TRACE(protection ? "keyboard protection on" : "keyboard protection off");
        KeyWindowProgram before;
        ASSERT_TRUE(before.startWithKeyboard([&] { input.press(KEY_A); }))
            << "keys never reach the other window: the check would prove nothing";

        AutomationProcess app;
        app.prepareSettings = [protection](UserDefaults &settings) {
            settings.setValue(QStringLiteral("onboardingPresented"), true);
            settings.setValue(QStringLiteral("verifyRestore"), true);
            settings.setValue(QStringLiteral("nimboKeyboardProtection"), protection);
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
        ASSERT_TRUE(waitUntil([] { return Waybar::items() == 1; })) << "the program's icon never reached the tray";
        ASSERT_TRUE(waitUntil([&] {
            const QByteArray typed = before.typed();
            input.press(KEY_A);
            return waitUntil([&] { return before.typed() != typed; }, 300);
        })) << "the program took the keyboard before the rest";
        settle(300);
        QByteArray typed = before.typed();

        // The menu opens at the pointer; its first item starts a rest over
        // every display. Typing on meanwhile: no key reaches the window
        // while the menu closes and the covers come. Nothing tells from
        // outside that the menu shows: a click that came too early is made
        // again, later. Automation answers nothing but the rest switch
        // during a protected rest.
        const auto resting = [&] { return !app.call(QStringLiteral("list_rest_displays")).value(QStringLiteral("ok")).toBool(); };
        bool started = false;
        for (int attempt = 1; attempt <= 4 && !started; ++attempt) {
            input.click(trayIcon);
            settle(1000 * attempt);
            input.click(trayIcon + QPoint(40, 14));
            for (int i = 0; i < 40; ++i) {
                input.press(KEY_X);
                settle(25);
            }
            started = waitUntil(resting, 3000);
            if (!started) {
                input.click(QPoint(900, 700)); // beside the menu: closed
                settle(300);
                typed = before.typed(); // what went to the window without a rest
            }
        }
        ASSERT_TRUE(started) << "the tray menu started no rest";
        // Keys typed before the covers are on screen may still reach the
        // window that had the keyboard (on a busy machine for a second or
        // more); once a cover has taken the keyboard nothing more does, and
        // a key held across the start stops repeating there.
        EXPECT_TRUE(waitUntil([&] { return !before.isActive(); }, 15000)) << "no cover took the keyboard";
        settle(1000);
        typed = before.typed();
        for (int i = 0; i < 10; ++i) {
            input.press(KEY_X);
            settle(25);
        }
        settle(1000);
        EXPECT_EQ(before.typed(), typed) << "a key reached the window focused before once the covers held the keyboard";

        // KWin activates the window beneath; a cover takes the keyboard back.
        input.chord({KEY_LEFTALT, KEY_TAB});
        // Time to take the keyboard back; what counts is where keys go.
        settle(300);
        waitUntil([&] { return !before.isActive(); }, 3000);
        input.press(KEY_C);
        settle(300);
        EXPECT_EQ(before.typed(), typed) << "a key typed after Alt+Tab reached the window";

        KeyWindowProgram opened;
        ASSERT_TRUE(opened.start());
        ASSERT_TRUE(waitUntil([&] { return opened.isShown(); })) << "the new window never showed";
        settle(300);
        waitUntil([&] { return !opened.isActive(); }, 3000);
        input.press(KEY_D);
        settle(300);
        EXPECT_EQ(opened.typed(), QByteArray()) << "a key typed after a window opened reached it";
        EXPECT_EQ(before.typed(), typed) << "a key typed after a window opened reached the first";

        // The rest switch answers during a protected rest too.
        app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
    }
}

namespace {

// Asks the compositor something it answers on its main loop: by the answer
// it has read what the program sent it before.
bool compositorAnswers()
{
    if (WaylandTest::compositor() == QLatin1String("sway")) {
        QProcess version;
        version.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_version")});
        return version.waitForFinished(10000) && version.exitCode() == 0;
    }
    const QString address = qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS");
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::sessionBus()
                                            : QDBusConnection::connectToBus(address, QStringLiteral("kwin-answers"));
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                                             QStringLiteral("org.kde.KWin"), QStringLiteral("currentDesktop"));
    return bus.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Letters typed a few tens of milliseconds apart once the program has taken
// the request for a rest reach no other window, from the first: the
// keyboard is held before the covers have painted. Inside the whole Plasma
// session and on headless KWin and sway.
TEST(KeysAsARestStarts, NoLetterTypedOnceTheRestWasAskedForReachesTheWindowThatHadTheKeyboard)
{
    const QString compositor = WaylandTest::compositor();
    if (QGuiApplication::platformName() != QLatin1String("wayland")
        || (compositor != QLatin1String("plasma-session") && compositor != QLatin1String("kwin") && compositor != QLatin1String("sway")))
        GTEST_SKIP() << "needs a Plasma session, headless KWin or sway (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(WaylandTest::outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "the compositor lends the test no keyboard";

    // A key typed with Plasma's desktop focused opens its launcher: the
    // window is maximized, and typed into only once it has the keyboard.
    KeyWindowProgram other;
    ASSERT_TRUE(other.start(true));
    ASSERT_TRUE(waitUntil([&] { return other.isShown() && other.isActive(); }, 15000)) << "the other window never had the keyboard";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    const auto reachesTheWindow = [&] {
        return waitUntil([&] {
            const QByteArray typed = other.typed();
            input.press(KEY_A);
            return waitUntil([&] { return other.typed() != typed; }, 500);
        }, 15000);
    };
    ASSERT_TRUE(reachesTheWindow()) << "keys never reach the other window: the check would prove nothing";

    for (int rest = 1; rest <= 3; ++rest) {
        SCOPED_TRACE(rest);
        const QByteArray before = other.typed();
        ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), true}, {QStringLiteral("scope"), QStringLiteral("all")}})
                      .value(QStringLiteral("covered_displays"))
                      .toInt(),
                  QGuiApplication::screens().size());
        ASSERT_TRUE(compositorAnswers());
        for (int i = 0; i < 10; ++i) {
            input.press(KEY_X);
            settle(35);
        }
        settle(1000);
        EXPECT_EQ(other.typed(), before) << "letters typed as the rest started reached the window that had the keyboard";
        app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
        ASSERT_TRUE(waitUntil([&] { return other.isActive(); }, 15000)) << "the other window never had the keyboard back";
        ASSERT_TRUE(reachesTheWindow()) << "keys no longer reach the other window after the rest";
    }
}
