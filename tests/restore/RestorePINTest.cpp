/*
 * Checks the PIN rules as plain values, without a store or a real clock. Time enters through
 * Moment values, so the wall clock and the boot clock can be placed independently. Misses go
 * through reject, which counts them and sets a deadline on both clocks; deadline turns that into
 * seconds left, and anchorToCurrentBoot carries the wall deadline over to a new boot's clock. The
 * remaining tests cover the salted verifier and the JSON form in which it is stored with the
 * counters.
 */
#include "main/restore/NimboRestorePIN.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NimboRestorePIN;

namespace {
// Passing an empty boot leaves bootID unset, the case where the current boot cannot be identified.
Moment at(double wall, double continuous = 5000, const QString &boot = QStringLiteral("boot-A"))
{
    Moment m;
    m.wallTime = wall;
    m.continuousTime = continuous;
    if (!boot.isEmpty())
        m.bootID = boot;
    return m;
}
} // namespace

TEST(RestorePIN, AcceptedFormsAreFourOrSixAsciiDigits)
{
    // digitsOnly says nothing about length, so an empty string passes; accepts adds the length
    // rule.
    EXPECT_TRUE(digitsOnly(QString()));
    EXPECT_FALSE(digitsOnly(QStringLiteral("12a4")));
    // Unicode classes these as decimal digits too, so a check built on QChar::isDigit would let
    // them through.
    EXPECT_FALSE(digitsOnly(QStringLiteral("１２３４"))); // full-width digits
    // Two rules apply: the length must be 4 or 6, and the PIN must have that length. So 12345
    // fails for 5 as well as for 4.
    const struct { const char *pin; int length; bool ok; } cases[] = {
        {"1234", 4, true}, {"123456", 6, true}, {"12345", 5, false}, {"12345", 4, false},
        {"1234", 6, false}, {"12 4", 4, false}, {"", 4, false}, {"1234", 5, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(accepts(QString::fromUtf8(c.pin), c.length), c.ok) << c.pin << " " << c.length;
    EXPECT_FALSE(accepts(QStringLiteral("１２３４"), 4));
}

TEST(RestorePIN, VerifierIsSaltedAndMatchesOnlyItsPin)
{
    const Verifier a = record(QStringLiteral("2468"), 4), b = record(QStringLiteral("2468"), 4);
    ASSERT_FALSE(a.failure);
    ASSERT_EQ(a.bytes.size(), 48);
    EXPECT_NE(a.bytes, b.bytes); // different salts
    EXPECT_TRUE(matches(QStringLiteral("2468"), 4, a.bytes));
    EXPECT_TRUE(matches(QStringLiteral("2468"), 4, b.bytes));
    EXPECT_FALSE(matches(QStringLiteral("2469"), 4, a.bytes));
    // The expected length has to agree with the PIN, even when the verifier belongs to those
    // digits.
    EXPECT_FALSE(matches(QStringLiteral("2468"), 6, a.bytes));
    EXPECT_FALSE(matches(QStringLiteral("2468"), 4, a.bytes.left(47)));
    EXPECT_FALSE(a.bytes.contains("2468"));
    EXPECT_EQ(record(QStringLiteral("24a8"), 4).failure->kind, Failure::Kind::invalid);
}

TEST(RestorePIN, FiveMissesStartEscalatingCooldownsOnBothClocks)
{
    Attempts attempts;
    double wall = 1'000'000;
    for (int i = 1; i <= 4; ++i) {
        attempts.reject(at(wall));
        EXPECT_EQ(attempts.failures, i);
        EXPECT_EQ(attempts.deadline().secondsRemaining(at(wall)), 0);
    }
    attempts.reject(at(wall, 5000));
    // The fifth miss turns into a cooldown level and clears the count, so failures stays between 0
    // and 4.
    EXPECT_EQ(attempts.failures, 0);
    EXPECT_EQ(attempts.cooldownLevel, 1);
    // Both deadlines lie 60 s ahead: 1,000,060 on the wall clock and 5060 on the boot clock.
    EXPECT_EQ(attempts.retryAfter, wall + 60);
    EXPECT_EQ(attempts.retryBootClock, (BootClock{QStringLiteral("boot-A"), 5060}));
    // Misses during a cooldown are not counted.
    attempts.reject(at(wall + 10, 5010));
    EXPECT_EQ(attempts.failures, 0);

    // After the first 60 s these are the next five lengths; the last one repeats because an hour
    // is the maximum.
    const int expected[] = {300, 900, 1800, 3600, 3600};
    double continuous = 5000;
    for (int length : expected) {
        // 4000 s is more than the longest cooldown of 3600 s, so each round starts with the
        // previous one over. Otherwise its misses would be ignored.
        wall += 4000;
        continuous += 4000;
        for (int i = 0; i < 5; ++i)
            attempts.reject(at(wall, continuous));
        EXPECT_EQ(attempts.deadline().secondsRemaining(at(wall, continuous)), length);
    }
    // Six cooldowns have started by now, but the level stops at 4.
    EXPECT_EQ(attempts.cooldownLevel, 4);
}

TEST(RestorePIN, CooldownFollowsTheBootClockWithinABootAndTheWallClockAcrossBoots)
{
    Attempts attempts;
    attempts.cooldownLevel = 2;
    // Seen from wall time 1,000,000 and boot time 5000, both deadlines are 900 s away.
    attempts.retryAfter = 1'000'900;
    attempts.retryBootClock = BootClock{QStringLiteral("boot-A"), 5900};
    // Wall clock moved a day either way: unchanged within the boot.
    EXPECT_EQ(attempts.deadline().secondsRemaining(at(1'000'000 + 86400, 5000)), 900);
    EXPECT_EQ(attempts.deadline().secondsRemaining(at(1'000'000 - 86400, 5000)), 900);
    // 0.2 s ahead rounds up; exactly now is over.
    EXPECT_EQ(attempts.deadline().secondsRemaining(at(0, 5899.8)), 1);
    EXPECT_EQ(attempts.deadline().secondsRemaining(at(0, 5900)), 0);

    // After a restart 500 s remain by the wall clock: carried into the new boot.
    Attempts restarted = attempts;
    // 1,000,900 less 1,000,400 leaves 500 s, and 30 plus 500 gives 530 on the new clock. True
    // means the record changed; repeating the call in the same boot returns false.
    EXPECT_TRUE(restarted.anchorToCurrentBoot(at(1'000'400, 30, QStringLiteral("boot-B"))));
    EXPECT_EQ(restarted.retryBootClock, (BootClock{QStringLiteral("boot-B"), 530}));
    EXPECT_EQ(restarted.deadline().secondsRemaining(at(0, 30, QStringLiteral("boot-B"))), 500);
    EXPECT_FALSE(restarted.anchorToCurrentBoot(at(1'000'400, 30, QStringLiteral("boot-B"))));
    // A wall deadline far ahead is cut to an hour.
    Attempts far = attempts;
    // Without the cut, a wall clock that was a day off at the restart would block entry for a day.
    far.retryAfter = 1'000'000 + 86400;
    ASSERT_TRUE(far.anchorToCurrentBoot(at(1'000'000, 10, QStringLiteral("boot-C"))));
    EXPECT_EQ(far.deadline().secondsRemaining(at(1'000'000, 10, QStringLiteral("boot-C"))), 3600);
    // One that ended before the restart stays ended.
    Attempts ended = attempts;
    // The record is still re-anchored and the call returns true, though no time is left.
    ASSERT_TRUE(ended.anchorToCurrentBoot(at(2'000'000, 10, QStringLiteral("boot-C"))));
    EXPECT_EQ(ended.deadline().secondsRemaining(at(2'000'000, 10, QStringLiteral("boot-C"))), 0);
    // Without a boot id, or before any cooldown, nothing is anchored.
    Attempts noBoot = attempts;
    EXPECT_FALSE(noBoot.anchorToCurrentBoot(at(1'000'000, 10, QString())));
    Attempts clean;
    EXPECT_FALSE(clean.anchorToCurrentBoot(at(1'000'000)));
    // A record written without a boot clock is anchored once one is readable.
    Attempts unanchored;
    unanchored.cooldownLevel = 1;
    unanchored.retryAfter = 1'000'050;
    EXPECT_TRUE(unanchored.anchorToCurrentBoot(at(1'000'000, 100)));
    // 50 s remain by the wall clock, added to the boot clock's 100.
    EXPECT_EQ(unanchored.retryBootClock->continuousTime, 150);
}

TEST(RestorePIN, RecordJsonRoundTripsAndRejectsMissingOrMistypedKeys)
{
    Record record{NimboRestorePIN::record(QStringLiteral("123456"), 6).bytes, {}};
    record.attempts.failures = 3;
    record.attempts.cooldownLevel = 1;
    record.attempts.retryAfter = 1.5e9;
    record.attempts.retryBootClock = BootClock{QStringLiteral("b"), 12.5};
    const auto back = Record::fromJson(record.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->verifier, record.verifier);
    EXPECT_EQ(back->attempts.failures, 3);
    EXPECT_EQ(back->attempts.retryBootClock, record.attempts.retryBootClock);
    // An absent boot clock is left out of the JSON altogether, so records with and without one
    // both have to parse.
    EXPECT_FALSE(Record{}.toJson().contains("retryBootClock"));

    const char *broken[] = {
        R"({"verifier":"AAAA"})",
        R"({"verifier":"AAAA","attempts":{"failures":"1","cooldownLevel":0,"retryAfter":0}})",
        R"({"verifier":"AAAA","attempts":{"cooldownLevel":0,"retryAfter":0}})",
        R"({"verifier":"A!AA","attempts":{"failures":0,"cooldownLevel":0,"retryAfter":0}})",
        R"({"verifier":"AAAA","attempts":{"failures":0.5,"cooldownLevel":0,"retryAfter":0}})",
        R"({"verifier":"AAAA","attempts":{"failures":0,"cooldownLevel":0,"retryAfter":0,"retryBootClock":{"bootID":1}}})",
        "not json",
    };
    // Parsing has to fail as a whole: filling in a default for a bad counter would wipe out
    // recorded misses.
    for (const char *json : broken)
        EXPECT_FALSE(Record::fromJson(json)) << json;
    Record invalid = *back;
    // A count of 5 cannot arise from reject, since the fifth miss resets it to 0.
    invalid.attempts.failures = 5;
    EXPECT_FALSE(invalid.isValid());
    invalid = *back;
    invalid.verifier.chop(1);
    EXPECT_FALSE(invalid.isValid());
    invalid = *back;
    // A boot clock reading means nothing without the boot it belongs to.
    invalid.attempts.retryBootClock->bootID.clear();
    EXPECT_FALSE(invalid.isValid());
}
