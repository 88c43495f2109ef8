// Runs against a stand-in org.freedesktop.Notifications on the session bus
// (run under dbus-run-session); skipped when there is no session bus.

#include "SchedulerFixture.h"

#include "platform/linux/FreedesktopNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {

class FakeNotificationsService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        calls.append({appName, replacesId, summary, body, actions, hints});
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    void CloseNotification(uint) {}
};

class FreedesktopNotificationsDBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")));
        if (!serviceBus->isConnected()
            || !serviceBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportAllSlots))
            GTEST_SKIP() << "cannot connect a second time to the session bus";
        // Parallel test processes share the bus: wait for the name to be free.
        const bool owned = QTest::qWaitFor([this] {
            return serviceBus->registerService(QStringLiteral("org.freedesktop.Notifications"));
        }, 20000);
        if (!owned)
            GTEST_SKIP() << "org.freedesktop.Notifications stays taken on this bus";
    }

    void TearDown() override
    {
        if (serviceBus) {
            serviceBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serviceBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        }
    }

    FakeNotificationsService service;
    std::unique_ptr<QDBusConnection> serviceBus;
};

} // namespace

TEST_F(FreedesktopNotificationsDBus, DueWaterReminderSendsOneNotify)
{
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone("Europe/Berlin"))};
    FreedesktopNotificationCenter center(clock, QDBusConnection::sessionBus());
    ASSERT_EQ(center.authorizationStatus(), NotificationAuthorizationStatus::authorized);
    SystemHealthReminderNotifications transport(center);
    auto defaults = TestSupport::freshDefaults();
    defaults->setValue(QStringLiteral("healthReminderHealthDelivery"), QStringLiteral("systemNotification"));
    HealthReminderScheduler scheduler(*defaults, transport, &center, clock);
    scheduler.setCalendarProvider([] { return berlin(); });
    scheduler.onPresentation = [](const HealthReminder &) { return false; };
    scheduler.start();
    QList<HealthReminder> list = scheduler.state().reminders;
    list[1].enabled = true;
    list[1].storedWeekdays.reset();
    scheduler.update(list);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(center.pendingRequests().size(), 1);
    EXPECT_TRUE(service.calls.isEmpty());

    // 10:30 is the next grid point of the 45-minute water reminder.
    for (int i = 0; i < 180; ++i) {
        clock.advance(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service.calls.isEmpty(); }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(service.calls.size(), 1);
    const auto &call = service.calls.first();
    EXPECT_EQ(call.appName, QStringLiteral("Nimbrella"));
    EXPECT_EQ(call.summary, QStringLiteral("Water reminder"));
    EXPECT_EQ(call.body, QStringLiteral("Have a glass of water."));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
}

TEST_F(FreedesktopNotificationsDBus, ActionsAreTakenOnlyFromTheServiceOwner)
{
    FakeClock clock;
    FreedesktopNotificationCenter center(clock, QDBusConnection::sessionBus());
    QSignalSpy invoked(&center, &NotificationCenter::actionInvoked);
    NotificationRequest request;
    request.identifier = QStringLiteral("nimbrella.mode-rule.1");
    request.content.title = QStringLiteral("Switch <b>mode</b>?");
    request.content.actions = {{QStringLiteral("switch"), QStringLiteral("Switch")}};
    ASSERT_TRUE(center.add(request));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service.calls.isEmpty(); }, 5000));
    EXPECT_EQ(service.calls.first().actions, (QStringList{QStringLiteral("switch"), QStringLiteral("Switch")}));
    EXPECT_EQ(service.calls.first().summary, QStringLiteral("Switch <b>mode</b>?"));
    QTest::qWait(50); // the reply carrying the id

    // A stranger on the bus cannot fake a click.
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    forged << uint(1) << QStringLiteral("switch");
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    stranger.send(forged);
    QTest::qWait(100);
    EXPECT_EQ(invoked.size(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));

    serviceBus->send(forged);
    ASSERT_TRUE(QTest::qWaitFor([&invoked] { return invoked.size() == 1; }, 5000));
    EXPECT_EQ(invoked.first().at(0).toString(), QStringLiteral("nimbrella.mode-rule.1"));
    EXPECT_EQ(invoked.first().at(1).toString(), QStringLiteral("switch"));
}

TEST(FreedesktopNotificationsWithoutService, ReportsDeniedAndRefusesRequests)
{
    FakeClock clock;
    FreedesktopNotificationCenter center(clock, QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_EQ(center.authorizationStatus(), NotificationAuthorizationStatus::denied);
    NotificationRequest request;
    request.identifier = QStringLiteral("x");
    QString error;
    EXPECT_FALSE(center.add(request, &error));
    EXPECT_FALSE(error.isEmpty());
}

#include "FreedesktopNotificationsDBusTest.moc"
