// Global shortcuts inside a whole Plasma session (tests/support/run-on-wayland.sh
// --plasma-session): KDE's own portal and shortcut daemon bind them, the
// desktop lists them by what they do, and a key pressed through KWin reaches
// the program; skipped elsewhere.
#include "platform/HotKeyCodes.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <future>

namespace {

const QString kGlobalAccel = QStringLiteral("org.kde.kglobalaccel");

bool offered()
{
    // The probe blocks its thread on the bus while the portal starts.
    auto probe = std::async(std::launch::async, [] { return PortalGlobalShortcuts::isOffered(QDBusConnection::sessionBus()); });
    QTest::qWaitFor([&] { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    return probe.get();
}

QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kGlobalAccel, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

// The names the shortcut daemon shows for the component that holds shortcut
// `id` ("" key) and for each of its shortcuts, by shortcut id.
QMap<QString, QString> friendlyNamesOfComponentWith(const QString &id)
{
    const QDBusMessage components = call(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
                                         QStringLiteral("allComponents"));
    QList<QDBusObjectPath> paths;
    components.arguments().value(0).value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath &path : paths) {
        const QDBusMessage infos = call(path.path(), QStringLiteral("org.kde.kglobalaccel.Component"),
                                        QStringLiteral("allShortcutInfos"));
        if (infos.type() != QDBusMessage::ReplyMessage)
            continue;
        // a(ssssssaiai): shortcut, its name, component, its name, context, its name, keys, default keys.
        QMap<QString, QString> names;
        const QDBusArgument list = infos.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString shortcut, shortcutName, component, componentName, context, contextName;
            QList<int> keys, defaults;
            list.beginStructure();
            list >> shortcut >> shortcutName >> component >> componentName >> context >> contextName >> keys >> defaults;
            list.endStructure();
            names.insert(shortcut, shortcutName);
            names.insert(QString(), componentName);
        }
        list.endArray();
        if (names.contains(id))
            return names;
    }
    return {};
}

quint32 code(quint32 keysym) { return *HotKeyCodes::code(keysym); }

QStringList componentPaths()
{
    const QDBusMessage components = call(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
                                         QStringLiteral("allComponents"));
    QList<QDBusObjectPath> paths;
    components.arguments().value(0).value<QDBusArgument>() >> paths;
    QStringList names;
    for (const QDBusObjectPath &path : paths)
        names << path.path();
    return names;
}

// Another program's shortcut on a key, as KDE programs register theirs.
void holdKey(const QString &component, const QString &componentName, int key)
{
    const QStringList action{component, QStringLiteral("grab"), componentName, QStringLiteral("Grab")};
    call(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("doRegister"), {action});
    call(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setShortcut"),
         {action, QVariant::fromValue(QList<int>{key}), 2u});
}

QString shortcutFile()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    QFile file(config + QStringLiteral("/kglobalshortcutsrc"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(PlasmaGlobalShortcuts, TheDesktopBindsThemByWhatTheyDoAndTheirKeysReachTheProgram)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    ASSERT_TRUE(offered()) << "Plasma's portal offers global shortcuts";
    PortalGlobalShortcuts keys(QDBusConnection::sessionBus());
    QSignalSpy pressed(&keys, &HotKeys::pressed);
    const quint32 chord = HotKeyCodes::kCommand | HotKeyCodes::kOption | HotKeyCodes::kShift;
    ASSERT_EQ(keys.registerHotKey(7, code(XKB_KEY_a), chord, QStringLiteral("Start a short rest"), QStringLiteral("shortRest")), 0);
    ASSERT_EQ(keys.registerHotKey(8, code(XKB_KEY_z), chord, QStringLiteral("All displays")), 0);
    EXPECT_FALSE(keys.isBound(7)) << "not before the desktop said so";
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isBound(7) && keys.isBound(8); }, 30000))
        << "Plasma binds what it was asked for";

    // Under the name given, else the number.
    const QMap<QString, QString> names = friendlyNamesOfComponentWith(QStringLiteral("shortRest"));
    EXPECT_EQ(names.value(QStringLiteral("shortRest")), QStringLiteral("Start a short rest"));
    EXPECT_EQ(names.value(QStringLiteral("8")), QStringLiteral("All displays"));
    EXPECT_EQ(names.value(QString()), QStringLiteral("Nimbrella"));

    WaylandVirtualInput input(QSize(3840, 1080));
    ASSERT_TRUE(input.isReady()) << "KWin lends its fake input to the test";
    input.chord({KEY_LEFTMETA, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_A});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 10000)) << "the key pressed reaches the program";
    EXPECT_EQ(pressed.constFirst().value(0).toUInt(), 7u);

    // A changed set is bound again under the same name, as the user may
    // have given the keys others in the desktop's settings.
    keys.unregisterHotKey(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.isBound(7); }, 10000)) << "a new set waits for the desktop again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isBound(7); }, 30000));
    EXPECT_EQ(friendlyNamesOfComponentWith(QStringLiteral("shortRest")).value(QString()), QStringLiteral("Nimbrella"));
    pressed.clear();
    input.chord({KEY_LEFTMETA, KEY_LEFTALT, KEY_LEFTSHIFT, KEY_A});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 10000));
    EXPECT_EQ(pressed.constFirst().value(0).toUInt(), 7u);
}

