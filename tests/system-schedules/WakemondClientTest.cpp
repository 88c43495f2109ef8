// The wake-daemon client: which dates it wants, how it keeps the daemon's
// set equal to them with a time-out and back-off, what it says per rule, the
// hold after an expected wake and the last request at quit. The daemon is
// one in memory that the tests answer by hand; time is a fake clock.
#include "SystemScheduleTestSupport.h"

#include "main/system-schedules/NimboWakemond.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDaemonRegistration.h"
#include "platform/fake/FakePowerAssertions.h"
#include "platform/fake/FakeWakeChannel.h"
#include "shared/NimboWakeReply.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace Protocol = NimboWakeServiceProtocol;
using Status = NimboWakemondStatus;

namespace {

// A running snapshot with waking switched on. The calendar is set to Berlin so that the rules'
// hours mean the same moments as at() gives.
NimboSystemScheduleSnapshot wakingSnapshot(const QList<NimboSystemRule> &rules)
{
    NimboSystemScheduleSnapshot s;
    s.paused = false;
    s.storedWakeBeforeExecution = true;
    s.rules = rules;
    s.calendarOverride = berlin();
    return s;
}

// Joins the client to fakes of everything it talks to. The client is built from the four fakes, so
// they must stay declared before it. A test calls refresh(), looks at what the channel recorded,
// then replies with answer() or lets time run with advance().
class WakemondClientTest : public ::testing::Test
{
protected:
    WakemondClientTest() { channel.answerByHand = true; }

    double now() const { return Clock::referenceSeconds(clock.now()); }
    // Delivers the events that are waiting in Qt's queue, so that a check right after a reply or a
    // clock step sees its effect.
    void settle() { QCoreApplication::processEvents(); }
    void advance(double seconds)
    {
        clock.advance(seconds);
        settle();
    }
    // Answers the last request with the dates it asked for (or those given).
    void answer(std::optional<std::set<double>> registered = std::nullopt, bool cleanupFailed = false)
    {
        const FakeWakeChannel::Sent &last = channel.sent.last();
        last.answer(NimboWakeReply{registered.value_or(sentDates()), cleanupFailed}.encode());
        settle();
    }
    // A negative index means the latest request. There must be at least one, and its body must
    // decode.
    std::set<double> sentDates(qsizetype index = -1) const
    {
        return *Protocol::decodeDates(channel.sent.at(index < 0 ? channel.sent.size() - 1 : index).body);
    }

    FakeClock clock{QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)};
    FakeDaemonRegistration registration;
    FakeWakeChannel channel;
    FakePowerAssertions assertions;
    // The last argument says whether this is a self-check run, in which the client counts as
    // unsupported.
    NimboWakemond client{clock, registration, channel, assertions, false};
    QUuid rule = QUuid::createUuid();
};

TEST(WakemondReservations, AMinuteBeforeEachRuleAndNoneForOpposingWifi)
{
    const double now = at(2026, 6, 1, 6, 0);
    NimboSystemRule seven = weeklyRule(NimboSystemAction::displaySleep, 7, 0);
    NimboSystemRule off = weeklyRule(NimboSystemAction::disconnectWifi, 8, 0);
    NimboSystemRule on = weeklyRule(NimboSystemAction::connectWifi, 8, 0);
    NimboSystemRule sleepAtEight = weeklyRule(NimboSystemAction::systemSleep, 8, 0);
    NimboSystemRule laterOn = weeklyRule(NimboSystemAction::connectWifi, 9, 0);
    NimboSystemRule delayed = weeklyRule(NimboSystemAction::lockScreen, 10, 0);
    NimboSystemScheduleSnapshot s = wakingSnapshot({seven, off, on, sleepAtEight, laterOn, delayed});
    // Put off to 10:00:30.5, this rule wants its wake a minute earlier, at 9:59:30.5, which is cut
    // to the whole second 9:59:30.
    s.delayed[delayed.id] = {at(2026, 6, 1, 10, 0), at(2026, 6, 1, 10, 0) + 30.5};

    const auto wanted = NimboWakemond::reservations(s, now);
    EXPECT_EQ(wanted.value(seven.id), at(2026, 6, 1, 6, 59));
    // Switching Wi-Fi off and on in the same minute cancels both wakes. The sleep rule of that
    // minute keeps its own, and the Wi-Fi rule at nine has no opponent.
    EXPECT_FALSE(wanted.contains(off.id));
    EXPECT_FALSE(wanted.contains(on.id));
    EXPECT_EQ(wanted.value(sleepAtEight.id), at(2026, 6, 1, 7, 59));
    EXPECT_EQ(wanted.value(laterOn.id), at(2026, 6, 1, 8, 59));
    EXPECT_EQ(wanted.value(delayed.id), at(2026, 6, 1, 9, 59, 30));
    EXPECT_EQ(wanted.size(), 4);

    NimboSystemScheduleSnapshot paused = s;
    paused.paused = true;
    EXPECT_TRUE(NimboWakemond::reservations(paused, now).isEmpty());
    NimboSystemScheduleSnapshot unset = s;
    // A choice that was never stored counts as off.
    unset.storedWakeBeforeExecution.reset();
    EXPECT_TRUE(NimboWakemond::reservations(unset, now).isEmpty());
}

