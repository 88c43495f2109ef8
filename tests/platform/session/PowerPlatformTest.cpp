/*
 * Runs the Linux power code against a mocked UPower, mocked inhibit services and a temporary
 * folder laid out like sysfs, with a fake clock driving its timers. The base fixture starts the
 * mock bus and skips the test if it cannot; the derived one adds services that log the inhibit
 * calls they get. Tests change the mocked state over the bus or in the folder, then let the event
 * loop run until the object under test has caught up. Only the test of many rests starts threads
 * of its own, to keep changes coming while the main thread works.
 */
#include "LogindMock.h"

#include "main/rest/NimboRestPowerController.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/LogindPowerAssertions.h"
#include "platform/linux/SysfsPowerSupplies.h"
#include "platform/linux/UPowerPowerSource.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Used both as the bus name and as the interface whose property is set.
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kDisplayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Each attribute becomes one file in a folder named after the supply. Files not named in the map
// stay as they are, so a second call can change a single value: writing only "online" for AC keeps
// its "type" of Mains. A failed assertion ends this helper only; the calling test goes on.
void writeSupply(const QString &root, const QString &name, const QMap<QString, QString> &attributes)
{
    QDir(root).mkpath(name);
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        // WriteOnly truncates, so "Charging" fully replaces the longer "Discharging".
        QFile file(root + QLatin1Char('/') + name + QLatin1Char('/') + it.key());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sysfs ends its values with a newline, so the reader has to cope with one here too.
        file.write(it.value().toLatin1() + '\n');
    }
}

// The first reading has the mains offline, so the battery provides the power; the second has the
// mains back and the battery charging, from the same folder.
TEST(SysfsPowerSuppliesTest, readsMainsAndTheComputersOwnBatteries)
{
    QTemporaryDir root;
    writeSupply(root.path(), QStringLiteral("AC"), {{"type", "Mains"}, {"online", "0"}});
    writeSupply(root.path(), QStringLiteral("BAT0"), {{"type", "Battery"}, {"present", "1"}, {"status", "Discharging"},
                                                      {"energy_now", "45000000"}, {"energy_full", "50000000"}});
    // The scope "Device" marks a battery that powers a peripheral and not the computer, which is
    // why internal is false for it below.
    writeSupply(root.path(), QStringLiteral("hid-mouse"), {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"},
                                                           {"status", "Discharging"}});
    PowerSourcesInfo info = SysfsPowerSupplies::read(root.path());
    ASSERT_TRUE(info.readable);
    EXPECT_EQ(info.providing, PowerKind::battery);
    // Two supplies from three folders: the mains decides what provides the power but is not listed
    // as a supply. The assertion also guards the indexing that follows.
    ASSERT_EQ(info.supplies.size(), 2);
    EXPECT_TRUE(info.supplies[0].internal);
    // Energies are handed on in the file's own unit. Only their ratio matters for a charge level:
    // 45000000 of 50000000 is 90 %.
    EXPECT_EQ(info.supplies[0].current, 45000000.0);
    EXPECT_EQ(info.supplies[0].maximum, 50000000.0);
    EXPECT_EQ(info.supplies[0].state, PowerKind::battery);
    EXPECT_FALSE(info.supplies[1].internal);
    // This battery has no energy files, only a capacity in percent, so its maximum is 100.
    EXPECT_EQ(info.supplies[1].maximum, 100.0);

    writeSupply(root.path(), QStringLiteral("AC"), {{"online", "1"}});
    writeSupply(root.path(), QStringLiteral("BAT0"), {{"status", "Charging"}});
    info = SysfsPowerSupplies::read(root.path());
    EXPECT_EQ(info.providing, PowerKind::ac);
    EXPECT_EQ(info.supplies[0].state, PowerKind::ac);
    EXPECT_EQ(info.supplies[0].charging, true);
}