// A key another program holds: KDE's portal still lists it with its key,
// but the shortcut daemon gave it none; it counts as refused, naming the
// holder, while the other key of the set is bound.
TEST(PlasmaGlobalShortcuts, AKeyAnotherProgramHoldsIsRefusedNamingIt)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    ASSERT_TRUE(offered()) << "Plasma's portal offers global shortcuts";
    // Meta+Alt+Shift+Q, as the daemon stores keys.
    holdKey(QStringLiteral("othertool"), QStringLiteral("Other Tool"), int(Qt::META | Qt::ALT | Qt::SHIFT | Qt::Key_Q));
    PortalGlobalShortcuts keys(QDBusConnection::sessionBus());
    keys.setSessionToken(QStringLiteral("NimbrellaRefusals"));
    const quint32 chord = HotKeyCodes::kCommand | HotKeyCodes::kOption | HotKeyCodes::kShift;
    ASSERT_EQ(keys.registerHotKey(1, code(XKB_KEY_q), chord, QStringLiteral("Taken")), 0);
    ASSERT_EQ(keys.registerHotKey(2, code(XKB_KEY_w), chord, QStringLiteral("Free")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isBound(2); }, 30000)) << "Plasma binds the free key";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.heldBy(1).isEmpty(); }, 10000)) << "the holder is named";
    EXPECT_FALSE(keys.isBound(1)) << "a key the desktop gave no one is not bound";
    EXPECT_EQ(keys.heldBy(1), QStringLiteral("Other Tool"));
    EXPECT_TRUE(keys.heldBy(2).isEmpty());
}

// Bindings made to leave nothing behind: once they go, KDE's daemon lists
// no component of theirs and its file keeps no group, also for what an
// earlier run killed before its end left there.
TEST(PlasmaGlobalShortcuts, BindingsThatLeaveNothingAreForgottenByTheDesktop)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    ASSERT_TRUE(offered()) << "Plasma's portal offers global shortcuts";
    const QString component = QStringLiteral("/component/NimbrellaPassing");
    const quint32 chord = HotKeyCodes::kCommand | HotKeyCodes::kOption | HotKeyCodes::kShift | HotKeyCodes::kControl;
    {
        // Left as a killed run leaves them.
        PortalGlobalShortcuts left(QDBusConnection::sessionBus());
        left.setSessionToken(QStringLiteral("NimbrellaPassing"));
        ASSERT_EQ(left.registerHotKey(1, code(XKB_KEY_e), chord, QStringLiteral("Left behind"), QStringLiteral("leftBehind")), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return left.isBound(1); }, 30000));
    }
    ASSERT_TRUE(componentPaths().contains(component)) << "the desktop keeps bindings by default";
    {
        PortalGlobalShortcuts keys(QDBusConnection::sessionBus());
        keys.setSessionToken(QStringLiteral("NimbrellaPassing"));
        keys.setLeavesNoBindings(true);
        ASSERT_EQ(keys.registerHotKey(1, code(XKB_KEY_r), chord, QStringLiteral("Passing"), QStringLiteral("passing")), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys.isBound(1); }, 30000));
        const QMap<QString, QString> names = friendlyNamesOfComponentWith(QStringLiteral("passing"));
        EXPECT_EQ(names.value(QString()), QStringLiteral("NimbrellaPassing"));
        EXPECT_FALSE(names.contains(QStringLiteral("leftBehind"))) << "what the earlier run left went first";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !componentPaths().contains(component); }, 10000))
        << qPrintable(friendlyNamesOfComponentWith(QStringLiteral("passing")).keys().join(QLatin1Char(',')));
    EXPECT_TRUE(QTest::qWaitFor([] { return !shortcutFile().contains(QLatin1String("[NimbrellaPassing]")); }, 10000))
        << qPrintable(shortcutFile());
}