TEST_F(WakemondClientTest, SendsTheWantedSetOnceAndRegistersWhatTheDaemonConfirms)
{
    int changes = 0;
    client.onChange = [&] { ++changes; };
    const QUuid other = QUuid::createUuid();
    const double a = now() + 600, b = now() + 1200;
    // The client gets the complete map from rule to wake date each time, while the daemon gets
    // only the dates.
    client.refresh({{rule, a}, {other, b}}, now());
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(channel.sent.size(), 1);
    EXPECT_EQ(sentDates(), (std::set<double>{a, b}));
    // The time of sending is measured in uptime, not in the date and time that the wake dates use.
    EXPECT_NEAR(channel.sent[0].sentAt, clock.uptime(), 1e-9);
    EXPECT_EQ(client.status(rule, now()), Status::pending);

    // One request at a time; an unchanged map is no change.
    client.refresh({{rule, a}, {other, b}}, now());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(channel.sent.size(), 1);

    // A date the daemon lists but was not sent is not registered.
    answer(std::set<double>{a, now() + 5000});
    EXPECT_EQ(client.status(rule, now()), Status::scheduled);
    EXPECT_EQ(client.status(other, now()), Status::failed);
    EXPECT_EQ(changes, 2);
    // A rule that is not in the wanted map has no status at all.
    EXPECT_EQ(client.status(QUuid::createUuid(), now()), std::nullopt);
}

TEST_F(WakemondClientTest, BacksOffAfterNoReplyAndIgnoresALateOne)
{
    const double a = now() + 3600;
    client.refresh({{rule, a}}, now());
    advance(3.0); // the time-out
    EXPECT_EQ(client.status(rule, now()), Status::serviceUnavailable);
    EXPECT_EQ(channel.openRequests(), 0);
    // The time-out has already closed this request, so its reply must not register the date, even
    // though it names the right one.
    channel.sent.last().answer(NimboWakeReply{{a}, false}.encode()); // too late
    settle();
    EXPECT_EQ(client.status(rule, now()), Status::serviceUnavailable);

    // Retried 31 s after the failure, then 61 s, 121 s...
    advance(30.9);
    EXPECT_EQ(channel.sent.size(), 1);
    advance(0.2);
    ASSERT_EQ(channel.sent.size(), 2);
    // The second request runs into its own time-out of 3 s first; only then does the longer wait
    // begin, with 60.9 s too early and 61.1 s enough.
    advance(3.0);
    advance(60.9);
    EXPECT_EQ(channel.sent.size(), 2);
    advance(0.2);
    ASSERT_EQ(channel.sent.size(), 3);

    // A reply that is not a reply record counts as none.
    channel.sent.last().answer(QByteArray("{\"registered\":[]}"));
    settle();
    EXPECT_EQ(client.status(rule, now()), Status::serviceUnavailable);

    // A change of the wanted set is sent at once and resets the step.
    const double b = now() + 7200;
    // The clock has not moved since the last failure, so only the changed date can have caused
    // this request.
    client.refresh({{rule, b}}, now());
    ASSERT_EQ(channel.sent.size(), 4);
    answer();
    EXPECT_EQ(client.status(rule, now()), Status::scheduled);
    EXPECT_FALSE(client.cleanupFailed());

    // After a complete request the same set goes again only after 300 s, at a refresh.
    advance(299);
    client.refresh({{rule, b}}, now());
    EXPECT_EQ(channel.sent.size(), 4);
    advance(2);
    client.refresh({{rule, b}}, now());
    EXPECT_EQ(channel.sent.size(), 5);
}

