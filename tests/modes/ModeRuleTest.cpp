// Mode rules: validity, the next occurrence across weeks and clock changes,
// conflicts and the JSON form of rules and execution records.
#include "main/modes/NimboModeRule.h"
#include "main/modes/NimboModeRuleExecution.h"
#include "platform/CalendarMath.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Builds a rule without checking it, so the tests can also make invalid ones. Each call gives a
// fresh random id, which matters to the conflict tests because a rule never conflicts with one of
// the same id. Weekdays run from 1 for Sunday to 7 for Saturday, and minute counts from midnight.
NimboModeRule rule(QSet<int> days, int minute, QString target = QStringLiteral("daily"))
{
    NimboModeRule r;
    r.id = QUuid::createUuid();
    r.target = target;
    r.weekdays = days;
    r.minute = minute;
    return r;
}

// Each row breaks at most one condition: a non-empty day set within 1 to 7, a minute from 0 to
// 1439, and a target that is exactly "daily" or a UUID. The UUID may be in either case but not in
// braces. One day out of range spoils the whole set, as {2, 8} shows.
TEST(ModeRuleTest, Validity)
{
    const QString upper = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    struct Case
    {
        QSet<int> days;
        int minute;
        QString target;
        bool valid;
    } cases[] = {
        {{2}, 540, QStringLiteral("daily"), true},
        {{1, 2, 3, 4, 5, 6, 7}, 0, QStringLiteral("daily"), true},
        {{7}, 1439, QStringLiteral("daily"), true},
        {{}, 540, QStringLiteral("daily"), false},
        {{0}, 540, QStringLiteral("daily"), false},
        {{2, 8}, 540, QStringLiteral("daily"), false},
        {{2}, -1, QStringLiteral("daily"), false},
        {{2}, 1440, QStringLiteral("daily"), false},
        {{2}, 540, QStringLiteral("Daily"), false},
        {{2}, 540, QString(), false},
        {{2}, 540, upper, true},
        {{2}, 540, upper.toLower(), true},
        {{2}, 540, QLatin1Char('{') + upper + QLatin1Char('}'), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rule(c.days, c.minute, c.target).isValid(), c.valid) << c.target.toStdString() << " " << c.minute;
}

TEST(ModeRuleTest, NextOccurrenceIsStrictlyAfterAndPicksTheEarliestDay)
{
    const CalendarMath berlin(QStringLiteral("Europe/Berlin"));
    const double monday0900 = *berlin.date(2026, 3, 2, 9, 0, 0); // a Monday
    // Weekday 2 is Monday and 540 is 9 * 60, so this rule falls due on Mondays at 09:00.
    const NimboModeRule monday = rule({2}, 540);
    // One second before the due moment gives that moment. Asking at the moment itself gives the
    // following Monday, 9 March, so a caller that passes in the last occurrence moves on instead
    // of getting the same one again.
    EXPECT_EQ(monday.next(monday0900 - 1, berlin), monday0900);
    EXPECT_EQ(monday.next(monday0900, berlin), *berlin.date(2026, 3, 9, 9, 0, 0));

    const NimboModeRule weekend = rule({1, 7}, 600);
    // Day numbers do not decide the order. Seen from Monday 2 March, Saturday (7) is five days off
    // and Sunday (1) six, so the 7th comes before the 8th.
    EXPECT_EQ(weekend.next(monday0900, berlin), *berlin.date(2026, 3, 7, 10, 0, 0)); // Saturday first
    EXPECT_EQ(weekend.next(*berlin.date(2026, 3, 7, 10, 0, 0), berlin), *berlin.date(2026, 3, 8, 10, 0, 0));

    // With no weekday there is nothing to find, and next returns an empty optional.
    EXPECT_FALSE(rule({}, 600).next(monday0900, berlin));
}

TEST(ModeRuleTest, AWallTimeInTheSpringGapSkipsThatDay)
{
    const CalendarMath berlin(QStringLiteral("Europe/Berlin"));
    // Sunday 2026-03-29: clocks go from 02:00 to 03:00.
    const NimboModeRule sunday0230 = rule({1}, 150);
    // Noon on the day before, so the Sunday of the clock change is the first day the rule could
    // match.
    const double saturday = *berlin.date(2026, 3, 28, 12, 0, 0);
    // 150 minutes is 02:30, which does not exist on 29 March. The result is the same wall time a
    // week later, not a moved time such as 03:00 on the day itself.
    EXPECT_EQ(sunday0230.next(saturday, berlin), *berlin.date(2026, 4, 5, 2, 30, 0));
    // Another weekday of the same rule is not held back by the gap.
    const NimboModeRule sundayAndMonday = rule({1, 2}, 150);
    EXPECT_EQ(sundayAndMonday.next(saturday, berlin), *berlin.date(2026, 3, 30, 2, 30, 0));
    // A time outside the gap fires that Sunday.
    EXPECT_EQ(rule({1}, 180).next(saturday, berlin), *berlin.date(2026, 3, 29, 3, 0, 0));
}

TEST(ModeRuleTest, ARepeatedWallTimeFiresAtItsFirstOccurrence)
{
    const CalendarMath berlin(QStringLiteral("Europe/Berlin"));
    // Sunday 2026-10-25: 02:30 happens twice.
    const NimboModeRule sunday0230 = rule({1}, 150);
    // The result is dereferenced at once, which relies on the rule having a weekday; an empty set
    // would give no value.
    const double first = *sunday0230.next(*berlin.date(2026, 10, 24, 12, 0, 0), berlin);
    // The expected moment names RepeatedTime::first explicitly, so the check does not lean on the
    // calendar's default choice between the two 02:30s, which lie an hour apart.
    EXPECT_EQ(first, *berlin.date(2026, 10, 25, 2, 30, 0, CalendarMath::SkippedTime::nextValid,
                                  CalendarMath::RepeatedTime::first));
    // The second 02:30 is not another occurrence.
    EXPECT_EQ(sunday0230.next(first, berlin), *berlin.date(2026, 11, 1, 2, 30, 0));
}

// Two rules conflict when they share a weekday, have the same minute and can apply at the same
// workplace; a rule without a workplace applies at all of them. The steps change one of these at a
// time, so each result has a single cause.
TEST(ModeRuleTest, Conflicts)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    NimboModeRule first = rule({2, 3}, 540);
    NimboModeRule second = rule({3, 4}, 540);
    // {2, 3} and {3, 4} overlap on day 3 alone, which is enough. The answer must not depend on
    // which rule is asked.
    EXPECT_TRUE(first.conflicts(second));
    EXPECT_TRUE(second.conflicts(first));
    second.weekdays = {4};
    EXPECT_FALSE(first.conflicts(second));
    second.weekdays = {3};
    second.minute = 541;
    EXPECT_FALSE(first.conflicts(second));
    second.minute = 540;
    first.workplaceID = a;
    EXPECT_TRUE(first.conflicts(second)); // one unlimited
    second.workplaceID = b;
    EXPECT_FALSE(first.conflicts(second));
    second.workplaceID = a;
    EXPECT_TRUE(first.conflicts(second));
    // Target and behaviour play no part; the same id never conflicts.
    second.target = QUuid::createUuid().toString(QUuid::WithoutBraces);
    second.behavior = NimboModeRule::Behavior::automatic;
    EXPECT_TRUE(first.conflicts(second));
    EXPECT_FALSE(first.conflicts(first));
}

