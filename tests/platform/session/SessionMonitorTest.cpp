/*
 * Checks how LogindSessionMonitor turns logind's signals and property changes, and changes of the
 * time zone, into its own signals and state. The fixture runs a mocked logind with a session,
 * builds monitors on its bus and sends what logind would send, while a recorder notes the
 * monitor's signals in order. They arrive through the event loop, so a test first waits for the
 * number of events it expects and then looks at the state. The time zone tests need no bus and
 * work with a scratch folder and the TZ variable.
 */
#include "LogindMock.h"

#include "platform/linux/LogindSessionMonitor.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Every signal of a monitor, in the order they came.
struct Recorder
{
    // The connections keep a pointer to this recorder, so it must not be copied or moved, and the
    // monitor must not signal once it is gone.
    explicit Recorder(SessionMonitor &monitor)
    {
        // Returns a slot for each name. Only the pointer is captured, which is enough because the
        // names are string literals.
        const auto record = [this](const char *name) { return [this, name] { events << QLatin1String(name); }; };
        QObject::connect(&monitor, &SessionMonitor::systemWillSleep, record("systemWillSleep"));
        QObject::connect(&monitor, &SessionMonitor::systemDidWake, record("systemDidWake"));
        QObject::connect(&monitor, &SessionMonitor::screenLocked, record("screenLocked"));
        QObject::connect(&monitor, &SessionMonitor::screenUnlocked, record("screenUnlocked"));
        QObject::connect(&monitor, &SessionMonitor::sessionBecameActive, record("sessionBecameActive"));
        QObject::connect(&monitor, &SessionMonitor::sessionResignedActive, record("sessionResignedActive"));
        QObject::connect(&monitor, &SessionMonitor::displaysDidSleep, record("displaysDidSleep"));
        QObject::connect(&monitor, &SessionMonitor::displaysDidWake, record("displaysDidWake"));
        QObject::connect(&monitor, &SessionMonitor::clockChanged, record("clockChanged"));
        QObject::connect(&monitor, &SessionMonitor::timeZoneChanged, record("timeZoneChanged"));
    }
    // Counts from the start of the recording, not from the last wait. More than n events also
    // pass, so the tests compare the whole list at the end.
    bool waitForCount(int n) { return waitUntil([&] { return events.size() >= n; }); }
    QStringList events;
};

// Each test gets its own mocked logind, and the session is added before any monitor is built.
class LogindSessionMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = m_logind.start();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_logind.addSession(true));
    }

    // Keeps the monitor apart from the machine it runs on: it does not watch the clock, looks at a
    // link in a scratch folder and is told a fixed zone, so no stray event gets into the
    // recordings. An empty session id makes it search for the session itself.
    std::unique_ptr<LogindSessionMonitor> makeMonitor(const QString &sessionId = QStringLiteral("c1"))
    {
        LogindSessionMonitor::Options options;
        options.sessionId = sessionId;
        options.watchClock = false;
        options.localtimePath = TestSupport::scratchDirectory() + QStringLiteral("/localtime");
        options.timeZoneId = [] { return QByteArray("Etc/UTC"); };
        return std::make_unique<LogindSessionMonitor>(m_logind.bus(), options);
    }

    // Sends a signal without arguments from the session's object, as logind does for Lock and
    // Unlock.
    bool emitSession(const QString &name)
    {
        return m_logind.emitSignal(QLatin1String(LogindMock::kSessionPath), kSession, name, {}, {});
    }
    // The signal carries one boolean: true before the system sleeps, false after it has woken.
    bool prepareForSleep(bool start)
    {
        return m_logind.emitSignal(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start});
    }

    LogindMock m_logind;
};

TEST_F(LogindSessionMonitorTest, startsFromTheSessionsCurrentState)
{
    // Set before the monitor exists, so no signal can tell it about these values. The checks
    // follow without a wait, so it has to read them while it is built.
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("LockedHint"), true}, {QStringLiteral("Active"), false}}));
    auto monitor = makeMonitor();
    EXPECT_EQ(monitor->sessionPath().toStdString(), LogindMock::kSessionPath);
    EXPECT_TRUE(monitor->isScreenLocked());
    EXPECT_FALSE(monitor->isSessionActive());
    EXPECT_TRUE(monitor->isSystemAwake());
    EXPECT_TRUE(monitor->areDisplaysAwake());
}