TEST_F(WakemondClientTest, StatusOfOneRule)
{
    const double t = now();
    client.refresh({{rule, t + Protocol::kClientSecondsAhead}}, t);
    // A date exactly at the limit is left out, yet a request still goes, with an empty set.
    EXPECT_TRUE(sentDates().empty()); // one second inside the daemon's bound, or not at all
    EXPECT_EQ(client.status(rule, t), Status::outsideRange);
    answer();
    // The daemon's confirmation of the empty set does not alter what is said about a date beyond
    // the limit.
    EXPECT_EQ(client.status(rule, t), Status::outsideRange);
    // The same date seen from its own moment is no longer too far off but too near to be
    // requested.
    EXPECT_EQ(client.status(rule, t + Protocol::kClientSecondsAhead), Status::tooSoon);

    // A registered date stays "scheduled" once it has passed.
    const double soon = t + 120;
    client.refresh({{rule, soon}}, t);
    answer();
    EXPECT_EQ(client.status(rule, soon + 30), Status::scheduled);

    // The state of the service comes before that of the date: the date is still registered, but
    // the missing approval is what is reported. A daemon that is not installed outranks even that,
    // as the approval is still missing in the last check.
    registration.current = DaemonRegistration::Status::requiresApproval;
    EXPECT_EQ(client.status(rule, t), Status::needsAuthorization);
    registration.installed = false;
    EXPECT_EQ(client.status(rule, t), Status::unavailable);
}

TEST_F(WakemondClientTest, ADaemonNoLongerEnabledLeavesWhatItHeldBehind)
{
    client.refresh({{rule, now() + 600}}, now());
    answer();
    ASSERT_FALSE(client.cleanupFailed());
    registration.current = DaemonRegistration::Status::notRegistered;
    // The daemon still holds the first date, and a service that is off cannot be asked to drop it.
    // The client therefore sends nothing and reports the clean-up as failed.
    client.refresh({{rule, now() + 900}}, now());
    EXPECT_TRUE(client.cleanupFailed());
    EXPECT_EQ(channel.sent.size(), 1);
    registration.current = DaemonRegistration::Status::enabled;
    // The map is the same as in the refresh before, but it never reached the daemon, so it is sent
    // now.
    client.refresh({{rule, now() + 900}}, now());
    EXPECT_EQ(channel.sent.size(), 2);
    EXPECT_EQ(client.status(rule, now()), Status::pending);
}

TEST_F(WakemondClientTest, HoldsTheComputerAwakeOnlyAroundAnExpectedWake)
{
    const double wake = now() + 600;
    const QUuid unregistered = QUuid::createUuid();
    // Only the first date gets confirmed. The second, 3000 seconds later, shows that a date the
    // daemon did not register causes no hold.
    client.refresh({{rule, wake}, {unregistered, wake + 3000}}, now());
    answer(std::set<double>{wake});
    struct Case
    {
        double offset;
        bool holds;
    };
    // The hold begins for times between a few seconds before the wake (-4 but not -6) and less
    // than 60 seconds after it: 59 holds, 60 does not.
    for (const Case c : {Case{-4, true}, Case{-6, false}, Case{59, true}, Case{60, false}, Case{3000, false}}) {
        SCOPED_TRACE(c.offset);
        // Drops the hold of the previous case, which would otherwise still be counted.
        client.releaseHold();
        client.holdMacIfExpectedWake(wake + c.offset);
        EXPECT_EQ(assertions.held().size(), c.holds ? 1 : 0);
    }
    client.holdMacIfExpectedWake(wake);
    ASSERT_EQ(assertions.held().size(), 1);
    EXPECT_EQ(assertions.held()[0].kind, PowerAssertions::Kind::preventIdleSystemSleep);
    EXPECT_EQ(assertions.held()[0].name, QStringLiteral("Nimbrella scheduled system action"));
    // The hold ends by itself after 65 seconds on the clock: it is there at 64.9 and gone at 65.1.
    advance(64.9);
    EXPECT_EQ(assertions.held().size(), 1);
    advance(0.2);
    EXPECT_TRUE(assertions.held().isEmpty());
}