// Tells two cases apart that both yield no supplies: an empty folder is a valid answer and means
// mains power, while a folder that does not exist means nothing could be read.
TEST(SysfsPowerSuppliesTest, aDesktopWithoutSuppliesRunsOnMainsAndAMissingFolderIsUnreadable)
{
    QTemporaryDir root;
    const PowerSourcesInfo desktop = SysfsPowerSupplies::read(root.path());
    EXPECT_TRUE(desktop.readable);
    EXPECT_EQ(desktop.providing, PowerKind::ac);
    EXPECT_TRUE(desktop.supplies.isEmpty());

    EXPECT_FALSE(SysfsPowerSupplies::read(root.path() + QStringLiteral("/missing")).readable);
}

// Gives each test its own mock bus and fake clock. The sources are locals of the tests, so they
// are destroyed before the bus and the clock they were built with.
class UPowerPowerSourceTest : public ::testing::Test
{
protected:
    // The start returns an empty string on success and otherwise the reason. Skipping here also
    // keeps the test body from running, so a machine that cannot run the mock reports a skip and
    // not a failure.
    void SetUp() override
    {
        const QString reason = m_bus.start();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }
    // Returns an empty string once the service runs, else the reason. The JSON sets the state the
    // mock starts in, which a test can change later with setOnBattery.
    QString startUPower(bool onBattery)
    {
        return m_bus.startService(kUPower, {QStringLiteral("--template"), QStringLiteral("upower"), QStringLiteral("-p"),
                                            onBattery ? QStringLiteral("{\"OnBattery\": true}")
                                                      : QStringLiteral("{\"OnBattery\": false}")});
    }
    // The state uses UPower's numbers: 1 is charging, 2 is discharging. The energy is half the
    // percentage because the pack holds 50 Wh: 90 % gives 45 Wh, and 45 / 50 is the 0.9 a test
    // expects.
    bool setDisplayDevice(uint state, double percentage)
    {
        // Type 2 is a battery; energy in watt-hours of a 50 Wh pack.
        return m_bus.mockCall(kUPower, QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("SetupDisplayDevice"),
                              {2u, state, percentage, percentage / 2.0, 50.0, 10.0, qint64(3600), qint64(0), true,
                               QString(), 1u});
    }
    // Writes the property through the standard Properties interface, as any bus client would. The
    // result is true only for a real reply; an error or a time-out after 5 s gives false.
    bool setOnBattery(bool onBattery)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kUPower, QStringLiteral("/org/freedesktop/UPower"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Set"));
        // Set takes its value as a D-Bus variant. Without the QDBusVariant wrapper a plain boolean
        // would be sent and the signature would not match.
        call.setArguments({kUPower, QStringLiteral("OnBattery"), QVariant::fromValue(QDBusVariant(onBattery))});
        return m_bus.bus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    LogindMock m_bus;
    FakeClock m_clock;
};

TEST_F(UPowerPowerSourceTest, readsTheDisplayDeviceAndAnnouncesChangesToListeners)
{
    const QString reason = startUPower(true);
    ASSERT_TRUE(reason.isEmpty()) << reason.toStdString();
    ASSERT_TRUE(setDisplayDevice(2, 90.0));
    UPowerPowerSource source(m_bus.bus(), m_clock);
    // UPower's answer can come after the read that asked for it, so the first readings may not
    // show the battery yet. Reading is repeated until they do.
    ASSERT_TRUE(waitUntil([&] { return source.read().providing == PowerKind::battery; }));
    PowerSourcesInfo info = source.read();
    EXPECT_TRUE(info.readable);
    ASSERT_EQ(info.supplies.size(), 1);
    EXPECT_EQ(info.supplies[0].present, true);
    // Compares the ratio and not the two energies, so the test does not depend on the unit the
    // source reports in.
    EXPECT_DOUBLE_EQ(*info.supplies[0].current / *info.supplies[0].maximum, 0.9);
    EXPECT_EQ(info.supplies[0].state, PowerKind::battery);

    int changes = 0;
    QObject::connect(&source, &PowerSource::changed, [&] { ++changes; });
    // A new listener is noticed only when the event loop runs. This gives the source time to start
    // watching before the state changes.
    spin(100);
    ASSERT_TRUE(setOnBattery(false));
    // State 1 is charging, which the wait below looks for together with a change signal.
    ASSERT_TRUE(setDisplayDevice(1, 91.0));
    // Announced once UPower has answered; the two changes may come one by one.
    ASSERT_TRUE(waitUntil([&] { return changes > 0 && source.read().supplies.value(0).charging == true; }));
    info = source.read();
    EXPECT_EQ(info.providing, PowerKind::ac);
    EXPECT_EQ(info.supplies[0].state, PowerKind::ac);
    EXPECT_EQ(info.supplies[0].charging, true);
}

// UPower's signals go unheard while nobody listens: a reading kept from
// then is not what a new listener is given for long.
TEST_F(UPowerPowerSourceTest, aNewListenerIsGivenWhatChangedWhileNobodyListened)
{
    const QString reason = startUPower(true);
    ASSERT_TRUE(reason.isEmpty()) << reason.toStdString();
    ASSERT_TRUE(setDisplayDevice(2, 90.0));
    // Nobody connects to this source until both properties have changed, so up to then it learns
    // of UPower's state only through the reads.
    UPowerPowerSource source(m_bus.bus(), m_clock);
    ASSERT_TRUE(waitUntil([&] { return source.read().providing == PowerKind::battery; }));
    // The answers those reads asked for come in meanwhile (should one come
    // later, it brings the change below and the test shows nothing).
    spin(500);

    ASSERT_TRUE(setOnBattery(false));
    ASSERT_TRUE(setDisplayDevice(1, 91.0));
    int changes = 0;
    // The listener arrives after both changes, so no later signal from UPower can correct an old
    // reading. The source has to ask again by itself.
    QObject::connect(&source, &PowerSource::changed, [&] { ++changes; });
    EXPECT_TRUE(waitUntil([&] { return changes > 0 && source.read().providing == PowerKind::ac; }, 20000));
    EXPECT_EQ(source.read().supplies.value(0).charging, true);
}

// No UPower is started on the bus, so the source falls back to the folder it is given. Files send
// no change signals here, so a watched source has to look again on a timer of the fake clock.
TEST_F(UPowerPowerSourceTest, withoutUPowerItReadsSysfsAndLooksAgainWhileWatched)
{
    QTemporaryDir root;
    writeSupply(root.path(), QStringLiteral("AC"), {{"type", "Mains"}, {"online", "1"}});
    UPowerPowerSource source(m_bus.bus(), m_clock, root.path());
    EXPECT_EQ(source.read().providing, PowerKind::ac);

    int changes = 0;
    QObject::connect(&source, &PowerSource::changed, [&] { ++changes; });
    // Lets the source notice its listener and start the timer; without this the clock would
    // advance with no timer to fire.
    QCoreApplication::processEvents();
    m_clock.advance(31);
    // The supplies are unchanged, so nothing is announced. The same advance does bring a signal
    // below, once "online" has been rewritten.
    EXPECT_EQ(changes, 0);
    writeSupply(root.path(), QStringLiteral("AC"), {{"online", "0"}});
    m_clock.advance(31);
    EXPECT_EQ(changes, 1);
    // Mains that are present but offline mean battery power even though no battery is listed,
    // unlike the empty folder above, which means mains.
    EXPECT_EQ(source.read().providing, PowerKind::battery);

    // No one listening: no polling left behind.
    QObject::disconnect(&source, &PowerSource::changed, nullptr, nullptr);
    // The end of the watch is also handled from the event loop, so the timer goes away only here.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clock.activeTimerCount(), 0);
}

// Records each change of its watch and whether it came while a connect or
// disconnect of its signal was still under way.
class RecordingPowerSource : public PowerSource
{
public:
    // Only the watch is under test, so an empty reading will do.
    PowerSourcesInfo read() override { return {}; }
    // Raises the flag for exactly as long as f runs. A watchingChanged called directly from the
    // connect or disconnect in f is then recorded with true, one called later from the event loop
    // with false.
    template<typename F>
    void whileConnecting(F f)
    {
        m_connecting = true;
        f();
        m_connecting = false;
    }
    QList<std::pair<bool, bool>> changes; // watched, from inside a connect or disconnect

protected:
    // Asks isWatched at the moment of the call, so the list shows the state a real source would
    // act on.
    void watchingChanged() override { changes.append({isWatched(), m_connecting}); }

private:
    bool m_connecting = false;
};

TEST(PowerSourceWatchTest, theWatchChangesFromTheEventLoopOnceTheListenersHaveSettled)
{
    using Changes = QList<std::pair<bool, bool>>;
    RecordingPowerSource source;
    QObject listener;
    QMetaObject::Connection connection;
    source.whileConnecting([&] { connection = QObject::connect(&source, &PowerSource::changed, &listener, [] {}); });
    QCoreApplication::processEvents();
    // One entry: watched, and reported after the connect had returned. A report from inside the
    // connect would read {true, true}.
    EXPECT_EQ(source.changes, (Changes{{true, false}}));

    // Leaving and coming back before the loop runs again changes nothing.
    source.whileConnecting([&] { QObject::disconnect(connection); });
    source.whileConnecting([&] { connection = QObject::connect(&source, &PowerSource::changed, &listener, [] {}); });
    QCoreApplication::processEvents();
    EXPECT_EQ(source.changes, (Changes{{true, false}}));

    source.whileConnecting([&] { QObject::disconnect(connection); });
    QCoreApplication::processEvents();
    // This time the listener is still gone when the loop runs, so the end of the watch is
    // reported, again from outside the disconnect.
    EXPECT_EQ(source.changes, (Changes{{true, false}, {false, false}}));
}

// Each rest that ends drops the power watch and each that starts takes it
// again, while UPower keeps announcing changes: a subscription changed from
// inside the watch's disconnect once left the program waiting forever on
// a lock of Qt's D-Bus module.
TEST_F(UPowerPowerSourceTest, restsEndManyTimesWhileUPowerKeepsAnnouncingChanges)
{
    const QString reason = startUPower(true);
    ASSERT_TRUE(reason.isEmpty()) << reason.toStdString();
    ASSERT_TRUE(setDisplayDevice(2, 90.0));
    UPowerPowerSource source(m_bus.bus(), m_clock);

    NimboRestPowerController::Environment environment;
    // The controller reads its power state from the same source it listens to, so both the
    // readings and the watch go through the UPower connection under test.
    environment.powerSource = [&] { return NimboRestPowerSource::current(source.read()); };
    environment.now = [&] { return m_clock.bootTime(); };
    quint32 nextId = 0;
    // Assertions are only counted, starting at 1, so the bus traffic comes from the power source
    // and the flood alone.
    environment.createAssertion = [&](NimboRestPowerMode, double) { return std::optional<quint32>(++nextId); };
    environment.releaseAssertion = [](quint32) {};
    environment.clock = &m_clock;
    environment.powerNotifications = &source;
    NimboRestPowerController controller(nullptr, {NimboRestPowerMode::keepDisplayAwake, false, 20, 0, {}}, false,
                                        environment);

    // Both are shared between threads: the main thread writes them, the flood reads stop and the
    // watchdog reads both.
    std::atomic<bool> stop = false;
    std::atomic<int> restsEnded = 0;
    // The flood gets a connection of its own, so its blocking calls do not run on the one the
    // source listens to.
    QDBusConnection announcer = m_bus.otherClient();
    std::thread flood([&] {
        // The mock starts on battery and the first value sent is false, then it flips each round,
        // so each Set is a real change of the property.
        for (bool onBattery = false; !stop; onBattery = !onBattery) {
            QDBusMessage call = QDBusMessage::createMethodCall(kUPower, QStringLiteral("/org/freedesktop/UPower"),
                                                               QStringLiteral("org.freedesktop.DBus.Properties"),
                                                               QStringLiteral("Set"));
            call.setArguments({kUPower, QStringLiteral("OnBattery"), QVariant::fromValue(QDBusVariant(onBattery))});
            // Waiting for the reply keeps one call under way at a time. The time-out also limits
            // how long the join at the end can take.
            announcer.call(call, QDBus::Block, 5000);
        }
    });
    // A main thread that stops ending rests is stuck for good: say so rather
    // than wait for the suite's time-out.
    std::thread watchdog([&] {
        // No count can equal -1, so the first round only notes the progress and cannot report a
        // hang.
        int seen = -1;
        while (!stop) {
            // 300 steps of 100 ms make 30 s. Sleeping in short steps lets the thread see stop
            // within about 100 ms, so a finished test is not held up.
            for (int i = 0; i < 300 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!stop && restsEnded == seen) {
                std::fprintf(stderr, "no rest ended for 30 s after %d: the main thread is stuck\n", seen);
                // Flushed by hand because _exit leaves stdio buffers alone. It also runs no
                // destructors, which could wait on the very lock the main thread is stuck on.
                std::fflush(stderr);
                ::_exit(1);
            }
            seen = restsEnded;
        }
    });

    // From here to the joins nothing may return early, so the loop has no ASSERT: destroying a
    // thread that is still joinable ends the program.
    constexpr int kRests = 3000;
    for (int i = 0; i < kRests; ++i) {
        controller.setActive(true);
        // Lets the watch really start. Without a turn of the loop between the two calls,
        // connecting and disconnecting would cancel out and no subscription would change.
        QCoreApplication::processEvents();
        controller.setActive(false);
        // Every few rests the loop runs long enough for UPower's answers.
        QCoreApplication::processEvents(QEventLoop::AllEvents, i % 50 == 0 ? 20 : 0);
        ++restsEnded;
    }
    // Both threads loop until this is set, so it has to come before the joins.
    stop = true;
    flood.join();
    watchdog.join();
    EXPECT_EQ(restsEnded, kRests);
    EXPECT_FALSE(controller.isActive());
}

// What differs between the inhibit services: where they live, the D-Bus types Inhibit takes and
// the name of the method that ends it. Method names are case-sensitive, so "UnInhibit" and GNOME's
// "Uninhibit" are two different methods.
struct InhibitService {
    QString name, path, interface, inhibitSignature, uninhibit;
};
// Copies constants defined further up. Globals of one file are initialised in the order they are
// written, so this has to stay below them.
const InhibitService kScreenSaverService{kScreenSaver, kScreenSaverPath, kScreenSaver, QStringLiteral("ss"),
                                         QStringLiteral("UnInhibit")};
const InhibitService kPowerManagementService{QStringLiteral("org.freedesktop.PowerManagement"),
                                             QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                             QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                             QStringLiteral("ss"), QStringLiteral("UnInhibit")};
// GNOME's Inhibit takes four arguments and ends with the flags as an unsigned number; the other
// two take two strings.
const InhibitService kGnomeSessionService{QStringLiteral("org.gnome.SessionManager"),
                                          QStringLiteral("/org/gnome/SessionManager"),
                                          QStringLiteral("org.gnome.SessionManager"), QStringLiteral("susu"),
                                          QStringLiteral("Uninhibit")};

// Reuses the bus, the clock and the skipping of the base fixture. UPower itself is not started for
// these tests.
class LogindPowerAssertionsTest : public UPowerPowerSourceTest
{
protected:
    // Starts an object without methods and gives it the two it needs. Inhibit answers each caller
    // with the cookie 7, the end of an inhibit returns nothing. The result is empty on success,
    // else the reason.
    QString startInhibitService(const InhibitService &service)
    {
        QString reason = m_bus.startService(service.name, {service.name, service.path, service.interface});
        if (!reason.isEmpty())
            return reason;
        const bool ok = m_bus.mockCall(service.name, service.path, QStringLiteral("AddMethod"),
                                       {service.interface, QStringLiteral("Inhibit"), service.inhibitSignature,
                                        QStringLiteral("u"), QStringLiteral("ret = 7")})
                        && m_bus.mockCall(service.name, service.path, QStringLiteral("AddMethod"),
                                          {service.interface, service.uninhibit, QStringLiteral("u"), QString(), QString()});
        return ok ? QString() : QStringLiteral("cannot add the methods of ") + service.name;
    }
    // The methods called on a service so far, each with its last argument
    // (GNOME's flags; the cookie of an uninhibit).
    QStringList calls(const InhibitService &service)
    {
        QStringList names;
        for (const auto &[name, args] : m_bus.calls(service.name, service.path)) {
            // constLast needs a list that is not empty, so a call without arguments gets an
            // invalid variant and is listed by its name alone.
            const QVariant last = args.isEmpty() ? QVariant() : args.constLast();
            // Only an unsigned last argument is added. An Inhibit with two strings reads
            // "Inhibit", GNOME's reads "Inhibit 12" and the end of an inhibit "UnInhibit 7".
            names << (last.typeId() == QMetaType::UInt ? QStringLiteral("%1 %2").arg(name).arg(last.toUInt()) : name);
        }
        return names;
    }
    bool suspendGoesThrough()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), LogindMock::kManagerPath,
                                                           LogindMock::kManagerInterface, QStringLiteral("Suspend"));
        // False tells logind not to ask the user for authorisation.
        call.setArguments({false});
        return m_bus.bus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }
};