TEST_F(LogindSessionMonitorTest, followsLockSignalsAndTheLockedHint)
{
    auto monitor = makeMonitor();
    Recorder recorder(*monitor);
    ASSERT_FALSE(monitor->isScreenLocked());

    ASSERT_TRUE(emitSession(QStringLiteral("Lock")));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_TRUE(monitor->isScreenLocked());
    // The screen locker confirming the lock changes nothing further.
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("LockedHint"), true}}));
    // The hint is still true at this point, so the Unlock signal has to end the lock on its own.
    ASSERT_TRUE(emitSession(QStringLiteral("Unlock")));
    ASSERT_TRUE(recorder.waitForCount(2));
    EXPECT_FALSE(monitor->isScreenLocked());

    // A locker that reports only through the hint.
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("LockedHint"), true}}));
    ASSERT_TRUE(recorder.waitForCount(3));
    EXPECT_TRUE(monitor->isScreenLocked());
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("LockedHint"), false}}));
    ASSERT_TRUE(recorder.waitForCount(4));
    EXPECT_FALSE(monitor->isScreenLocked());

    // A second screenLocked for the confirming hint would show up here as an extra entry.
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("screenLocked"), QStringLiteral("screenUnlocked"),
                                            QStringLiteral("screenLocked"), QStringLiteral("screenUnlocked")}));
}

TEST_F(LogindSessionMonitorTest, reportsSleepWakeAndSessionActivity)
{
    auto monitor = makeMonitor();
    Recorder recorder(*monitor);

    ASSERT_TRUE(prepareForSleep(true));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_FALSE(monitor->isSystemAwake());
    ASSERT_TRUE(prepareForSleep(false));
    ASSERT_TRUE(recorder.waitForCount(2));
    EXPECT_TRUE(monitor->isSystemAwake());

    // Activity comes as a property change, while sleep above comes as a signal of the manager;
    // both end up in the same ordered list.
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("Active"), false}}));
    ASSERT_TRUE(recorder.waitForCount(3));
    EXPECT_FALSE(monitor->isSessionActive());
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("Active"), true}}));
    ASSERT_TRUE(recorder.waitForCount(4));
    EXPECT_TRUE(monitor->isSessionActive());

    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("systemWillSleep"), QStringLiteral("systemDidWake"),
                                            QStringLiteral("sessionResignedActive"), QStringLiteral("sessionBecameActive")}));
}

// Any client of the bus can send a signal that looks like logind's; the
// screen-lock state gates restoring covers, so only logind may change it.
TEST_F(LogindSessionMonitorTest, ignoresLookAlikeSignalsFromOtherClients)
{
    auto monitor = makeMonitor();
    Recorder recorder(*monitor);
    QDBusConnection other = m_logind.otherClient();
    ASSERT_TRUE(other.isConnected());
    // The unique name of the monitor's connection, needed to address a signal straight to it.
    const QString target = m_logind.bus().baseService();
    const QString sessionPath = QLatin1String(LogindMock::kSessionPath);

    QList<QDBusMessage> forged;
    // Each signal is forged twice, once broadcast and once addressed to the monitor. The bus
    // delivers an addressed signal even without a matching subscription, so filtering by
    // subscription alone would not stop it. Three signals in two ways make six messages.
    for (const bool targeted : {false, true}) {
        const auto make = [&](const QString &path, const QString &interface, const QString &name) {
            return targeted ? QDBusMessage::createTargetedSignal(target, path, interface, name)
                            : QDBusMessage::createSignal(path, interface, name);
        };
        forged << make(sessionPath, kSession, QStringLiteral("Lock"));
        QDBusMessage hint = make(sessionPath, kProperties, QStringLiteral("PropertiesChanged"));
        // The arguments PropertiesChanged carries: the interface, the changed values and the names
        // of values that are no longer valid.
        hint.setArguments({kSession, QVariantMap{{QStringLiteral("LockedHint"), true}}, QStringList()});
        forged << hint;
        QDBusMessage sleep = make(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("PrepareForSleep"));
        sleep.setArguments({true});
        forged << sleep;
    }
    for (const QDBusMessage &message : forged)
        ASSERT_TRUE(other.send(message));
    // A round trip on the same connection makes sure the forged signals went out first.
    other.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));

    // A real change afterwards shows that the monitor was listening.
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("Active"), false}}));
    ASSERT_TRUE(recorder.waitForCount(1));
    // Leaves time for a forged signal that is handled late, so that it would still show in the
    // list.
    spin(100);
    // The whole list is compared: had a forged signal counted, screenLocked or systemWillSleep
    // would be in it.
    EXPECT_EQ(recorder.events, QStringList{QStringLiteral("sessionResignedActive")});
    EXPECT_FALSE(monitor->isScreenLocked());
    EXPECT_TRUE(monitor->isSystemAwake());
}