TEST_F(WakemondClientTest, QuitSendsTheEmptySetAndWaitsAtMostForTheTimeOut)
{
    registration.current = DaemonRegistration::Status::notRegistered;
    // False means that there is nothing to wait for and quitting can go on at once; true means
    // that the callback will say when.
    EXPECT_FALSE(client.terminate([] {}));
    registration.current = DaemonRegistration::Status::enabled;

    client.refresh({{rule, now() + 600}}, now());
    bool done = false;
    ASSERT_TRUE(client.terminate([&] { done = true; }));
    // The request in flight ends first, then the empty set goes.
    answer();
    ASSERT_EQ(channel.sent.size(), 2);
    EXPECT_TRUE(sentDates().empty());
    EXPECT_FALSE(done);
    // The empty set gets no reply, so its time-out ends the wait and calls the callback.
    advance(3.0);
    EXPECT_TRUE(done);
    EXPECT_TRUE(client.cleanupFailed()); // no answer to the empty set

    // After the last request the client takes no new dates; one sent now would leave a wake set
    // after the program has gone.
    client.refresh({{rule, now() + 900}}, now());
    EXPECT_EQ(channel.sent.size(), 2);
}

TEST_F(WakemondClientTest, AuthorisationRegistersTheServiceOrReportsWhyNot)
{
    // The outer optional tells whether the callback has been called; the inner one holds the error
    // text and is empty on success.
    std::optional<std::optional<QString>> answer;
    const auto ask = [&] {
        answer.reset();
        return client.requestAuthorization([&](const std::optional<QString> &error) { answer = error; });
    };
    registration.current = DaemonRegistration::Status::notRegistered;
    EXPECT_TRUE(ask());
    EXPECT_EQ(answer, std::make_optional(std::optional<QString>()));
    EXPECT_EQ(registration.registrations, 1);
    EXPECT_EQ(registration.current, DaemonRegistration::Status::enabled);

    registration.current = DaemonRegistration::Status::notRegistered;
    registration.registrationError = QStringLiteral("Access denied");
    EXPECT_TRUE(ask());
    EXPECT_EQ(answer, std::make_optional(std::optional<QString>(QStringLiteral("Access denied"))));

    registration.current = DaemonRegistration::Status::requiresApproval;
    EXPECT_TRUE(ask());
    // The registration error set above is still in place, so a reply without error shows that no
    // registration was tried; the approval settings were opened instead.
    EXPECT_EQ(answer, std::make_optional(std::optional<QString>()));
    EXPECT_EQ(registration.approvalSettingsOpened, 1);

    // Asked before the system's first answer: that answer is awaited; an
    // enabled service is left alone, one that is off is enabled.
    registration.registrationError.reset();
    for (const auto state : {DaemonRegistration::Status::enabled, DaemonRegistration::Status::notRegistered}) {
        registration.current = DaemonRegistration::Status::checking;
        const int registrations = registration.registrations;
        EXPECT_TRUE(ask());
        EXPECT_FALSE(answer.has_value());
        EXPECT_TRUE(client.authorizing());
        registration.current = state;
        // Changing the fake's state tells nobody, so the test makes the call by which the client
        // learns of it.
        registration.onStatusChange();
        EXPECT_EQ(answer, std::make_optional(std::optional<QString>()));
        // The count goes up by one for the service that was off and stays as it was for the
        // enabled one.
        EXPECT_EQ(registration.registrations, registrations + (state == DaemonRegistration::Status::enabled ? 0 : 1));
        EXPECT_FALSE(client.authorizing());
    }
    // No answer within the wait: registered all the same.
    registration.current = DaemonRegistration::Status::checking;
    const int registrations = registration.registrations;
    EXPECT_TRUE(ask());
    // Stops a tenth of a second short of the wait, where nothing may be registered yet; the next
    // step goes a tenth past it.
    advance(NimboWakemond::kAuthorizationWaitMs / 1000.0 - 0.1);
    EXPECT_EQ(registration.registrations, registrations);
    advance(0.2);
    EXPECT_EQ(registration.registrations, registrations + 1);
    EXPECT_EQ(registration.current, DaemonRegistration::Status::enabled);
    EXPECT_EQ(answer, std::make_optional(std::optional<QString>()));
}

