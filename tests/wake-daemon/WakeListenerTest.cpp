// The daemon's checks and its reconciliation of one user's wake events, with
// a power schedule in memory and a test's own console user and clocks.
#include "shared/NimboWakeServiceProtocol.h"
#include "support/WaitUntil.h"
#include "wake-daemon/FakePowerSchedule.h"
#include "wake-daemon/WakeListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

constexpr uint kUser = 1000;
constexpr int kPid = 4242;
constexpr double kNow = 800000000.0;
constexpr double kUptime = 20.0;

QByteArray datesBody(std::initializer_list<double> dates) { return Protocol::encodeDates(std::set<double>(dates)); }

class WakeListenerTest : public ::testing::Test
{
public:
    WakeListener::Environment environment()
    {
        WakeListener::Environment e;
        e.consoleUser = [this] { return console; };
        e.processAlive = [this](int pid) { return alive.contains(pid); };
        e.uptime = [this] { return uptime; };
        e.now = [this] { return now; };
        e.log = [this](const QString &line) { logged.append(line); };
        return e;
    }

    // The reply, decoded; none when refused.
    std::optional<NimboWakeReply> send(const QByteArray &body, double sentAt, uint uid = kUser, int pid = kPid)
    {
        const auto reply = listener.reconcile(body, sentAt, uid, pid);
        if (!reply)
            return std::nullopt;
        const auto decoded = NimboWakeReply::decode(*reply);
        EXPECT_TRUE(decoded.has_value());
        return decoded;
    }

    PowerSchedule::Event wake(double time, uint uid = kUser) { return {WakeListener::userTag(uid), QStringLiteral("wake"), time}; }

    std::optional<uint> console = kUser;
    QSet<int> alive{kPid};
    double uptime = kUptime;
    double now = kNow;
    QStringList logged;
    FakePowerSchedule schedule;
    WakeListener listener{schedule, environment()};
};

TEST_F(WakeListenerTest, EveryRefusalChangesNothingAndLogsOneLineWithoutTheRequest)
{
    const double a = kNow + 3600;
    QByteArray oversized = "[" + QByteArray::number(a, 'g', 17) + "]";
    oversized.append(QByteArray(Protocol::kMaxRequestBytes + 1 - oversized.size(), ' '));
    QList<double> many;
    for (int i = 1; i <= 101; ++i)
        many.append(kNow + i);
    QJsonArray manyArray;
    for (double d : many)
        manyArray.append(d);
    const QByteArray tooMany = QJsonDocument(manyArray).toJson(QJsonDocument::Compact);
    struct Case
    {
        const char *name;
        std::function<void(WakeListenerTest &)> arrange;
        QByteArray body;
        double sentAt;
        uint uid;
    };
    const QByteArray valid = datesBody({a});
    const QList<Case> cases{
        {"another user than the console's", [](auto &) {}, valid, kUptime, kUser + 1},
        {"nobody at the console", [](auto &t) { t.console.reset(); }, valid, kUptime, kUser},
        {"a process that has gone", [](auto &t) { t.alive.clear(); }, valid, kUptime, kUser},
        {"8,193 bytes", [](auto &) {}, oversized, kUptime, kUser},
        {"not JSON", [](auto &) {}, "[1,", kUptime, kUser},
        {"not an array of numbers", [](auto &) {}, "[\"tomorrow\"]", kUptime, kUser},
        {"an object", [](auto &) {}, "{\"dates\":[]}", kUptime, kUser},
        {"101 dates", [](auto &) {}, tooMany, kUptime, kUser},
        {"sentAt 31 s old", [](auto &) {}, valid, kUptime - 31, kUser},
        {"sentAt 31 s ahead", [](auto &) {}, valid, kUptime + 31, kUser},
        {"sentAt 2 s ahead", [](auto &) {}, valid, kUptime + 2, kUser},
        {"sentAt not a number", [](auto &) {}, valid, std::nan(""), kUser},
        {"sentAt -1 as a first request", [](auto &) {}, valid, -1.0, kUser},
        {"a date beyond 366 days", [](auto &) {}, datesBody({a, kNow + 31622400.5}), kUptime, kUser},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        console = kUser;
        alive = {kPid};
        logged.clear();
        schedule.events = {wake(kNow + 60)};
        c.arrange(*this);
        EXPECT_FALSE(listener.reconcile(c.body, c.sentAt, c.uid, kPid).has_value());
        EXPECT_EQ(schedule.events, QList<PowerSchedule::Event>{wake(kNow + 60)});
        EXPECT_TRUE(schedule.log.isEmpty());
        EXPECT_FALSE(listener.lastRequest(c.uid).has_value());
        EXPECT_FALSE(listener.watchedProcess(c.uid).has_value());
        ASSERT_EQ(logged.size(), 1);
        EXPECT_FALSE(logged[0].contains(QStringLiteral("800")));
    }
}

