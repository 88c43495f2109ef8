/*
 * Exercises the PIN store against a fake secret store and a clock that moves only when a test
 * changes it. Each test starts with the PIN 1357 saved under length 4. A verify call reads that
 * item, compares the digits and writes the counters back, so outcomes show both in the returned
 * Result and in the stored record. The fake's failure switches stay in effect until reset, so the
 * order in which a test sets and clears them matters.
 */
#include "main/restore/NimboRestorePINStore.h"
#include "platform/fake/FakeSecretStore.h"

#include <gtest/gtest.h>

using namespace NimboRestorePIN;
using Kind = Result::Kind;

namespace {

class RestorePINStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wall clock and the boot clock start from unrelated values, so a deadline taken from
        // the wrong one gives a plainly different number.
        now.wallTime = 1'800'000'000;
        now.bootID = QStringLiteral("boot-1");
        now.continuousTime = 100;
        setPIN(QStringLiteral("1357"), 4);
    }
    void setPIN(const QString &pin, int length)
    {
        // save returns a failure if there is one, so false means the record was stored. The empty
        // braces are fresh attempt counters.
        ASSERT_FALSE(store.save(Record{NimboRestorePIN::record(pin, length).bytes, {}}, length));
    }
    void wait(double seconds)
    {
        // Both clocks advance together, as in a running boot. Tests that need them to disagree set
        // the fields directly.
        now.wallTime += seconds;
        now.continuousTime += seconds;
    }
    // std::get throws when the read gave something other than a Record, so use this only while the
    // item is readable.
    Record stored(int length = 4) { return std::get<Record>(store.read(length)); }
    // Gives the raw bytes by reference, so a test can damage them in place.
    QByteArray &item(int length = 4) { return secrets.items[FakeSecretStore::key(store.service(), NimboRestorePINStore::account(length))]; }

    FakeSecretStore secrets;
    // Built from secrets, which therefore has to be declared first.
    NimboRestorePINStore store{secrets, QStringLiteral("local.prototype.nimbrella")};
    Moment now;
};

} // namespace

TEST_F(RestorePINStoreTest, ItemIsNamedByServiceAndLengthAndHoldsNoDigits)
{
    EXPECT_EQ(store.service(), QStringLiteral("local.prototype.nimbrella.restore-pin"));
    EXPECT_EQ(NimboRestorePINStore(secrets, QString()).service(), QStringLiteral("Nimbrella.restore-pin"));
    ASSERT_TRUE(secrets.items.contains(FakeSecretStore::key(store.service(), QStringLiteral("restore-pin-v1-4"))));
    EXPECT_FALSE(item().contains("1357"));
}

TEST_F(RestorePINStoreTest, WrongEntriesCountDownThenCoolDownAndTheRightPINResetsTheCounters)
{
    // The value is the number of tries left: the first miss leaves 4, the fourth leaves 1, and the
    // fifth starts a cooldown.
    for (int remaining : {4, 3, 2, 1})
        EXPECT_EQ(store.verify(QStringLiteral("0000"), 4, now), Result::rejected(remaining));
    const Result fifth = store.verify(QStringLiteral("0000"), 4, now);
    ASSERT_EQ(fifth.kind, Kind::coolingDown);
    EXPECT_EQ(fifth.until.secondsRemaining(now), 60);
    EXPECT_EQ(store.cooldown(4, now), fifth.until);
    // The right PIN during the cooldown is not even compared.
    wait(30);
    // The deadline equals the one set by the fifth miss, so trying again after 30 s does not
    // extend it.
    EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now), Result::coolingDown(fifth.until));
    wait(30);
    EXPECT_FALSE(store.cooldown(4, now));
    EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now), Result::accepted());
    EXPECT_EQ(stored().attempts.failures, 0);
    // The level is cleared too, so the next run of misses starts again with the shortest cooldown.
    EXPECT_EQ(stored().attempts.cooldownLevel, 0);
    EXPECT_EQ(stored().attempts.retryAfter, 0);
}