TEST_F(LogindPowerAssertionsTest, keepingTheDisplaysOnHoldsIdleSleepAndBlankingUntilReleased)
{
    for (const InhibitService &service : {kScreenSaverService, kPowerManagementService}) {
        const QString reason = startInhibitService(service);
        ASSERT_TRUE(reason.isEmpty()) << reason.toStdString();
    }
    // One mock bus carries both logind and the inhibit services, so the same connection is passed
    // twice.
    LogindPowerAssertions assertions(m_bus.bus(), m_bus.bus(), m_clock);
    const auto id = assertions.create(PowerAssertions::Kind::preventIdleDisplaySleep,
                                      QStringLiteral("Nimbrella — Rest Mode"), 0);
    ASSERT_TRUE(id);
    // Checked without waiting, so create has to hold the inhibitor by the time it returns.
    EXPECT_EQ(m_bus.inhibitors(), QStringList{QStringLiteral("idle/block/Nimbrella — Rest Mode")});
    EXPECT_EQ(calls(kScreenSaverService), QStringList{QStringLiteral("Inhibit")});
    EXPECT_EQ(calls(kPowerManagementService), QStringList{QStringLiteral("Inhibit")});
    EXPECT_TRUE(suspendGoesThrough());

    assertions.release(*id);
    // Releasing may finish after the call returns, hence the waits here. The 7 shows that the
    // cookie from Inhibit was handed back.
    EXPECT_TRUE(waitUntil([&] { return m_bus.inhibitors().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return calls(kScreenSaverService).contains(QStringLiteral("UnInhibit 7")); }));
    EXPECT_TRUE(waitUntil([&] { return calls(kPowerManagementService).contains(QStringLiteral("UnInhibit 7")); }));
    // Releasing an id a second time has to be harmless.
    assertions.release(*id);
}

