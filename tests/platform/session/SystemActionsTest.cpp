// The Linux system actions against python3-dbusmock's logind on a private bus.
#include "LogindMock.h"

#include "platform/linux/LinuxSystemActions.h"

#include <gtest/gtest.h>

namespace {

using Action = SystemActions::Action;
using Failure = SystemActions::Failure;

class LinuxSystemActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = m_logind.start();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_logind.addSession(true));
        ASSERT_TRUE(m_logind.addMethod(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("GetSessionByPID"),
                                       QStringLiteral("u"), QStringLiteral("o"),
                                       QStringLiteral("ret = '/org/freedesktop/login1/session/c1'")));
    }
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
    ASSERT_TRUE(m_logind.addMethod(LogindMock::kManagerPath, LogindMock::kManagerInterface, QStringLiteral("CanPowerOff"),
                                   QString(), QStringLiteral("s"), QStringLiteral("ret = 'challenge'")));
    EXPECT_EQ(system.powerOffAccess(), SystemActions::Access::requestable);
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
    EXPECT_EQ(m_displaySleeps, 0);
    EXPECT_TRUE(actions().perform(Action::displaySleep).ok());
    EXPECT_EQ(m_displaySleeps, 1);
    // No NetworkManager on this bus.
    EXPECT_EQ(system.perform(Action::wifiOff).missing, SystemActions::Missing::networkManager);
    ASSERT_TRUE(m_logind.stopLogind());
    EXPECT_EQ(system.perform(Action::suspend).missing, SystemActions::Missing::sessionManager);
    EXPECT_EQ(system.powerOffAccess(), SystemActions::Access::unavailable);
}