// While the system asks an administrator, the client waits without blocking
// and starts no second request; the answer ends the wait.
TEST_F(WakemondClientTest, AuthorisationWaitsForTheAdministrator)
{
    registration.current = DaemonRegistration::Status::notRegistered;
    registration.answerLater = true;
    int changes = 0;
    client.onChange = [&] { ++changes; };
    std::optional<std::optional<QString>> answer;
    EXPECT_TRUE(client.requestAuthorization([&](const std::optional<QString> &error) { answer = error; }));
    EXPECT_TRUE(client.authorizing());
    EXPECT_FALSE(answer.has_value());
    // The start of the wait is reported as a change, and its end as a second one, so that a
    // listener can follow authorizing().
    EXPECT_EQ(changes, 1);
    // The second request is turned down through the return value alone; its callback must not run,
    // now or when the first is answered.
    EXPECT_FALSE(client.requestAuthorization([](const std::optional<QString> &) { FAIL(); }));
    EXPECT_EQ(registration.registrations, 1);

    registration.answerRegistration();
    EXPECT_FALSE(client.authorizing());
    EXPECT_EQ(answer, std::make_optional(std::optional<QString>()));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(client.serviceEnabled());
}

TEST(WakemondSupport, NotInASelfCheckRunNorWithoutTheDaemon)
{
    FakeClock clock;
    FakeDaemonRegistration registration;
    FakeWakeChannel channel;
    FakePowerAssertions assertions;
    // Compared with what the build supports, so the test also passes in a build without wake-ups.
    EXPECT_EQ(NimboWakemond(clock, registration, channel, assertions, false).isSupported(), Protocol::supported());
    EXPECT_FALSE(NimboWakemond(clock, registration, channel, assertions, true).isSupported());
    registration.installed = false;
    EXPECT_FALSE(NimboWakemond(clock, registration, channel, assertions, false).isSupported());
}

} // namespace

TEST_F(WakemondClientTest, WakeDatesWaitForTheServicesFirstAnswer)
{
    registration.current = DaemonRegistration::Status::checking;
    int changes = 0;
    client.onChange = [&] { ++changes; };
    client.refresh({{rule, now() + 600}}, now());
    EXPECT_TRUE(channel.sent.isEmpty()) << "nothing is sent before the system says the service is enabled";
    // A service whose state is not known yet must not look like one that is switched off, so the
    // rule waits instead of asking for authorisation.
    EXPECT_EQ(client.status(rule, now()), Status::pending);
    EXPECT_FALSE(client.cleanupFailed());

    // Counts afresh, so that the check at the end sees only the changes that the service's answer
    // brings.
    changes = 0;
    registration.current = DaemonRegistration::Status::enabled;
    ASSERT_TRUE(registration.onStatusChange);
    // The answer alone sends the dates kept from the earlier refresh; no further refresh is
    // needed.
    registration.onStatusChange();
    ASSERT_EQ(channel.sent.size(), 1);
    EXPECT_EQ(sentDates().size(), 1u);
    EXPECT_GE(changes, 1) << "the page shows the new state";
}
