// Runs against a stand-in org.freedesktop.Notifications on the session bus
// (run under dbus-run-session); skipped when there is no session bus.

#include "SchedulerFixture.h"

#include "platform/linux/FreedesktopNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <optional>

namespace {

// Plays the notification server: it records each Notify and answers with an id or, when failure is
// set, with an error. The class info gives the exported slots the interface name that clients
// call, and QDBusContext lets a slot send an error reply.
class FakeNotificationsService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Every following Notify is answered with this D-Bus error.
    QString failure;
    // The arguments of one Notify call, without the trailing timeout, which no test looks at.
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    // Parameter types and their order form the D-Bus signature, so changing one would keep the
    // client's call from reaching this slot.
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        // Recorded before the failure check, so a refused call counts as well and tests can wait
        // for it to arrive.
        calls.append({appName, replacesId, icon, summary, body, actions, hints});
        if (!failure.isEmpty()) {
            // The error is the reply to this call; the 0 returned after it is not sent.
            sendErrorReply(failure, QStringLiteral("too many notifications"));
            return 0;
        }
        // Ids start at 1 and follow the number of calls, refused ones included. The first
        // notification therefore has id 1, which the action test relies on.
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    void CloseNotification(uint) {}
};

// Puts the fake service on the session bus through a second connection. The code under test uses
// sessionBus(), so the two sides have different unique names and their messages pass through the
// real daemon.
class FreedesktopNotificationsDBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")));
        // The object is registered before the name is taken, so a client that sees the name appear
        // can call it at once.
        if (!serviceBus->isConnected()
            || !serviceBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportAllSlots))
            GTEST_SKIP() << "cannot connect a second time to the session bus";
        // Parallel test processes share the bus: wait for the name to be free.
        const bool owned = QTest::qWaitFor([this] {
            // Registration fails while another process owns the name, so it is tried again until
            // it succeeds or 20 seconds have passed.
            return serviceBus->registerService(QStringLiteral("org.freedesktop.Notifications"));
        }, 20000);
        if (!owned)
            GTEST_SKIP() << "org.freedesktop.Notifications stays taken on this bus";
    }

    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp; without a session bus there is no connection
        // to clean up.
        if (serviceBus) {
            // Giving up the name lets the next waiting test process take it.
            serviceBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serviceBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        }
    }

    FakeNotificationsService service;
    std::unique_ptr<QDBusConnection> serviceBus;
};

// The reminder engine over the desktop's notification centre, with the water
// reminder (every 45 minutes, by system notification) switched on.
struct WaterOverTheBus
{
    // Declaration order matters: the centre refers to the clock, the transport to the centre, and
    // the scheduler to all of these and the defaults. The scheduler is destroyed before them.
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone("Europe/Berlin"))};
    FreedesktopNotificationCenter center{clock, QDBusConnection::sessionBus()};
    SystemHealthReminderNotifications transport{center};
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    std::unique_ptr<HealthReminderScheduler> scheduler;
    int changes = 0;

    WaterOverTheBus()
    {
        // Stored before the scheduler is created, so the setting is in place whenever it is first
        // read.
        defaults->setValue(QStringLiteral("healthReminderHealthDelivery"), QStringLiteral("systemNotification"));
        scheduler = std::make_unique<HealthReminderScheduler>(*defaults, transport, &center, clock);
        scheduler->setCalendarProvider([] { return berlin(); });
        scheduler->onPresentation = [](const HealthReminder &) { return false; };
        scheduler->onChange = [this] { ++changes; };
        scheduler->start();
        // Works on a copy of the list; the change takes effect through update(). Index 1 is the
        // water reminder, as in water().
        QList<HealthReminder> list = scheduler->state().reminders;
        list[1].enabled = true;
        list[1].storedWeekdays.reset();
        scheduler->update(list);
    }
    // Refers into the scheduler's current state, so fetch it again after an update instead of
    // keeping the reference.
    const HealthReminder &water() const { return scheduler->state().reminders.at(1); }
};

} // namespace