// After logind restarts, its signals come from a new connection; they must
// still count, and the old owner's must not.
TEST_F(LogindSessionMonitorTest, followsLogindAcrossARestart)
{
    auto monitor = makeMonitor();
    Recorder recorder(*monitor);
    ASSERT_TRUE(m_logind.restartLogind().isEmpty());
    // The restarted mock does not know the session of the old one, so it is added again.
    ASSERT_TRUE(m_logind.addSession(true));
    // The monitor has to find the session again by itself. Waiting for its path comes first, so
    // that the Lock below is not sent too early.
    ASSERT_TRUE(waitUntil([&] { return monitor->sessionPath() == QLatin1String(LogindMock::kSessionPath); }));

    ASSERT_TRUE(emitSession(QStringLiteral("Lock")));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_TRUE(monitor->isScreenLocked());
}

TEST_F(LogindSessionMonitorTest, findsTheSessionWithoutASessionId)
{
    // Otherwise a test run from a desktop session would hand the monitor the id of that real
    // session.
    qunsetenv("XDG_SESSION_ID");
    const QString sessionPath = QLatin1String(LogindMock::kSessionPath);

    // Not inside a session (started by the service manager): the user's
    // display session.
    {
        // Logind names a user's object after the numeric id, so user 1000 is at ".../user/1000".
        const QString userPath = QStringLiteral("/org/freedesktop/login1/user/%1").arg(::getuid());
        // The template's GetUser cannot add a number to a string.
        ASSERT_TRUE(m_logind.addMethod(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("GetUser"), QStringLiteral("u"),
                                       QStringLiteral("o"), QStringLiteral("ret = '/org/freedesktop/login1/user/%d' % args[0]")));
        // A helper of the mock, not a method of logind: its body sets the user's Display property
        // to the pair of session id and path. It takes effect only when it is called below.
        ASSERT_TRUE(m_logind.addMethod(userPath, QStringLiteral("org.freedesktop.login1.User"),
                                       QStringLiteral("ShowSession"), {}, {},
                                       QStringLiteral("self.Set('org.freedesktop.login1.User', 'Display', "
                                                      "('c1', dbus.ObjectPath('%1')))")
                                           .arg(sessionPath)));
        const QDBusMessage show = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), userPath,
                                                                 QStringLiteral("org.freedesktop.login1.User"),
                                                                 QStringLiteral("ShowSession"));
        const QDBusMessage shown = m_logind.bus().call(show);
        // If the helper failed, the monitor would have no display session to find, so the test
        // stops with the error of the mock.
        ASSERT_EQ(shown.type(), QDBusMessage::ReplyMessage) << shown.errorMessage().toStdString();
        auto monitor = makeMonitor(QString());
        EXPECT_EQ(monitor->sessionPath().toStdString(), sessionPath.toStdString());
    }
    // Inside a session: the session of this process.
    {
        // From now on the mock answers which session a process belongs to, so the monitor can be
        // built a second time under that condition.
        ASSERT_TRUE(m_logind.addMethod(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("GetSessionByPID"), QStringLiteral("u"),
                                       QStringLiteral("o"), QStringLiteral("ret = '/org/freedesktop/login1/session/c1'")));
        auto monitor = makeMonitor(QString());
        EXPECT_EQ(monitor->sessionPath().toStdString(), sessionPath.toStdString());
        // Finding the path is not enough: the Lock shows that the monitor also listens to the
        // session it found.
        Recorder recorder(*monitor);
        ASSERT_TRUE(emitSession(QStringLiteral("Lock")));
        ASSERT_TRUE(recorder.waitForCount(1));
        EXPECT_TRUE(monitor->isScreenLocked());
    }
}