TEST_F(WakeListenerTest, LimitsAreInclusive)
{
    // Exactly 8,192 bytes, padded with blanks that JSON allows.
    QByteArray exact = datesBody({kNow + 100});
    exact.insert(1, QByteArray(Protocol::kMaxRequestBytes - exact.size(), ' '));
    ASSERT_EQ(exact.size(), Protocol::kMaxRequestBytes);
    ASSERT_TRUE(send(exact, 1.0).has_value());

    // 100 distinct dates given 150 times, the last exactly 366 days ahead, 30 s old.
    QJsonArray hundred;
    for (int i = 0; i < 150; ++i)
        hundred.append(i % 100 == 99 ? kNow + Protocol::kMaxSecondsAhead : kNow + 1000 + i % 100);
    uptime = 40.0;
    const auto reply = send(QJsonDocument(hundred).toJson(QJsonDocument::Compact), uptime - 30.0);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->registered.size(), 100u);
    EXPECT_TRUE(reply->registered.contains(kNow + Protocol::kMaxSecondsAhead));
}

TEST_F(WakeListenerTest, SentAtMustGrowPerProcess)
{
    const QByteArray body = datesBody({kNow + 600});
    EXPECT_TRUE(send(body, -0.5).has_value()); // a first request is ordered against -1
    EXPECT_TRUE(send(body, 10.0).has_value());
    EXPECT_FALSE(send(body, 10.0).has_value()); // a replay
    EXPECT_FALSE(send(body, 9.0).has_value());
    EXPECT_EQ(listener.lastRequest(kUser), 10.0);
    // Another process of the user, one that read its clock a moment before
    // the first sent, keeps an order of its own.
    alive.insert(kPid + 2);
    EXPECT_TRUE(send(body, 9.5, kUser, kPid + 2).has_value());
    EXPECT_FALSE(send(body, 9.5, kUser, kPid + 2).has_value());
    EXPECT_TRUE(send(body, 10.5).has_value());
    // Another user too.
    console = kUser + 1;
    alive.insert(kPid + 1);
    EXPECT_TRUE(send(body, 5.0, kUser + 1, kPid + 1).has_value());
}

// A request dated ahead of the daemon's clock is refused: accepted, it would
// have put every later request of the process out of order for as long.
TEST_F(WakeListenerTest, ARequestDatedAheadLeavesTheOrderAlone)
{
    const QByteArray body = datesBody({kNow + 600});
    EXPECT_FALSE(send(body, kUptime + 29).has_value());
    EXPECT_TRUE(logged.constLast().contains(QLatin1String("dated ahead"))) << logged.constLast().toStdString();
    EXPECT_FALSE(listener.lastRequest(kUser).has_value());
    EXPECT_TRUE(send(body, kUptime - 0.1).has_value());
    EXPECT_TRUE(send(body, kUptime + WakeListener::kMostSentAtLead).has_value());
}