TEST_F(FreedesktopNotificationsDBus, DueWaterReminderSendsOneNotify)
{
    WaterOverTheBus engine;
    // The service's presence is learnt from the bus later; the scheduler then
    // reads the permission again and schedules.
    ASSERT_TRUE(QTest::qWaitFor([&engine] { return engine.center.pendingRequests().size() == 1; }, 5000));
    EXPECT_EQ(engine.center.authorizationStatus(), NotificationAuthorizationStatus::authorized);
    EXPECT_TRUE(service.calls.isEmpty());

    // 10:30 is the next grid point of the 45-minute water reminder.
    for (int i = 0; i < 180; ++i) {
        // 180 steps of 10 seconds make 1800 seconds, which takes the clock from 10:00 to 10:30.
        engine.clock.advance(10);
        // Runs queued calls between steps, so that work posted at one clock time is done before
        // the clock moves on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service.calls.isEmpty(); }, 5000));
    // Leaves time for a second, unwanted Notify to arrive before the calls are counted.
    QTest::qWait(50);
    ASSERT_EQ(service.calls.size(), 1);
    const auto &call = service.calls.first();
    EXPECT_EQ(call.appName, QStringLiteral("Nimbrella"));
    EXPECT_EQ(call.summary, QStringLiteral("Water reminder"));
    EXPECT_EQ(call.body, QStringLiteral("Have a glass of water."));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));

    // Servers match the notification to the application menu entry that is
    // installed, and show that entry's name.
    const QString entryName = call.hints.value(QStringLiteral("desktop-entry")).toString();
    QFile entry(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources/desktop/") + entryName + QStringLiteral(".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << "no installed entry named " << entryName.toStdString();
    // Split into lines so that the Icon entry has to match as a whole, not just at its start.
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    // Run from the build folder, no icon theme has the entry's icon: the
    // notification names the picture's file, which servers load.
    const QString themed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                  QStringLiteral("icons/hicolor/scalable/apps/nimbrella.svg"));
    if (!themed.isEmpty()) {
        EXPECT_TRUE(lines.contains(QStringLiteral("Icon=") + call.icon)) << "icon " << call.icon.toStdString();
    } else {
        // Here the icon is a file URL. Its base name, such as nimbrella for nimbrella.svg, must be
        // the name in the entry's Icon line.
        const QUrl icon(call.icon);
        ASSERT_TRUE(icon.isLocalFile()) << "icon " << call.icon.toStdString();
        EXPECT_FALSE(QImage(icon.toLocalFile()).isNull()) << "no picture at " << call.icon.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Icon=") + QFileInfo(icon.toLocalFile()).completeBaseName()))
            << "not the entry's icon: " << call.icon.toStdString();
    }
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
    center.add(request);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service.calls.isEmpty(); }, 5000));
    // On the bus, actions are a flat list of alternating keys and labels, so one action gives two
    // strings.
    EXPECT_EQ(service.calls.first().actions, (QStringList{QStringLiteral("switch"), QStringLiteral("Switch")}));
    // The title goes out unchanged, with its angle brackets neither stripped nor escaped.
    EXPECT_EQ(service.calls.first().summary, QStringLiteral("Switch <b>mode</b>?"));
    QTest::qWait(50); // the reply carrying the id

    // A stranger on the bus cannot fake a click.
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    // Id 1 is the one the fake service gave to the first notification, so the signal differs from
    // a real click in its sender alone.
    forged << uint(1) << QStringLiteral("switch");
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    stranger.send(forged);
    // That nothing happens can only be seen by waiting; the signal gets 100 ms to arrive.
    QTest::qWait(100);
    EXPECT_EQ(invoked.size(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));

    // The same message from the connection that owns the service name is accepted. The bus id 1 is
    // translated back to the request's identifier, followed by the action key.
    serviceBus->send(forged);
    ASSERT_TRUE(QTest::qWaitFor([&invoked] { return invoked.size() == 1; }, 5000));
    EXPECT_EQ(invoked.first().at(0).toString(), QStringLiteral("nimbrella.mode-rule.1"));
    EXPECT_EQ(invoked.first().at(1).toString(), QStringLiteral("switch"));
}

