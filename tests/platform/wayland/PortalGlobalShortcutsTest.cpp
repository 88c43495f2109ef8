// Global shortcuts through a stand-in desktop portal on the session bus (run
// under dbus-run-session; skipped without a session bus).
#include "platform/HotKeyCodes.h"
#include "platform/linux/PortalGlobalShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <future>

namespace {

// The probe blocks its thread on the bus; the stand-in answers on this one.
bool offered()
{
    auto probe = std::async(std::launch::async, [] { return PortalGlobalShortcuts::isOffered(QDBusConnection::sessionBus()); });
    QTest::qWaitFor([&] { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return probe.get();
}

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's GlobalShortcuts as KDE's answers it: a session per
// CreateSession, bindings confirmed through Request responses. Serves the
// portal object and everything below it (requests, sessions).
class FakeShortcutsPortal : public QDBusVirtualObject
{
public:
    // Borrowed from the fixture, which sets it in SetUp. Only send() needs it, since handleMessage
    // is handed the connection to answer on.
    QDBusConnection *bus = nullptr;
    // One entry per CreateSession and per Close, in order of arrival. A refused session is listed
    // too, and a client that reuses its token adds the same path again.
    QStringList sessions, closed;
    QList<QMap<QString, QString>> bindings; // shortcut id -> preferred trigger, per BindShortcuts
    // Response code given to every request. Zero passes the results on; anything else sends an
    // empty map instead.
    uint refuseWith = 0;
    QStringList keyless; // shortcut ids listed back without a key

    // Emits a shortcut signal from the portal object. The argument types fix its D-Bus signature:
    // object path, string, unsigned 64-bit timestamp, options. A plain int as the timestamp would
    // change that signature.
    void send(const QString &signal, const QString &session, const QString &id)
    {
        QDBusMessage m = QDBusMessage::createSignal(kPortalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), signal);
        m << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        bus->send(m);
    }

    QString introspect(const QString &) const override { return {}; }

    // Returning false makes QtDBus answer with an error, so a branch that returns true has to send
    // its own reply first.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // A unique bus name such as :1.42 becomes 1_42, the form in which the portal puts the
        // caller into request and session paths.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        if (member == QLatin1String("Get") && message.path() == kPortalPath) {
            if (args.value(0).toString() != QLatin1String("org.freedesktop.portal.GlobalShortcuts"))
                return false;
            // Whichever property of the interface is asked for reads as 1. Properties.Get returns
            // its value inside a variant, hence the QDBusVariant.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        // Sessions have no object of their own here: the call arrives through the SubPath
        // registration, and its path tells which session is meant. Portal requests have a Close as
        // well, so the interface is checked too.
        if (member == QLatin1String("Close") && message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            // Caller 1_42 with token abc gets a path ending in session/1_42/abc. Nothing else goes
            // into it, so equal tokens from one caller give equal paths.
            const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                        .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            sessions << session;
            answer(message, connection, sender, options, {{QStringLiteral("session_handle"), QVariant::fromValue(QDBusObjectPath(session))}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            // The arguments are session, shortcuts, parent window and options, so the list is read
            // at index 1 and the options at 3.
            const auto shortcuts = qdbus_cast<QList<PortalShortcut>>(args.value(1));
            QMap<QString, QString> bound;
            for (const PortalShortcut &s : shortcuts)
                bound.insert(s.id, s.properties.value(QStringLiteral("preferred_trigger")).toString());
            // Stored before the answer goes out: a test that sees the entry can't assume that the
            // client has its response yet.
            bindings << bound;
            QList<PortalShortcut> listed;
            // Echoes the trigger asked for as the key given. With keyless holding "2", shortcut 1
            // comes back with its trigger and 2 with an empty description.
            for (const PortalShortcut &s : shortcuts)
                listed.append({s.id, {{QStringLiteral("trigger_description"), keyless.contains(s.id) ? QString() : bound.value(s.id)}}});
            answer(message, connection, sender, qdbus_cast<QVariantMap>(args.value(3)),
                   {{QStringLiteral("shortcuts"), QVariant::fromValue(listed)}});
            return true;
        }
        return false;
    }

private:
    // Plays both halves of a portal call: the method reply names a request object, and that
    // object's Response signal carries the outcome. The signal follows at once, so a client that
    // subscribes only after reading the reply may miss it; handle_token lets it work out the path
    // beforehand.
    void answer(const QDBusMessage &call, const QDBusConnection &connection, const QString &sender, const QVariantMap &options,
                const QVariantMap &results)
    {
        const QString path = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
                             + options.value(QStringLiteral("handle_token")).toString();
        connection.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        QDBusMessage m = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        m << refuseWith << (refuseWith == 0 ? results : QVariantMap());
        connection.send(m);
    }
};

class PortalShortcuts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // The BindShortcuts answer carries this list in a QVariant, which QtDBus can marshal only
        // once both types are registered.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        portal.bus = serviceBus.get();
        ASSERT_TRUE(serviceBus->registerVirtualObject(kPortalPath, &portal, QDBusConnection::SubPath));
        // Registering fails while the name has another owner, so it is tried again for up to 20
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return serviceBus->registerService(kPortal); }, 20000));
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp as well, and then there is no connection to undo.
        if (serviceBus) {
            serviceBus->unregisterService(kPortal);
            serviceBus->unregisterObject(kPortalPath);
            // connectToBus returns an existing connection of the same name, so this one is dropped
            // to let the next test open its own.
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        }
    }

    // The result is dereferenced unchecked: pass only keysyms that HotKeyCodes::code knows.
    static quint32 code(quint32 keysym) { return *HotKeyCodes::code(keysym); }

    // Declared before serviceBus, so it is destroyed after it.
    FakeShortcutsPortal portal;
    std::unique_ptr<QDBusConnection> serviceBus;
};

} // namespace

