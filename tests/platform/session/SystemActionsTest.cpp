// The Linux system actions against python3-dbusmock's logind on a private bus.
#include "LogindMock.h"

#include "platform/linux/LinuxSystemActions.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

using Action = SystemActions::Action;
using Failure = SystemActions::Failure;

// Starts a mock logind for each test and builds the actions on its bus, so no test touches the
// machine's own session. Tests change the mock's replies while it runs and check how the actions
// translate them.
class LinuxSystemActionsTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion in here also keeps the test's body from running.
    void SetUp() override
    {
        const QString reason = m_logind.start();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_logind.addSession(true));
        // Takes a process id ("u") and returns an object path ("o"). The reply is fixed, so
        // whatever process asks is told that it belongs to session c1.
        ASSERT_TRUE(m_logind.addMethod(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("GetSessionByPID"),
                                       QStringLiteral("u"), QStringLiteral("o"),
                                       QStringLiteral("ret = '/org/freedesktop/login1/session/c1'")));
    }
    // The first callback says whether the display's power can be switched, the second counts the
    // requests to do so. The second refers to the fixture, so the returned object must not outlive
    // the test.
    LinuxSystemActions actions(bool displayPower = true)
    {
        return LinuxSystemActions({[displayPower] { return displayPower; }, [this] { ++m_displaySleeps; return true; }},
                                  m_logind.bus());
    }

    LogindMock m_logind;
    int m_displaySleeps = 0;
};

} // namespace

TEST_F(LinuxSystemActionsTest, SuspendPowerOffAndTheirPermission)
{
    LinuxSystemActions system = actions();
    EXPECT_TRUE(system.perform(Action::suspend).ok());
    EXPECT_EQ(system.powerOffAccess(), SystemActions::Access::granted);
    // Replaces the mock's earlier reply while the same object stays in use, so the access has to
    // be asked for anew on each call: granted before, requestable now.
    ASSERT_TRUE(m_logind.addMethod(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("CanPowerOff"),
                                   QString(), QStringLiteral("s"), QStringLiteral("ret = 'challenge'")));
    EXPECT_EQ(system.powerOffAccess(), SystemActions::Access::requestable);
    // logind's refusal comes as a D-Bus error with this name, and the action has to report it as a
    // matter of permission and not as a general failure.
    ASSERT_TRUE(m_logind.addMethod(
        LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("PowerOff"), QStringLiteral("b"), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')")));
    EXPECT_EQ(system.perform(Action::powerOff).failure, Failure::permission);
}

TEST_F(LinuxSystemActionsTest, LockCountsOnceTheSessionSaysItIsLocked)
{
    LinuxSystemActions system = actions();
    // The mock session only signals the lock: no LockedHint within three seconds.
    EXPECT_EQ(system.perform(Action::lockScreen).failure, Failure::notConfirmed);
    // A session that reports itself locked.
    ASSERT_TRUE(m_logind.updateSessionProperties({{QStringLiteral("LockedHint"), true}}));
    EXPECT_TRUE(system.perform(Action::lockScreen).ok());
}

TEST_F(LinuxSystemActionsTest, WhatTheSessionLacks)
{
    LinuxSystemActions system = actions(false);
    const SystemActions::Result sleep = system.perform(Action::displaySleep);
    EXPECT_EQ(sleep.failure, Failure::unavailable);
    EXPECT_EQ(sleep.missing, SystemActions::Missing::displayPower);
    // The missing ability is noticed before the callback is used.
    EXPECT_EQ(m_displaySleeps, 0);
    // A second object, this time with display power, adds to the same counter, which therefore
    // goes from 0 to 1.
    EXPECT_TRUE(actions().perform(Action::displaySleep).ok());
    EXPECT_EQ(m_displaySleeps, 1);
    // No NetworkManager on this bus.
    EXPECT_EQ(system.perform(Action::wifiOff).missing, SystemActions::Missing::networkManager);
    // Comes last, because nothing that needs logind can succeed after it.
    ASSERT_TRUE(m_logind.stopLogind());
    EXPECT_EQ(system.perform(Action::suspend).missing, SystemActions::Missing::sessionManager);
    EXPECT_EQ(system.powerOffAccess(), SystemActions::Access::unavailable);
}

TEST_F(LinuxSystemActionsTest, WifiThroughNetworkManager)
{
    const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
    const QString reason = m_logind.startService(networkManager, {QStringLiteral("--template"), QStringLiteral("networkmanager")});
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    // Reads the switch straight from the mock, not through the actions under test. A failed call
    // also reads as false, so the checks for true before and after are what show that the service
    // answers.
    const auto wirelessEnabled = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(networkManager, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << networkManager << QStringLiteral("WirelessEnabled");
        return m_logind.bus().call(get).arguments().value(0).value<QDBusVariant>().variant().toBool();
    };
    LinuxSystemActions system = actions();
    // No Wi-Fi device: said so, and nothing switched.
    EXPECT_EQ(system.perform(Action::wifiOff).failure, Failure::wifiUnavailable);
    EXPECT_TRUE(wirelessEnabled());
    // Only with a device present does the same request succeed and change the switch.
    ASSERT_TRUE(m_logind.mockCall(networkManager, QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("AddWiFiDevice"),
                                  {QStringLiteral("mock_WiFi"), QStringLiteral("wlan0"), 100}));
    EXPECT_TRUE(system.perform(Action::wifiOff).ok());
    EXPECT_FALSE(wirelessEnabled());
    EXPECT_TRUE(system.perform(Action::wifiOn).ok());
    EXPECT_TRUE(wirelessEnabled());
    m_logind.stopService(networkManager);
}