// What each choice holds on a GNOME session and on one with the freedesktop
// power manager: never a sleep block, so the user's suspend and the lid pass.
TEST_F(LogindPowerAssertionsTest, eachChoiceHoldsOnlyIdleInhibitsOfTheSessionsPowerManager)
{
    using Kind = PowerAssertions::Kind;
    // An empty list means that the service must not be called at all.
    struct Case {
        bool gnome;
        Kind kind;
        QStringList gnomeCalls, powerManagementCalls, screenSaverCalls;
    };
    const QStringList inhibit{QStringLiteral("Inhibit")};
    // GNOME's flags add up: 4 inhibits suspending and 8 marking the session idle, so keeping the
    // displays on gives 4 + 8 = 12. The freedesktop power manager also runs in the GNOME cases,
    // and its empty lists show that GNOME is preferred.
    const QList<Case> cases{
        {true, Kind::preventIdleSystemSleep, {QStringLiteral("Inhibit 4")}, {}, {}},
        {true, Kind::preventIdleDisplaySleep, {QStringLiteral("Inhibit 12")}, {}, inhibit},
        {false, Kind::preventIdleSystemSleep, {}, inhibit, {}},
        {false, Kind::preventIdleDisplaySleep, {}, inhibit, inhibit},
    };
    for (const InhibitService &service : {kScreenSaverService, kPowerManagementService}) {
        const QString reason = startInhibitService(service);
        ASSERT_TRUE(reason.isEmpty()) << reason.toStdString();
    }
    for (const Case &c : cases) {
        // All cases share the same checks, so a failure names its case.
        SCOPED_TRACE(testing::Message() << (c.gnome ? "GNOME " : "freedesktop ") << int(c.kind));
        if (c.gnome)
            ASSERT_TRUE(startInhibitService(kGnomeSessionService).isEmpty());
        // These two services run through all the cases. Without clearing, the calls of the case
        // before would be counted again; GNOME's log starts afresh with its service.
        for (const InhibitService &service : {kScreenSaverService, kPowerManagementService})
            ASSERT_TRUE(m_bus.mockCall(service.name, service.path, QStringLiteral("ClearCalls"), {}));

        // Built anew for each case, once the services of that case are in place.
        LogindPowerAssertions assertions(m_bus.bus(), m_bus.bus(), m_clock);
        const auto id = assertions.create(c.kind, QStringLiteral("Nimbrella — Keep Awake"), 0);
        ASSERT_TRUE(id);
        EXPECT_EQ(m_bus.inhibitors(), QStringList{QStringLiteral("idle/block/Nimbrella — Keep Awake")});
        if (c.gnome)
            EXPECT_EQ(calls(kGnomeSessionService), c.gnomeCalls);
        EXPECT_EQ(calls(kPowerManagementService), c.powerManagementCalls);
        EXPECT_EQ(calls(kScreenSaverService), c.screenSaverCalls);
        EXPECT_TRUE(suspendGoesThrough());
        assertions.release(*id);
        // The old inhibitor has to be gone before the next case compares the whole list.
        EXPECT_TRUE(waitUntil([&] { return m_bus.inhibitors().isEmpty(); }));
        if (c.gnome)
            m_bus.stopService(kGnomeSessionService.name);
    }
}

// No inhibit service is started here, so logind alone decides whether an assertion is made.
TEST_F(LogindPowerAssertionsTest, aTimedAssertionEndsByItselfAndARefusalIsReported)
{
    LogindPowerAssertions assertions(m_bus.bus(), m_bus.bus(), m_clock);
    ASSERT_TRUE(assertions.create(PowerAssertions::Kind::preventIdleSystemSleep, QStringLiteral("Nimbrella — Keep Awake"), 60));
    EXPECT_EQ(m_bus.inhibitors().size(), 1);
    // One past the 60 asked for. The fake clock ends the assertion, but the release still travels
    // over the real bus, hence the wait.
    m_clock.advance(61);
    EXPECT_TRUE(waitUntil([&] { return m_bus.inhibitors().isEmpty(); }));

    ASSERT_TRUE(m_bus.stopLogind());
    // Without logind there is no inhibitor to hold, so create returns no id.
    EXPECT_FALSE(assertions.create(PowerAssertions::Kind::preventIdleSystemSleep, QStringLiteral("Nimbrella — Keep Awake"), 0));
}

} // namespace