TEST(PortalShortcutTriggers, NameTheKeyAfterItsModifiers)
{
    using namespace HotKeyCodes;
    EXPECT_EQ(PortalGlobalShortcuts::trigger(*code(XKB_KEY_z), kControl | kOption), QStringLiteral("CTRL+ALT+z"));
    // SHIFT comes before LOGO although the flags are written the other way round: the order of the
    // text is fixed by trigger().
    EXPECT_EQ(PortalGlobalShortcuts::trigger(*code(XKB_KEY_F9), kCommand | kShift), QStringLiteral("SHIFT+LOGO+F9"));
    EXPECT_EQ(PortalGlobalShortcuts::trigger(*code(XKB_KEY_space), 0), QStringLiteral("space"));
    // A code without a key name gives no trigger at all, not a bare CTRL.
    EXPECT_EQ(PortalGlobalShortcuts::trigger(0xFFFF, kControl), std::nullopt);
}

// Every registration of a burst lands in one binding; a changed set gets a
// session of its own and the old one is closed, so only the current
// session's presses count.
TEST_F(PortalShortcuts, BindsEachSetInASessionAndReportsItsPresses)
{
    ASSERT_TRUE(offered());
    PortalGlobalShortcuts keys(QDBusConnection::sessionBus());
    QSignalSpy pressed(&keys, &HotKeys::pressed), released(&keys, &HotKeys::released);
    EXPECT_EQ(keys.registerHotKey(1, code(XKB_KEY_z), HotKeyCodes::kControl | HotKeyCodes::kOption), 0);
    EXPECT_EQ(keys.registerHotKey(2, code(XKB_KEY_F9), HotKeyCodes::kCommand), 0);
    // Refused on the spot, so the binding checked below holds shortcuts 1 and 2 only.
    EXPECT_EQ(keys.registerHotKey(3, 0xFFFF, 0), HotKeys::kInvalidKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bindings.size() == 1; }, 10000));
    EXPECT_EQ(portal.bindings[0], (QMap<QString, QString>{{"1", "CTRL+ALT+z"}, {"2", "LOGO+F9"}}));
    ASSERT_EQ(portal.sessions.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys.isBound(1) && keys.isBound(2); }, 10000)) << "as the portal answered";

    portal.send(QStringLiteral("Activated"), portal.sessions[0], QStringLiteral("2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 1; }, 10000));
    EXPECT_EQ(pressed[0], (QVariantList{2u, false}));
    portal.send(QStringLiteral("Deactivated"), portal.sessions[0], QStringLiteral("2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return released.size() == 1; }, 10000));
    EXPECT_EQ(released[0], (QVariantList{2u}));

    keys.unregisterHotKey(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bindings.size() == 2; }, 10000));
    EXPECT_EQ(portal.bindings[1], (QMap<QString, QString>{{"1", "CTRL+ALT+z"}}));
    ASSERT_EQ(portal.sessions.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.closed == QStringList{portal.sessions[0]}; }, 10000));
    // One name for every set: the desktop lists them under it, with the keys
    // the user gave them there.
    EXPECT_EQ(portal.sessions[1], portal.sessions[0]);
    // The removed shortcut's presses are not ours any more, nor another
    // session's.
    portal.send(QStringLiteral("Activated"), QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"), QStringLiteral("1"));
    portal.send(QStringLiteral("Activated"), portal.sessions[1], QStringLiteral("2"));
    // Sent last on purpose: signals from one connection arrive in order, so once this press is
    // counted the two before it have been passed over.
    portal.send(QStringLiteral("Activated"), portal.sessions[1], QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 2; }, 10000));
    EXPECT_EQ(pressed[1], (QVariantList{1u, false}));
    QTest::qWait(50);
    EXPECT_EQ(pressed.size(), 2);

    keys.unregisterHotKey(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.closed.size() == 2; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(portal.sessions.size(), 2) << "no session for an empty set";

    ASSERT_TRUE(serviceBus->unregisterService(kPortal));
    EXPECT_FALSE(offered()) << "without a portal";
}

TEST_F(PortalShortcuts, ARefusedSessionBindsNothing)
{
    portal.refuseWith = 1; // the user cancelled
    PortalGlobalShortcuts keys(QDBusConnection::sessionBus());
    EXPECT_EQ(keys.registerHotKey(1, code(XKB_KEY_z), HotKeyCodes::kControl), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.sessions.size() == 1; }, 10000));
    // Leaves time for the refusal to come back, and for a mistaken BindShortcuts to show up.
    QTest::qWait(100);
    EXPECT_TRUE(portal.bindings.isEmpty());
    EXPECT_FALSE(keys.isBound(1));
}

// A shortcut the desktop lists back without a key is one nothing presses.
TEST_F(PortalShortcuts, OnlyWhatTheDesktopGaveAKeyCountsAsBound)
{
    portal.keyless = {QStringLiteral("2")};
    PortalGlobalShortcuts keys(QDBusConnection::sessionBus());
    QSignalSpy changed(&keys, &HotKeys::bindingsChanged);
    EXPECT_EQ(keys.registerHotKey(1, code(XKB_KEY_z), HotKeyCodes::kControl), 0);
    EXPECT_EQ(keys.registerHotKey(2, code(XKB_KEY_F9), HotKeyCodes::kCommand), 0);
    // isBound(2) is false before the portal answers too, so the check below means something only
    // after this signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10000));
    EXPECT_TRUE(keys.isBound(1));
    EXPECT_FALSE(keys.isBound(2));
}