TEST_F(FreedesktopNotificationsDBus, RefusedNotificationIsReportedWhenTheServiceAnswers)
{
    WaterOverTheBus engine;
    HealthReminderScheduler &scheduler = *engine.scheduler;
    // Waits for the permission first, so that the refusal below comes from the Notify reply and
    // not from a service still unknown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.authorizationStatus() == NotificationAuthorizationStatus::authorized; }, 5000));

    service.failure = QStringLiteral("org.freedesktop.Notifications.Error.ExcessNotificationGeneration");
    const int before = engine.changes;
    scheduler.deliverSystemPresentation(engine.water(), true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service.calls.isEmpty(); }, 5000));
    // The call reaches the service before its error reply gets back, so the error needs a wait of
    // its own.
    ASSERT_TRUE(QTest::qWaitFor([&scheduler] { return scheduler.hasSchedulingError(); }, 5000));
    EXPECT_GT(engine.changes, before);
    // The occurrence may be handed over again once the service takes it.
    EXPECT_FALSE(scheduler.lastSystemFallbacks().contains(engine.water().id));
    service.failure.clear();
    scheduler.deliverSystemPresentation(engine.water(), true);
    // The refused call is still in the list, so the accepted one makes two.
    ASSERT_TRUE(QTest::qWaitFor([this] { return service.calls.size() == 2; }, 5000));
}

// A bus that takes connections but answers nothing (its daemon is stopped).
TEST(FreedesktopNotificationsStartUp, DoesNotWaitForTheBus)
{
    // A private daemon, because stopping the shared session bus would freeze its other users too.
    QProcess daemon;
    // With --nofork the daemon stays the process whose id QProcess knows, so the stop and continue
    // signals reach it. It prints its address to standard output, descriptor 1.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "cannot start a private dbus-daemon";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    const QString name = QStringLiteral("stopped-bus");
    // Connecting needs answers from the daemon, so it must happen before the daemon is stopped.
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    ASSERT_TRUE(bus.isConnected());
    ::kill(pid_t(daemon.processId()), SIGSTOP);

    FakeClock clock;
    // An optional lets the centre be built inside the timed stretch and destroyed before its
    // connection is closed.
    std::optional<FreedesktopNotificationCenter> center;
    QElapsedTimer elapsed;
    elapsed.start();
    center.emplace(clock, bus);
    // No blocking call could have been answered: nothing is known yet.
    EXPECT_EQ(center->authorizationStatus(), NotificationAuthorizationStatus::notDetermined);
    EXPECT_LT(elapsed.elapsed(), 5000); // a blocking call would wait for the bus's 25-s timeout
    QSignalSpy changed(&*center, &NotificationCenter::authorizationChanged);

    // Once the bus answers, the absence of a service is known and announced.
    ::kill(pid_t(daemon.processId()), SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&changed] { return changed.size() == 1; }, 10000));
    EXPECT_EQ(center->authorizationStatus(), NotificationAuthorizationStatus::denied);
    center.reset();
    QDBusConnection::disconnectFromBus(name);
    // The daemon has to be running again by now: a stopped process does not act on the terminate
    // signal until it is continued.
    daemon.terminate();
    daemon.waitForFinished(5000);
}

TEST(FreedesktopNotificationsWithoutService, ReportsDeniedAndRefusesRequests)
{
    FakeClock clock;
    // No connection was opened under this name, so the object is a disconnected one. With no bus
    // to ask, the status is denied at once, not notDetermined as with a silent bus.
    FreedesktopNotificationCenter center(clock, QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_EQ(center.authorizationStatus(), NotificationAuthorizationStatus::denied);
    NotificationRequest request;
    request.identifier = QStringLiteral("x");
    // Stays empty until the callback runs, which tells a callback that never came from one with an
    // empty text.
    std::optional<QString> error;
    center.add(request, [&error](const QString &e) { error = e; });
    ASSERT_TRUE(error.has_value()); // refused at once, nothing to wait for
    EXPECT_FALSE(error->isEmpty());
}

#include "FreedesktopNotificationsDBusTest.moc"