TEST(LogindSessionMonitorTimeZone, reportsAReplacedZoneLinkOnce)
{
    const QString dir = TestSupport::scratchDirectory();
    const QString localtime = dir + QStringLiteral("/localtime");
    // The files stay empty because only their names are used, as the names of the zones.
    for (const char *zone : {"Europe_Berlin", "Asia_Tokyo"}) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(zone));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Made before the monitor, so Europe_Berlin is the zone it starts from.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/Europe_Berlin"), localtime));

    LogindSessionMonitor::Options options;
    options.watchClock = false;
    options.localtimePath = localtime;
    // Follows the link anew on each call and returns the last part of its target, so it gives
    // "Asia_Tokyo" as soon as the link has been replaced.
    options.timeZoneId = [localtime] { return QFileInfo(QFileInfo(localtime).symLinkTarget()).fileName().toUtf8(); };
    // No connection of that name was ever opened, so the monitor runs without a bus and only the
    // folder can bring events.
    LogindSessionMonitor monitor(QDBusConnection(QStringLiteral("not-connected")), options);
    Recorder recorder(monitor);

    // Replaced the way timedatectl does it: a new link renamed over the old.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/Asia_Tokyo"), localtime + QStringLiteral(".new")));
    // The C function replaces an existing target in one step, so the link is never missing.
    // QFile::rename would refuse to overwrite it.
    ASSERT_EQ(::rename(QFile::encodeName(localtime + QStringLiteral(".new")).constData(),
                       QFile::encodeName(localtime).constData()), 0);
    ASSERT_TRUE(recorder.waitForCount(1));

    // Other changes in the folder are not a zone change.
    QFile unrelated(dir + QStringLiteral("/adjtime"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("0.0 0 0.0\n");
    unrelated.close();
    spin(300);
    // One entry in all: the replaced link counted once and the new file in the same folder not at
    // all.
    EXPECT_EQ(recorder.events, QStringList{QStringLiteral("timeZoneChanged")});
}

TEST(LogindSessionMonitorTimeZone, readsTheZoneFromTheEnvironment)
{
    const QByteArray savedTz = qgetenv("TZ");
    // Kept apart from the value, because an unset TZ and an empty one both read as an empty array
    // but have to be restored differently.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    const QString dir = TestSupport::scratchDirectory();
    qputenv("TZ", "America/Los_Angeles");

    LogindSessionMonitor::Options options;
    options.watchClock = false;
    options.localtimePath = dir + QStringLiteral("/localtime");
    // No timeZoneId is given here, so the monitor uses its own way of finding the zone, which has
    // to take TZ into account.
    LogindSessionMonitor monitor(QDBusConnection(QStringLiteral("not-connected")), options);
    Recorder recorder(monitor);

    qputenv("TZ", "Pacific/Auckland");
    QFile touched(dir + QStringLiteral("/localtime"));
    // A changed environment variable notifies nobody. Creating the file at the watched path makes
    // the monitor look at the zone again, and it then finds the new TZ.
    ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    touched.close();
    // Kept in a variable so that TZ is put back before the result is checked; the environment is
    // shared with the other tests of the process.
    const bool changed = recorder.waitForCount(1);

    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    EXPECT_TRUE(changed);
}

} // namespace