TEST(ModeRuleTest, JsonRoundTripAndRefusals)
{
    NimboModeRule r = rule({2, 6}, 425);
    r.behavior = NimboModeRule::Behavior::automatic;
    r.workplaceID = QUuid::createUuid();
    const QJsonObject o = r.toJson();
    // The stored id is upper case without braces, while QUuid prints lower case, hence the
    // toUpper.
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(), r.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(o.value(QStringLiteral("behavior")).toString(), QStringLiteral("automatic"));
    EXPECT_EQ(NimboModeRule::fromJson(o), r);

    NimboModeRule plain = rule({3}, 0);
    // A missing workplace leaves the key out instead of writing null.
    EXPECT_FALSE(plain.toJson().contains(QStringLiteral("workplaceID")));
    EXPECT_EQ(NimboModeRule::fromJson(plain.toJson()), plain);

    QJsonObject repeated = plain.toJson();
    // Repeated days collapse in the set and the unknown key is ignored, so neither makes decoding
    // fail.
    repeated.insert(QStringLiteral("weekdays"), QJsonArray{3, 3});
    repeated.insert(QStringLiteral("extra"), true);
    EXPECT_EQ(NimboModeRule::fromJson(repeated).weekdays, QSet<int>{3});

    // Starts from a valid object each time and spoils one key, so a refusal can be put down to
    // that key.
    const auto broken = [&](const char *key, const QJsonValue &value) {
        QJsonObject b = plain.toJson();
        if (value.isUndefined())
            b.remove(QLatin1String(key));
        else
            b.insert(QLatin1String(key), value);
        return b;
    };
    // QJsonValue() is JSON null, not undefined, so the minute key stays in the object with a null
    // value. The string "9" is refused as well: numbers are not read out of text.
    for (const QJsonObject &bad : {broken("behavior", QStringLiteral("sometimes")), broken("minute", QJsonValue()),
                                   broken("id", QStringLiteral("nope")), broken("weekdays", QStringLiteral("2")),
                                   broken("minute", QStringLiteral("9")), broken("workplaceID", 3)})
        EXPECT_THROW(NimboModeRule::fromJson(bad), NimboModeDecodingError);
}

TEST(ModeRuleTest, ExecutionRecordJson)
{
    NimboModeRuleExecution e;
    e.id = QUuid::createUuid();
    e.ruleID = QUuid::createUuid();
    // A quarter of a second has an exact binary form, so the date can be compared for equality
    // after the round trip.
    e.date = 794000000.25;
    e.modeName = QStringLiteral("专注");
    e.outcome = NimboModeRuleExecution::Outcome::skipped;
    e.reason = NimboModeRuleExecution::Reason::rest;
    QJsonObject o = e.toJson();
    EXPECT_EQ(o.value(QStringLiteral("reason")).toString(), QStringLiteral("rest"));
    EXPECT_EQ(NimboModeRuleExecution::fromJson(o), e);

    o.remove(QStringLiteral("reason"));
    // The reason is optional, so its absence decodes to an empty value, but an unknown word in its
    // place is an error and is not dropped.
    EXPECT_FALSE(NimboModeRuleExecution::fromJson(o).reason);
    o.insert(QStringLiteral("reason"), QStringLiteral("tired"));
    EXPECT_THROW(NimboModeRuleExecution::fromJson(o), NimboModeDecodingError);
    // A good reason goes back in first, which leaves the capital S in the outcome as the one thing
    // wrong.
    o.insert(QStringLiteral("reason"), QStringLiteral("rest"));
    o.insert(QStringLiteral("outcome"), QStringLiteral("Switched"));
    EXPECT_THROW(NimboModeRuleExecution::fromJson(o), NimboModeDecodingError);

    EXPECT_EQ(NimboModeRuleExecution::reasonFromRaw(QStringLiteral("missedTime")),
              NimboModeRuleExecution::Reason::missedTime);
    EXPECT_EQ(NimboModeRuleExecution::rawValue(NimboModeRuleExecution::Outcome::reminderQueued),
              QStringLiteral("reminderQueued"));
}

} // namespace