TEST_F(WakeListenerTest, MakesTheUsersWakeEventsMatchAndTouchesNothingElse)
{
    const double a = kNow + 100, b = kNow + 200, c = kNow + 300;
    const PowerSchedule::Event otherTag{WakeListener::userTag(kUser + 1), QStringLiteral("wake"), c};
    const PowerSchedule::Event otherType{WakeListener::userTag(kUser), QStringLiteral("poweron"), c};
    const PowerSchedule::Event foreign{QStringLiteral("com.example.backup"), QStringLiteral("wake"), c};
    schedule.events = {wake(a), wake(c), otherTag, otherType, foreign};

    const auto reply = send(datesBody({b, a}), 1.0);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->registered, (std::set<double>{a, b}));
    EXPECT_FALSE(reply->cleanupFailed);
    EXPECT_EQ(schedule.log, (QStringList{QStringLiteral("cancel %1").arg(c, 0, 'g', 17),
                                         QStringLiteral("schedule %1").arg(b, 0, 'g', 17)}));
    EXPECT_TRUE(schedule.events.contains(otherTag));
    EXPECT_TRUE(schedule.events.contains(otherType));
    EXPECT_TRUE(schedule.events.contains(foreign));

    // Dates are added in ascending order, whatever the request's order.
    schedule.log.clear();
    const QByteArray unordered = "[" + QByteArray::number(kNow + 900, 'g', 17) + "," + QByteArray::number(kNow + 700, 'g', 17)
        + "," + QByteArray::number(kNow + 800, 'g', 17) + "]";
    ASSERT_TRUE(send(unordered, 2.0).has_value());
    EXPECT_EQ(schedule.log.filter(QStringLiteral("schedule")),
              (QStringList{QStringLiteral("schedule %1").arg(kNow + 700, 0, 'g', 17), QStringLiteral("schedule %1").arg(kNow + 800, 0, 'g', 17),
                           QStringLiteral("schedule %1").arg(kNow + 900, 0, 'g', 17)}));

    // Past dates are dropped without a word; an empty request clears the user.
    const auto past = send(datesBody({kNow - 10, kNow}), 3.0);
    ASSERT_TRUE(past.has_value());
    EXPECT_TRUE(past->registered.empty());
    EXPECT_EQ(schedule.events.size(), 3);
    EXPECT_TRUE(send("[]", 4.0).value().registered.empty());
}

TEST_F(WakeListenerTest, FailuresAreReportedAndTheRestIsStillDone)
{
    const double a = kNow + 100, b = kNow + 200, c = kNow + 300, d = kNow + 400;
    schedule.events = {wake(a), wake(b)};
    schedule.failCancel = {a};
    schedule.failSchedule = {c};
    const auto reply = send(datesBody({c, d}), 1.0);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->cleanupFailed);
    EXPECT_EQ(reply->registered, std::set<double>{d});
    EXPECT_EQ(schedule.events, (QList<PowerSchedule::Event>{wake(a), wake(d)}));

    // An unreadable schedule counts as empty: every future date is scheduled anew.
    schedule.unreadable = true;
    schedule.failCancel.clear();
    schedule.failSchedule.clear();
    const auto blind = send(datesBody({a, d}), 2.0);
    ASSERT_TRUE(blind.has_value());
    EXPECT_EQ(blind->registered, (std::set<double>{a, d}));
    EXPECT_FALSE(blind->cleanupFailed);
}

TEST_F(WakeListenerTest, AWatchedProcessThatExitsTakesItsUsersWakeEventsAlong)
{
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        p->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(p->waitForStarted());
    }
    const int firstPid = int(first.processId()), secondPid = int(second.processId());
    alive = {firstPid, secondPid};
    schedule.events = {wake(kNow + 50, kUser + 1)};
    ASSERT_TRUE(send(datesBody({kNow + 100}), 1.0, kUser, firstPid).has_value());
    EXPECT_EQ(listener.watchedProcess(kUser), firstPid);

    // Another process of the user takes the watch over: the first one's exit changes nothing.
    ASSERT_TRUE(send(datesBody({kNow + 100, kNow + 200}), 2.0, kUser, secondPid).has_value());
    EXPECT_EQ(listener.watchedProcess(kUser), secondPid);
    first.kill();
    first.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(schedule.events.size(), 3);

    bool exited = false;
    QObject::connect(&listener, &WakeListener::processExited, [&](uint uid, int pid) {
        exited = uid == kUser && pid == secondPid;
    });
    second.kill();
    second.waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return exited; }, 5000));
    EXPECT_EQ(schedule.events, QList<PowerSchedule::Event>{wake(kNow + 50, kUser + 1)});
    EXPECT_FALSE(listener.watchedProcess(kUser).has_value());
    // The order of requests survives the exit.
    EXPECT_EQ(listener.lastRequest(kUser), 2.0);
}

TEST(WakeEventChanges, SplitsIntoKeptAddedAndCancelled)
{
    const NimboWakeEventChanges changes({1, 3}, {1, 2});
    EXPECT_EQ(changes.kept, std::set<double>{1});
    EXPECT_EQ(changes.add, std::set<double>{2});
    EXPECT_EQ(changes.cancel, std::set<double>{3});
}

} // namespace