TEST_F(RestorePINStoreTest, CooldownSurvivesARestartWithANewBootClock)
{
    for (int i = 0; i < 5; ++i)
        store.verify(QStringLiteral("9999"), 4, now);
    wait(10);
    // Reboot: the boot clock starts again, the wall clock goes on.
    now.bootID = QStringLiteral("boot-2");
    // Of the 60 s, 10 have passed, so 50 remain by the wall clock. Added to the new boot clock's
    // 20 this gives 70, which the cooldown query itself writes back to the item.
    now.continuousTime = 20;
    const auto deadline = store.cooldown(4, now);
    ASSERT_TRUE(deadline);
    EXPECT_EQ(deadline->secondsRemaining(now), 50);
    EXPECT_EQ(stored().attempts.retryBootClock, (BootClock{QStringLiteral("boot-2"), 70}));
    // Setting the wall clock forward a day does not end it now.
    now.wallTime += 86400;
    EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now).kind, Kind::coolingDown);
}

TEST_F(RestorePINStoreTest, UnreadableOrDamagedItemsAndFailedWritesAreUnavailable)
{
    // Wrong form: nothing is read or counted.
    EXPECT_EQ(store.verify(QStringLiteral("135799"), 4, now), Result::unavailable());
    EXPECT_EQ(store.verify(QStringLiteral("13a7"), 4, now), Result::unavailable());
    EXPECT_EQ(stored().attempts.failures, 0);
    // No item of that length.
    EXPECT_EQ(store.verify(QStringLiteral("135799"), 6, now), Result::unavailable());
    EXPECT_FALSE(store.cooldown(6, now));

    const QByteArray good = item();
    // The cases are missing keys, a failure count above the highest allowed 4, and a verifier that
    // is too short. The second relies on the exact text of the stored JSON; if that changed, the
    // replacement would do nothing.
    for (const QByteArray &damaged :
         {QByteArray("{}"), QByteArray(good).replace("\"failures\":0", "\"failures\":5"),
          QByteArray("{\"verifier\":\"AAAA\",\"attempts\":{\"failures\":0,\"cooldownLevel\":0,\"retryAfter\":0}}")}) {
        item() = damaged;
        EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now), Result::unavailable()) << damaged.constData();
        EXPECT_EQ(item(), damaged); // left as found, not repaired
        EXPECT_FALSE(store.isReadable(4));
    }
    item() = good;
    EXPECT_TRUE(store.isReadable(4));

    // A locked store, and a miss that could not be recorded.
    secrets.failure = SecretStore::Status::locked;
    EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now), Result::unavailable());
    EXPECT_FALSE(store.isReadable(4));
    secrets.failure.reset();
    secrets.writeFailure = SecretStore::Status::failed;
    // A miss that cannot be counted must not be answered as rejected, or a store that refuses
    // writes would give unlimited guesses.
    EXPECT_EQ(store.verify(QStringLiteral("0000"), 4, now), Result::unavailable());
    EXPECT_EQ(stored().attempts.failures, 0);
    // A success whose counter reset cannot be stored is not reported.
    secrets.writeFailure.reset();
    // Leaves one counted miss, so the right PIN that follows has a counter to clear and needs a
    // write.
    EXPECT_EQ(store.verify(QStringLiteral("0000"), 4, now), Result::rejected(4));
    secrets.writeFailure = SecretStore::Status::failed;
    EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now), Result::unavailable());
    secrets.writeFailure.reset();
    EXPECT_EQ(store.verify(QStringLiteral("1357"), 4, now), Result::accepted());
}

TEST_F(RestorePINStoreTest, SavingChecksThatTheStoreKeptTheRecord)
{
    // A record lost on the way must come back as a failure, or the caller would count on a PIN
    // that cannot be read.
    secrets.dropsWrites = true;
    const auto failure = store.save(Record{NimboRestorePIN::record(QStringLiteral("246810"), 6).bytes, {}}, 6);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Failure::Kind::keychain);
    secrets.dropsWrites = false;
    secrets.failure = SecretStore::Status::locked;
    EXPECT_TRUE(store.save(Record{NimboRestorePIN::record(QStringLiteral("246810"), 6).bytes, {}}, 6));
    secrets.failure.reset();
    store.remove(4);
    EXPECT_FALSE(store.isReadable(4));
}
