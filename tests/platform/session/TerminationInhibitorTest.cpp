/*
 * Checks that a delay hold on sleep and shutdown is taken, given up and taken again at the right
 * moments. The tests against the mock logind compare two views, what the inhibitor says of itself
 * and what logind lists, and wait for both because the calls travel over the bus. An announcement
 * with true leads to the handlers and then to the release, unless a handler defers it; one with
 * false brings the hold back. The last test runs the same rules on a fake, without a bus.
 */
#include "LogindMock.h"

#include "platform/fake/FakeTerminationInhibitor.h"
#include "platform/linux/LogindTerminationInhibitor.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace {

// One entry as the mock lists it: what is held, the mode, and who holds it.
const QString kHeld = QStringLiteral("sleep:shutdown/delay/Nimbrella");

class LogindTerminationInhibitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = m_logind.start();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }

    // Sends logind's own announcement, from the mock's connection: true before the event, false
    // once it is over or called off.
    bool announce(const char *name, bool start)
    {
        return m_logind.emitSignal(LogindMock::kManagerPath, LogindMock::kManagerInterface, QLatin1String(name), QStringLiteral("b"), {start});
    }
    bool logindHolds(int count)
    {
        // Compares the whole list, so a hold left over or taken twice fails as well: 1 expects
        // exactly one entry, 0 an empty list.
        return waitUntil([&] { return m_logind.inhibitors() == QStringList(count, kHeld); });
    }

    LogindMock m_logind;
};

TEST_F(LogindTerminationInhibitorTest, holdsUntilTheHandlersOfASleepHaveRunAndAgainAfterWake)
{
    LogindTerminationInhibitor inhibitor(m_logind.bus());
    ASSERT_TRUE(waitUntil([&] { return inhibitor.isHeld(); }));
    ASSERT_TRUE(logindHolds(1));

    int pending = 0;
    bool heldDuringHandler = false;
    QObject::connect(&inhibitor, &TerminationInhibitor::sleepPending, [&] {
        ++pending;
        // Recorded inside the handler, since the hold is gone soon after it returns and could not
        // be checked from outside.
        heldDuringHandler = inhibitor.isHeld();
    });
    ASSERT_TRUE(announce("PrepareForSleep", true));
    ASSERT_TRUE(waitUntil([&] { return pending == 1; }));
    EXPECT_TRUE(heldDuringHandler);
    EXPECT_TRUE(logindHolds(0));
    EXPECT_FALSE(inhibitor.isHeld());

    ASSERT_TRUE(announce("PrepareForSleep", false));
    EXPECT_TRUE(waitUntil([&] { return inhibitor.isHeld(); }));
    EXPECT_TRUE(logindHolds(1));
    // The wake-up has not been passed on as a second sleep.
    EXPECT_EQ(pending, 1);
}

TEST_F(LogindTerminationInhibitorTest, aDeferredReleaseKeepsShutdownWaitingUntilReleased)
{
    LogindTerminationInhibitor inhibitor(m_logind.bus());
    ASSERT_TRUE(logindHolds(1));
    int pending = 0;
    QObject::connect(&inhibitor, &TerminationInhibitor::shutdownPending, [&] {
        ++pending;
        inhibitor.deferRelease();
    });

    ASSERT_TRUE(announce("PrepareForShutdown", true));
    ASSERT_TRUE(waitUntil([&] { return pending == 1; }));
    // Long enough for a release that ignored the deferral to show.
    spin(200);
    EXPECT_TRUE(inhibitor.isHeld());
    EXPECT_EQ(m_logind.inhibitors(), QStringList{kHeld});

    inhibitor.release();
    EXPECT_TRUE(logindHolds(0));

    // A cancelled shutdown: hold again for the next one.
    ASSERT_TRUE(announce("PrepareForShutdown", false));
    EXPECT_TRUE(logindHolds(1));
}

TEST_F(LogindTerminationInhibitorTest, ignoresAnnouncementsFromOtherClients)
{
    LogindTerminationInhibitor inhibitor(m_logind.bus());
    ASSERT_TRUE(logindHolds(1));
    int pending = 0;
    QObject::connect(&inhibitor, &TerminationInhibitor::shutdownPending, [&] { ++pending; });
    QObject::connect(&inhibitor, &TerminationInhibitor::sleepPending, [&] { ++pending; });

    // A different connection to the same bus: path, interface and name match logind's signals, and
    // only the sender differs.
    QDBusConnection other = m_logind.otherClient();
    for (const char *name : {"PrepareForShutdown", "PrepareForSleep"}) {
        QDBusMessage broadcast = QDBusMessage::createSignal(LogindMock::kManagerPath, LogindMock::kManagerInterface, QLatin1String(name));
        broadcast.setArguments({true});
        // Addressed directly to the inhibitor's connection, so it arrives without depending on the
        // signals that connection has subscribed to.
        QDBusMessage targeted = QDBusMessage::createTargetedSignal(m_logind.bus().baseService(), LogindMock::kManagerPath,
                                                                   LogindMock::kManagerInterface, QLatin1String(name));
        targeted.setArguments({true});
        ASSERT_TRUE(other.send(broadcast));
        ASSERT_TRUE(other.send(targeted));
    }
    spin(300);
    EXPECT_EQ(pending, 0);
    EXPECT_TRUE(inhibitor.isHeld());
    EXPECT_EQ(m_logind.inhibitors(), QStringList{kHeld});
}

TEST_F(LogindTerminationInhibitorTest, takesTheHoldAgainFromARestartedLogind)
{
    LogindTerminationInhibitor inhibitor(m_logind.bus());
    ASSERT_TRUE(logindHolds(1));
    // The new logind knows nothing of earlier holds, so the entry found below must come from a
    // fresh request. An empty string means that the restart worked.
    ASSERT_TRUE(m_logind.restartLogind().isEmpty());
    EXPECT_TRUE(logindHolds(1));
    EXPECT_TRUE(waitUntil([&] { return inhibitor.isHeld(); }));
}

TEST_F(LogindTerminationInhibitorTest, reportsWhyNoHoldWasTaken)
{
    // Stopped before the inhibitor exists, so already its first request fails.
    ASSERT_TRUE(m_logind.stopLogind());
    LogindTerminationInhibitor inhibitor(m_logind.bus());
    ASSERT_TRUE(waitUntil([&] { return !inhibitor.errorString().isEmpty(); }));
    EXPECT_FALSE(inhibitor.isHeld());
}

// The release rules belong to the interface; the fake shows them without a bus.
TEST(FakeTerminationInhibitor, releasesAfterTheHandlersUnlessDeferred)
{
    FakeTerminationInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.isHeld());

    inhibitor.announceSleep();
    EXPECT_TRUE(inhibitor.isHeld()) << "released before the other handlers of the announcement ran";
    spin(50);
    EXPECT_FALSE(inhibitor.isHeld());
    inhibitor.announceWake();
    EXPECT_TRUE(inhibitor.isHeld());

    // Connected only now, so that the sleep above went through without a deferral.
    QObject::connect(&inhibitor, &TerminationInhibitor::shutdownPending, [&] { inhibitor.deferRelease(); });
    inhibitor.announceShutdown();
    spin(50);
    EXPECT_TRUE(inhibitor.isHeld());
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());

    // Has to come before the cancelled shutdown, which is what makes the inhibitor ask for its
    // hold again; refused, it stays without one and gives a reason.
    inhibitor.setRefused(true);
    inhibitor.cancelShutdown();
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_FALSE(inhibitor.errorString().isEmpty());
}

} // namespace
