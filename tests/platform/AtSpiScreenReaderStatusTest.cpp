// Whether a screen reader runs, from each sign a session gives of one: the
// accessibility bus's record, a client listening there for focus changes
// (Orca started by hand sets nothing else), and GNOME's key through the
// settings portal. Run on a session bus of its own (it starts the
// accessibility bus there); skipped without one or without at-spi2-core.
#include "platform/linux/AtSpiScreenReaderStatus.h"

#include "support/StandInSettingsPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The registry uses one name for both its service and its interface, so the calls below pass this
// constant twice.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRegistryPath = QStringLiteral("/org/a11y/atspi/registry");

// The property setter takes a D-Bus variant, so the boolean is wrapped in QDBusVariant; a bare one
// would be sent with the wrong signature. The call waits for the reply, but its outcome is not
// checked.
void setStatus(bool screenReader)
{
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set")
        << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
        << QVariant::fromValue(QDBusVariant(screenReader)));
}

// Another program on the accessibility bus that listens for `events`, as an
// assistive technology does.
class Listener
{
public:
    // The name must differ between listeners alive at the same time: Qt hands out the existing
    // connection for a known name, and two listeners would then be one client on the bus.
    Listener(const QString &address, const QString &name) : m_name(name)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    ~Listener() { leave(); }
    // Waits for the registry's reply, so on true the registration is already in place. An error or
    // a timeout gives false.
    bool listen(const QString &event)
    {
        const QDBusMessage reply = m_bus->call(
            QDBusMessage::createMethodCall(kRegistry, kRegistryPath, kRegistry, QStringLiteral("RegisterEvent"))
            << event << QStringList() << QString());
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    // Withdraws one event only; others this client registered stay.
    void stopListening(const QString &event)
    {
        m_bus->call(QDBusMessage::createMethodCall(kRegistry, kRegistryPath, kRegistry, QStringLiteral("DeregisterEvent"))
                    << event);
    }
    // Leaves without deregistering, as a program that exits would. The connection is reference
    // counted, so the own handle is dropped before Qt is told to disconnect. A second call, such
    // as the destructor's after an explicit leave(), does nothing.
    void leave()
    {
        if (!m_bus)
            return;
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

private:
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

class AtSpiScreenReaderStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        // A skip in SetUp also keeps the test body from running, so the tests can rely on
        // `address` being filled.
        if (!session.isConnected())
            GTEST_SKIP() << "needs a session bus";
        // Asking for the address can start the accessibility bus, hence the generous ten seconds.
        const QDBusMessage reply = session.call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core)";
        address = reply.arguments().first().toString();
        // The record lives on the bus and not in the fixture, so a value left by an earlier test
        // would carry over.
        setStatus(false);
    }

    QString address;
};

} // namespace

// Needs no bus, so it is a plain TEST and runs even where the fixture's tests are skipped.
TEST(AtSpiScreenReaderStatusEvents, AListenerFollowsTheFocusByTheEventsItAsksFor)
{
    // Letter case does not matter, and StateChanged and state-changed are the same. A shorter name
    // covers everything below it: "Object:" includes focus changes, and an empty name includes all
    // events. "Focusable" shares its beginning with "Focused" but is a different event.
    const struct
    {
        const char *event;
        bool followsFocus;
    } cases[] = {
        {"Object:StateChanged:Focused", true}, {"object:state-changed:focused", true}, {"Focus::", true},
        {"focus:", true},                      {"object:state-changed:", true},        {"Object:", true},
        {"", true},                            {"object:state-changed:showing", false}, {"Object:StateChanged:Focusable", false},
        {"window:activate", false},            {"Object:TextCaretMoved:", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AtSpiScreenReaderStatus::followsFocus(QString::fromLatin1(c.event)), c.followsFocus) << c.event;
}

TEST_F(AtSpiScreenReaderStatusTest, AClientFollowingTheFocusIsAScreenReaderUntilItStopsOrLeaves)
{
    AtSpiScreenReaderStatus status(QDBusConnection::sessionBus());
    QSignalSpy changes(&status, &ScreenReaderStatus::changed);
    // Nothing signals that a status stays off, so the negative checks wait a fixed time, while the
    // positive ones poll and end early.
    QTest::qWait(300);
    EXPECT_FALSE(status.isRunning());

    // A tool that only watches windows show is no screen reader.
    Listener tool(address, QStringLiteral("tool"));
    ASSERT_TRUE(tool.listen(QStringLiteral("object:state-changed:showing")));
    QTest::qWait(300);
    EXPECT_FALSE(status.isRunning());

    Listener reader(address, QStringLiteral("reader"));
    // Two registrations by one client turn the status on once, so the spy holds one change, not
    // two.
    ASSERT_TRUE(reader.listen(QStringLiteral("object:state-changed:focused")));
    ASSERT_TRUE(reader.listen(QStringLiteral("focus:")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.isRunning(); }, 5000));
    EXPECT_EQ(changes.size(), 1);
    reader.stopListening(QStringLiteral("object:state-changed:focused"));
    QTest::qWait(300);
    EXPECT_TRUE(status.isRunning()) << "it still follows the focus";
    // The "focus:" registration is still open at this point, so the status has to notice the
    // client's departure itself.
    reader.leave();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status.isRunning(); }, 5000));
    EXPECT_EQ(changes.size(), 2);

    // One already listening when the program starts is found too.
    Listener early(address, QStringLiteral("early"));
    // Registered before `later` exists, so no announcement can reach it; it has to ask who is
    // listening already.
    ASSERT_TRUE(early.listen(QStringLiteral("Object:StateChanged:Focused")));
    AtSpiScreenReaderStatus later(QDBusConnection::sessionBus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.isRunning(); }, 5000));
}

TEST_F(AtSpiScreenReaderStatusTest, TheBusesRecordAndTheDesktopsKeyEachSaySo)
{
    StandInSettingsPortal portal;
    ASSERT_TRUE(portal.start());
    const QString gnome = QStringLiteral("org.gnome.desktop.a11y.applications");
    const QString key = QStringLiteral("screen-reader-enabled");
    // Set before the status is constructed, to check the value read at the start; the changes
    // further down check that it is followed.
    portal.set(gnome, key, true);
    {
        // The inner scope ends this status before the last part builds a new one.
        AtSpiScreenReaderStatus status(QDBusConnection::sessionBus());
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.isRunning(); }, 5000)) << "the key read at start";
        portal.change(gnome, key, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !status.isRunning(); }, 5000));
        // Another key of the same name elsewhere says nothing.
        portal.change(QStringLiteral("org.gnome.desktop.interface"), key, true);
        QTest::qWait(300);
        EXPECT_FALSE(status.isRunning());

        // The desktop's key is off here, so the bus's record has to be enough by itself.
        setStatus(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.isRunning(); }, 5000)) << "the bus's own record, followed";
        // Turned on before the record goes off, so one sign holds throughout. The status ends only
        // when both are off.
        portal.change(gnome, key, true);
        setStatus(false);
        QTest::qWait(300);
        EXPECT_TRUE(status.isRunning()) << "the desktop still says so";
        portal.change(gnome, key, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !status.isRunning(); }, 5000));
    }
    // Text where a boolean belongs is no answer.
    portal.set(gnome, key, QStringLiteral("true"));
    // The bus's record is off by now, so only the text value could turn this new status on.
    AtSpiScreenReaderStatus status(QDBusConnection::sessionBus());
    QTest::qWait(500);
    EXPECT_FALSE(status.isRunning());
}
