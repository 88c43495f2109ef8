// Idle time from a stand-in org.gnome.Mutter.IdleMonitor on the session bus
// (run under dbus-run-session; skipped without a session bus).
#include "platform/fake/FakeClock.h"
#include "platform/linux/MutterIdleMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers the monitor's calls over the bus and records the watches it asks for. Time does not pass
// by itself here: a test sets idleTime and sends the watch events with fire.
class FakeIdleMonitorService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    quint64 idleTime = 0;
    QList<quint64> idleWatches;
    QList<uint> activeWatches;
    // Both kinds of watch draw from this one counter, so an id names a single watch: the first
    // idle watch gets 1, the active watch after it 2.
    uint next = 1;

    void fire(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(MutterIdleMonitor::kPath),
                                                         QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("WatchFired"));
        signal << id;
        bus->send(signal);
    }
    // Has to be set before fire is called; the fixture does so and owns the connection.
    QDBusConnection *bus = nullptr;

public slots:
    // The slots are exported under their C++ names, so these must match the D-Bus methods exactly.
    quint64 GetIdletime() { return idleTime; }
    uint AddIdleWatch(quint64 interval)
    {
        idleWatches.append(interval);
        return next++;
    }
    uint AddUserActiveWatch()
    {
        activeWatches.append(next);
        return next++;
    }
    void RemoveWatch(uint) {}
};

class MutterIdle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // A connection of its own, so that the monitor on the ordinary session bus sees the
        // service as another client whose name can come and go.
        serviceBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-mutter")));
        service.bus = serviceBus.get();
        ASSERT_TRUE(serviceBus->registerObject(QLatin1String(MutterIdleMonitor::kPath), &service, QDBusConnection::ExportAllSlots));
        // Tried again until it succeeds, as the name can still be taken by an earlier owner.
        ASSERT_TRUE(QTest::qWaitFor([this] { return serviceBus->registerService(QLatin1String(MutterIdleMonitor::kService)); }, 20000));
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too, when no connection was made.
        if (serviceBus) {
            serviceBus->unregisterService(QLatin1String(MutterIdleMonitor::kService));
            serviceBus->unregisterObject(QLatin1String(MutterIdleMonitor::kPath));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-mutter"));
        }
    }

    FakeClock clock;
    FakeIdleMonitorService service;
    std::unique_ptr<QDBusConnection> serviceBus;
};

} // namespace

// The idle watch's event starts the count, the clock carries it, the
// user-active watch (one-shot, added after each idle event) ends it.
TEST_F(MutterIdle, IdleWatchStartsTheCountAndTheActiveWatchEndsIt)
{
    MutterIdleMonitor monitor(clock, QDBusConnection::sessionBus());
    EXPECT_FALSE(monitor.idleSeconds().has_value()) << "unknown before the service answers";
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.idleSeconds().has_value(); }, 5000));
    EXPECT_EQ(*monitor.idleSeconds(), 0.0);
    // The interval is in milliseconds: the user counts as idle after one second.
    ASSERT_EQ(service.idleWatches, QList<quint64>{1000});

    // The first id handed out, that of the idle watch.
    service.fire(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *monitor.idleSeconds() > 0; }, 5000));
    clock.advance(90);
    // The event means that 1 second without input has already passed, and the clock adds 90.
    EXPECT_DOUBLE_EQ(*monitor.idleSeconds(), 91.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.activeWatches.size() == 1; }, 5000));

    service.fire(42); // someone else's watch
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(*monitor.idleSeconds(), 91.0);
    service.fire(service.activeWatches.first());
    EXPECT_TRUE(QTest::qWaitFor([&] { return *monitor.idleSeconds() == 0; }, 5000));
}

// A user already away at start counts from the service's reading; the
// service leaving makes the time unknown, its return registers again.
TEST_F(MutterIdle, StartsFromTheCurrentReadingAndFollowsTheServiceComingAndGoing)
{
    // In milliseconds, which the monitor gives as 300 seconds.
    service.idleTime = 300000;
    MutterIdleMonitor monitor(clock, QDBusConnection::sessionBus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.idleSeconds().value_or(0) > 0; }, 5000));
    EXPECT_DOUBLE_EQ(*monitor.idleSeconds(), 300.0);
    // Already idle at the start, the monitor asks for the active watch without any idle event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.activeWatches.size() == 1; }, 5000));

    serviceBus->unregisterService(QLatin1String(MutterIdleMonitor::kService));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.idleSeconds().has_value(); }, 5000));
    // Changed while the service is away, so the 0 read below can only come from a new reading.
    service.idleTime = 0;
    ASSERT_TRUE(serviceBus->registerService(QLatin1String(MutterIdleMonitor::kService)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.idleSeconds().has_value(); }, 5000));
    EXPECT_EQ(*monitor.idleSeconds(), 0.0);
    // One watch from the start and one after the return.
    EXPECT_EQ(service.idleWatches.size(), 2);
}

#include "MutterIdleMonitorTest.moc"
