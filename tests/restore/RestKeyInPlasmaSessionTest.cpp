// The real program's All Displays key inside a whole Plasma session
// (tests/support/run-on-wayland.sh --plasma-session), pressed on KWin's fake
// keyboard: it ends a rest whose covers hold the keyboard (keyboard
// protection on), while KWin holds its own key bindings back, the program's
// global shortcuts among them. Skipped elsewhere.
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

namespace {

QDBusMessage globalAccel(const QString &path, const QString &interface, const QString &method)
{
    return QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), path, interface, method),
                                              QDBus::Block, 10000);
}

// Whether KDE's shortcut daemon lists a shortcut `id` of some component.
bool desktopLists(const QString &id)
{
    QList<QDBusObjectPath> paths;
    globalAccel(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents"))
            .arguments()
            .value(0)
            .value<QDBusArgument>()
        >> paths;
    for (const QDBusObjectPath &path : std::as_const(paths)) {
        const QDBusMessage reply = globalAccel(path.path(), QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("shortcutNames"));
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toStringList().contains(id))
            return true;
    }
    return false;
}

} // namespace

TEST(RestKeyInPlasma, TheAllDisplaysKeyEndsARestWhoseCoversHoldTheKeyboard)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    ASSERT_TRUE(waitUntil([] { return desktopLists(QStringLiteral("allDisplays")); }, 30000))
        << "KDE never bound the program's All Displays key";
    WaylandVirtualInput input(QSize(3840, 1080));
    ASSERT_TRUE(input.isReady()) << "KWin lends its fake input to the test";
    const auto covered = [&] { return app.result(QStringLiteral("get_status")).value(QStringLiteral("covered_displays")).toInt(); };
    const auto pressKey = [&] { input.chord({KEY_LEFTMETA, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_A}); };

    // KWin takes the key for the program while nothing holds the keyboard.
    pressKey();
    ASSERT_TRUE(waitUntil([&] { return covered() == 2; }, 15000)) << "the key covered " << covered() << " displays";
    // The covers hold the keyboard within moments of showing; a key pressed
    // before would go through KWin and prove nothing.
    settle(2000);
    pressKey();
    EXPECT_TRUE(waitUntil([&] { return covered() == 0; }, 10000)) << "the key left " << covered() << " displays covered";
    settle(500);
    EXPECT_EQ(covered(), 0) << "one press started another rest";
    app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
}
