// Enabling the wake daemon's socket through the system manager: the calls
// wait for an administrator's answer without holding up the program.
#include "LogindMock.h"

#include "platform/linux/SystemdDaemonRegistration.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// These copy inline statics of LogindMock; the header is included above, so they are initialised
// before the copies are made.
const QString kSystemd = LogindMock::kSystemd;
const QString kPath = LogindMock::kSystemdPath;
const QString kManager = LogindMock::kSystemdManager;
namespace Protocol = NimboWakeServiceProtocol;

// Each test gets a fresh fixture, and so its own bus and its own bare systemd object without
// methods or recorded calls.
class SystemdDaemonRegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString reason = m_bus.start();
        if (reason.isEmpty())
            reason = m_bus.startSystemd();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }

    // The manager answers each call only after `seconds`, as while polkit
    // asks for a password; `startUnit` is the code of StartUnit.
    void addManager(double seconds, const QString &startUnit)
    {
        // This is Python put ahead of every method body. It sleeps in the mock's process, so the
        // test's own thread is free; with 0.6 the three calls take about 1.8 s in all.
        const QString wait = QStringLiteral("import time; time.sleep(%1); ").arg(seconds);
        ASSERT_TRUE(m_bus.mockCall(kSystemd, kPath, QStringLiteral("AddMethod"),
                                   {kManager, QStringLiteral("EnableUnitFiles"), QStringLiteral("asbb"), QStringLiteral("ba(sss)"),
                                    wait + QStringLiteral("ret = (False, [])")}));
        // Reload returns nothing, so the wait alone is its whole body and no ret is set.
        ASSERT_TRUE(m_bus.mockCall(kSystemd, kPath, QStringLiteral("AddMethod"),
                                   {kManager, QStringLiteral("Reload"), QString(), QString(), wait}));
        ASSERT_TRUE(m_bus.mockCall(kSystemd, kPath, QStringLiteral("AddMethod"),
                                   {kManager, QStringLiteral("StartUnit"), QStringLiteral("ss"), QStringLiteral("o"), wait + startUnit}));
    }

    // Keeps the method names in call order and drops the arguments.
    QStringList calls()
    {
        QStringList names;
        for (const auto &call : m_bus.calls(kSystemd, kPath))
            names << call.first;
        return names;
    }

    LogindMock m_bus;
};

} // namespace

TEST_F(SystemdDaemonRegistrationTest, EnablingWaitsForTheManagerWithoutHoldingUpTheProgram)
{
    addManager(0.6, QStringLiteral("ret = '/org/freedesktop/systemd1/job/1'"));
    SystemdDaemonRegistration registration(m_bus.bus());
    // The outer optional tells whether the callback ran, the inner one carries the error. An
    // answer holding nullopt is therefore success, while an empty outer one means still waiting.
    std::optional<std::optional<QString>> answer;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    registration.registerService([&](std::optional<QString> error) { answer = error; });
    // The call returned before the manager answered anything.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, std::nullopt);
    // The program's own timers kept running meanwhile.
    EXPECT_GE(ticks, 10);
    // The order matters here, not just the set: enable, reload, then start.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("EnableUnitFiles"), QStringLiteral("Reload"), QStringLiteral("StartUnit")}));
}

TEST_F(SystemdDaemonRegistrationTest, ARefusalIsTheAnswer)
{
    // Only StartUnit raises; the two calls before it succeed. The mock turns the exception into a
    // D-Bus error, and its message text, not its name, is what the callback must get.
    addManager(0, QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                                 "name='org.freedesktop.DBus.Error.AccessDenied')"));
    SystemdDaemonRegistration registration(m_bus.bus());
    std::optional<std::optional<QString>> answer;
    registration.registerService([&](std::optional<QString> error) { answer = error; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, QStringLiteral("Access denied"));
}

TEST_F(SystemdDaemonRegistrationTest, TheUnitsStateIsAskedOnceWithoutWaitingAndAgainAfterEnabling)
{
    addManager(0, QStringLiteral("ret = '/org/freedesktop/systemd1/job/1'"));
    // GetUnitFileState(in s file, out s state), slow as a busy system bus.
    ASSERT_TRUE(m_bus.mockCall(kSystemd, kPath, QStringLiteral("AddMethod"),
                               {kManager, QStringLiteral("GetUnitFileState"), QStringLiteral("s"), QStringLiteral("s"),
                                QStringLiteral("import time; time.sleep(0.6); ret = 'enabled' if args[0] == '%1' else 'bad'")
                                    .arg(Protocol::daemonUnit())}));
    SystemdDaemonRegistration registration(m_bus.bus());
    int changes = 0;
    registration.onStatusChange = [&] { ++changes; };
    QElapsedTimer asked;
    asked.start();
    // No events are processed between these five asks, so the state must stay at checking
    // throughout.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(registration.status(), DaemonRegistration::Status::checking);
    // One answer takes 600 ms, so even a single blocking call would exceed 400.
    EXPECT_LT(asked.elapsed(), 400) << "the page must not wait for the manager";
    ASSERT_TRUE(waitUntil([&] { return registration.status() != DaemonRegistration::Status::checking; }, 20000));
    // The mock says enabled only for the daemon's unit name, so this also shows that the right
    // unit was asked about.
    EXPECT_EQ(registration.status(), DaemonRegistration::Status::enabled);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(calls().count(QStringLiteral("GetUnitFileState")), 1);

    std::optional<std::optional<QString>> answer;
    registration.registerService([&](std::optional<QString> error) { answer = error; });
    // The callback and the second state query end separately, so both are awaited before the state
    // is compared.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value() && changes == 2; }, 20000));
    EXPECT_EQ(registration.status(), DaemonRegistration::Status::enabled);
    EXPECT_EQ(calls().count(QStringLiteral("GetUnitFileState")), 2);
}
