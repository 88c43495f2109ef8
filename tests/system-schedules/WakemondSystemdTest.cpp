// The wake client with the real service registration against a stand-in of
// the system manager that is slow or fails on its first answer, as a busy
// system bus at login does: wake-ups must not stay off for the run, and
// switching them on must not ask an administrator for a service that is on.
#include "LogindMock.h"

#include "main/system-schedules/NimboWakemond.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakePowerAssertions.h"
#include "platform/fake/FakeWakeChannel.h"
#include "platform/linux/SystemdDaemonRegistration.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

namespace Protocol = NimboWakeServiceProtocol;

class WakemondWithSystemd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Protocol::supported())
            GTEST_SKIP() << "this build has no wake-ups";
        QString reason = m_bus.start();
        if (reason.isEmpty())
            reason = m_bus.startSystemd();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        for (const QString &method : {QStringLiteral("EnableUnitFiles"), QStringLiteral("Reload"), QStringLiteral("StartUnit")}) {
            const bool enable = method == QLatin1String("EnableUnitFiles");
            const bool start = method == QLatin1String("StartUnit");
            ASSERT_TRUE(m_bus.mockCall(LogindMock::kSystemd, LogindMock::kSystemdPath, QStringLiteral("AddMethod"),
                                       {LogindMock::kSystemdManager, method, enable ? QStringLiteral("asbb") : start ? QStringLiteral("ss") : QString(),
                                        enable ? QStringLiteral("ba(sss)") : start ? QStringLiteral("o") : QString(),
                                        enable ? QStringLiteral("ret = (False, [])")
                                               : start ? QStringLiteral("ret = '/org/freedesktop/systemd1/job/1'") : QString()}));
        }
    }

    // GetUnitFileState: `firstAnswer` is Python run for the first question
    // only (it may sleep or raise); every question ends with `state`.
    void answerUnitState(const QString &firstAnswer, const QString &state)
    {
        ASSERT_TRUE(m_bus.mockCall(
            LogindMock::kSystemd, LogindMock::kSystemdPath, QStringLiteral("AddMethod"),
            {LogindMock::kSystemdManager, QStringLiteral("GetUnitFileState"), QStringLiteral("s"), QStringLiteral("s"),
             QStringLiteral("import time\n"
                            "first = not getattr(self, 'asked%3', False)\n"
                            "self.asked%3 = True\n"
                            "if first:\n"
                            "    %1\n"
                            "ret = '%2'")
                 .arg(firstAnswer, state)
                 .arg(++m_answers)}));
    }

    int callsOf(const QString &method)
    {
        int count = 0;
        for (const auto &call : m_bus.calls(LogindMock::kSystemd, LogindMock::kSystemdPath))
            count += call.first == method;
        return count;
    }

    double now() const { return Clock::referenceSeconds(clock.now()); }

    LogindMock m_bus;
    int m_answers = 0;
    FakeClock clock{QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)};
    FakeWakeChannel channel;
    FakePowerAssertions assertions;
    QUuid rule = QUuid::createUuid();
};

} // namespace

// The first question fails or outlasts a short time-out; the next one says
// "enabled": the wake dates go to the daemon, and the rule never shows
// "needs authorisation".
TEST_F(WakemondWithSystemd, AFailedOrSlowFirstAnswerIsAskedAgain)
{
    struct Case
    {
        const char *name;
        QString firstAnswer;
    };
    const Case cases[] = {
        {"fails", QStringLiteral("raise dbus.exceptions.DBusException('busy', name='org.freedesktop.DBus.Error.NoReply')")},
        {"slow", QStringLiteral("time.sleep(3)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerUnitState(c.firstAnswer, QStringLiteral("enabled"));
        SystemdDaemonRegistration registration(m_bus.bus(), QCoreApplication::applicationFilePath());
        NimboWakemond client(clock, registration, channel, assertions, false);
        channel.sent.clear();
        const NimboWakemond::Reservations wanted{{rule, now() + 600}};
        bool misread = false;
        const bool sent = waitUntil(
            [&] {
                client.refresh(wanted, now());
                misread = misread || client.status(rule, now()) == NimboWakemondStatus::needsAuthorization;
                return !channel.sent.isEmpty();
            },
            30000);
        EXPECT_TRUE(sent) << "the wake dates reach the daemon once the system has answered";
        EXPECT_FALSE(misread) << "an unanswered question is no disabled service";
        EXPECT_TRUE(client.serviceEnabled());
        EXPECT_GE(callsOf(QStringLiteral("GetUnitFileState")), c.firstAnswer.startsWith(QLatin1String("raise")) ? 2 : 1);
        m_bus.mockCall(LogindMock::kSystemd, LogindMock::kSystemdPath, QStringLiteral("ClearCalls"), {});
    }
}

// Wake switched on while the first answer is on its way: an enabled service
// is left alone (no administrator asked), a disabled one is enabled.
TEST_F(WakemondWithSystemd, AuthorisationWaitsForTheFirstAnswer)
{
    for (const QString &state : {QStringLiteral("enabled"), QStringLiteral("disabled")}) {
        SCOPED_TRACE(state.toStdString());
        m_bus.mockCall(LogindMock::kSystemd, LogindMock::kSystemdPath, QStringLiteral("ClearCalls"), {});
        answerUnitState(QStringLiteral("time.sleep(1)"), state);
        SystemdDaemonRegistration registration(m_bus.bus(), QCoreApplication::applicationFilePath());
        NimboWakemond client(clock, registration, channel, assertions, false);
        std::optional<std::optional<QString>> answer;
        ASSERT_TRUE(client.requestAuthorization([&](const std::optional<QString> &error) { answer = error; }));
        EXPECT_TRUE(client.authorizing());
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
        EXPECT_EQ(*answer, std::nullopt);
        EXPECT_FALSE(client.authorizing());
        EXPECT_EQ(callsOf(QStringLiteral("EnableUnitFiles")), state == QLatin1String("enabled") ? 0 : 1);
        EXPECT_EQ(callsOf(QStringLiteral("StartUnit")), state == QLatin1String("enabled") ? 0 : 1);
    }
}
