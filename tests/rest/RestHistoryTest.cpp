// The rest history: what it records from sessions, displays, power and
// skips, how it prunes and stores, and an unreadable log kept aside.
#include "main/rest/NimboRestHistory.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Kind = NimboRestHistory::Kind;
using Power = NimboRestHistory::Power;
using Reason = NimboRestHistory::PowerReason;

// Each test feeds a history built on a fresh UserDefaults and then checks both sides of it:
// records(), the list in memory with the oldest first, and stored(), the JSON written under
// nimboRestActivityHistory. Every moment is passed in as an offset from t0, so results don't
// depend on when the test runs. The history isn't told about events as such; it derives most of
// them by comparing one observation with the one before, so the order of calls in a test matters.
class RestHistoryTest : public ::testing::Test
{
protected:
    QList<Kind> kinds() const
    {
        QList<Kind> list;
        for (const auto &e : history->records())
            list.append(e.kind);
        return list;
    }
    // Bytes that don't parse as a JSON array come back as an empty array, so a size of 0 can't
    // tell an emptied log from a broken or absent one. Where that difference counts, ask defaults
    // for the key itself.
    QJsonArray stored() const
    {
        return QJsonDocument::fromJson(defaults->dataValue(QStringLiteral("nimboRestActivityHistory"))).array();
    }
    // The new history is built before the assignment destroys the old one, so it knows only what
    // had been stored by then.
    void reopen() { history = std::make_unique<NimboRestHistory>(*defaults); }

    // Must stay declared before history: members are initialised in this order and destroyed in
    // reverse, and history is constructed from this store.
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    std::unique_ptr<NimboRestHistory> history = std::make_unique<NimboRestHistory>(*defaults);
    // Fixed and in UTC, so the texts expected from automationForm hold in any time zone.
    const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const QUuid x = QUuid::createUuid(), y = QUuid::createUuid();
};

TEST_F(RestHistoryTest, FollowsStartsEndsAndDisplaysOfARest)
{
    // Three targets, one connected: the count is of all targets.
    history->observe(x, {"A", "B", "display-7"}, {{"A", "Studio"}, {"display-7", "Spare"}}, t0);
    ASSERT_EQ(kinds(), QList<Kind>{Kind::started});
    EXPECT_EQ(history->records().first().displayCount, 3);
    // A display without a stable identity is never reported.
    history->observe(x, {"A", "B", "display-7"}, {{"A", "Studio"}}, t0.addSecs(1));
    EXPECT_EQ(kinds().size(), 1);
    // B joins connected later: reconnected. A leaves: named by its last known name.
    history->observe(x, {"A", "B", "display-7"}, {{"A", "Studio 2"}, {"B", "Desk"}}, t0.addSecs(2));
    history->observe(x, {"A", "B", "display-7"}, {{"B", "Desk"}}, t0.addSecs(3));
    // A's change of name from Studio to Studio 2 adds no record of its own. It shows only in the
    // later disconnected record, when A is no longer in the map to give its name.
    ASSERT_EQ(kinds(), (QList<Kind>{Kind::started, Kind::reconnected, Kind::disconnected}));
    EXPECT_EQ(history->records().at(1).detail, QStringLiteral("Desk"));
    EXPECT_EQ(history->records().at(2).detail, QStringLiteral("Studio 2"));
    EXPECT_EQ(history->records().at(2).sessionID, x);
    // A display that joins the targets already connected is no event.
    history->observe(x, {"A", "B", "C", "display-7"}, {{"B", "Desk"}, {"C", "Side"}}, t0.addSecs(4));
    // C is new both as a target and as a connected display, unlike B, which had been a target
    // before it connected.
    EXPECT_EQ(kinds().size(), 3);
    // Straight from X to Y: ended before started. Then no rest: ended.
    history->observe(y, {"A"}, {{"A", "Studio"}}, t0.addSecs(5));
    history->observe(std::nullopt, {}, {}, t0.addSecs(6));
    history->observe(std::nullopt, {}, {}, t0.addSecs(7));
    EXPECT_EQ(kinds().mid(3), (QList<Kind>{Kind::ended, Kind::started, Kind::ended}));
    // The ended record carries the rest that ended, although the call that caused it passed y.
    EXPECT_EQ(history->records().at(3).sessionID, x);
    EXPECT_EQ(history->records().at(4).sessionID, y);
}

TEST_F(RestHistoryTest, RecordsPowerChangesOfTheActiveRestOnly)
{
    history->observePower(Power::interrupted(Reason::lowBattery), t0);
    EXPECT_TRUE(history->records().isEmpty());
    history->observe(x, {"A"}, {{"A", "Studio"}}, t0);
    // The interruption seen before the rest isn't carried into it, so this first holding is no
    // return and adds no powerRestored.
    history->observePower(Power::holding(), t0.addSecs(1));
    history->observePower(Power::interrupted(Reason::lowBattery), t0.addSecs(2));
    history->observePower(Power::interrupted(Reason::lowBattery), t0.addSecs(3));
    history->observePower(Power::interrupted(Reason::limitReached), t0.addSecs(4));
    history->observePower(Power::holding(), t0.addSecs(5));
    history->observePower(Power::holding(), t0.addSecs(6));
    history->observePower(Power::inactive(), t0.addSecs(7));
    ASSERT_EQ(kinds(), (QList<Kind>{Kind::started, Kind::powerInterrupted, Kind::powerInterrupted, Kind::powerRestored}));
    EXPECT_EQ(history->records().at(1).detail, QStringLiteral("lowBattery"));
    EXPECT_EQ(history->records().at(2).detail, QStringLiteral("limitReached"));
}

TEST_F(RestHistoryTest, SkipsAreRecordedOncePerOccurrenceAndReason)
{
    const QDateTime at = t0.addSecs(3600);
    history->recordSkipped(at, QStringLiteral("locked"), t0);
    history->recordSkipped(at, QStringLiteral("locked"), t0.addSecs(5));
    // With no date given, the entry is dated by its occurrence, an hour after t0.
    history->recordSkipped(at, QStringLiteral("meeting"), std::nullopt);
    ASSERT_EQ(history->records().size(), 2);
    EXPECT_EQ(history->records().at(0).date, t0);
    EXPECT_EQ(history->records().at(1).date, at);
    EXPECT_EQ(history->records().at(1).occurrence, at);
    EXPECT_FALSE(history->records().at(1).sessionID);
}

TEST_F(RestHistoryTest, KeepsThirtyDaysAndTwoHundredEntries)
{
    // Each occurrence differs, so the rule of one entry per occurrence and reason drops none and
    // the log is exactly full.
    for (int i = 0; i < 200; ++i)
        history->recordSkipped(t0.addSecs(i), QStringLiteral("late"), t0.addSecs(i));
    history->recordSkipped(t0.addSecs(500), QStringLiteral("late"), t0.addSecs(500));
    ASSERT_EQ(history->records().size(), 200);
    EXPECT_EQ(history->records().first().date, t0.addSecs(1));
    EXPECT_EQ(stored().size(), 200);

    // Exactly 30 days old survives; a second older goes, and listing saves that.
    EXPECT_EQ(history->entries(t0.addSecs(1 + 2592000)).size(), 200);
    // The entry at t0 + 1 is now 2592001 seconds old, one more than 30 × 86400, and goes. The list
    // runs newest first, the reverse of records().
    const QList<NimboRestHistory::Entry> listed = history->entries(t0.addSecs(2 + 2592000));
    EXPECT_EQ(listed.size(), 199);
    EXPECT_EQ(listed.first().date, t0.addSecs(500));
    EXPECT_EQ(listed.last().date, t0.addSecs(2));
    EXPECT_EQ(stored().size(), 199);
    EXPECT_TRUE(history->entries(t0.addDays(61)).isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(RestHistoryTest, StoresJsonThatReadsBack)
{
    history->observe(x, {"A", "B"}, {{"A", "Studio"}}, t0);
    history->recordSkipped(t0.addSecs(60), QStringLiteral("sleeping"), t0.addSecs(90));
    const QJsonObject started = stored().at(0).toObject();
    EXPECT_EQ(started.value("kind"), QStringLiteral("started"));
    EXPECT_DOUBLE_EQ(started.value("date").toDouble(), Clock::referenceSeconds(t0));
    EXPECT_EQ(started.value("sessionID"), x.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(started.value("displayCount"), 2);
    EXPECT_FALSE(started.contains("detail"));
    EXPECT_FALSE(started.contains("occurrence"));
    // Taken by value, because reopen() destroys the history these records came from.
    const auto before = history->records();
    reopen();
    EXPECT_EQ(history->records(), before);

    const QJsonObject form = NimboRestHistory::automationForm(before.at(1));
    EXPECT_EQ(form.value("at"), QStringLiteral("2026-03-02T10:01:30Z"));
    EXPECT_EQ(form.value("occurrence_at"), QStringLiteral("2026-03-02T10:01:00Z"));
    EXPECT_EQ(form.value("reason"), QStringLiteral("sleeping"));
    // A missing key would read as undefined, which isNull() rejects, so the key must be there with
    // an explicit null. The stored form differs: it leaves absent fields out.
    EXPECT_TRUE(form.value("session_id").isNull());
    EXPECT_TRUE(form.value("display_count").isNull());
    // Display names stay out of automation.
    history->observe(x, {"A", "B"}, {}, t0);
    history->observe(x, {"A", "B"}, {}, t0.addSecs(1));
    EXPECT_TRUE(NimboRestHistory::automationForm(history->records().last()).value("reason").isNull());
}

TEST_F(RestHistoryTest, AnUnreadableLogIsKeptAsideBeforeTheNextEntry)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboRestActivityHistory\" could not be read; kept aside as "));
    int reported = 0;
    UnreadableSettings::setReporter([&](const QString &) { ++reported; });
    // Well-formed JSON, but one unknown kind makes the whole log count as unreadable.
    const QByteArray unknownKind = R"([{"kind":"napped","date":1}])";
    for (const QVariant &bad : {QVariant(unknownKind), QVariant(QByteArray("not json")), QVariant(QStringLiteral("text"))}) {
        // Without this, the copy kept in the round before would fail the check that reading alone
        // writes nothing.
        defaults->remove(QStringLiteral("nimboRestActivityHistory.unreadable"));
        defaults->setValue(QStringLiteral("nimboRestActivityHistory"), bad);
        reopen();
        EXPECT_TRUE(history->records().isEmpty());
        // Reading alone changes nothing.
        EXPECT_FALSE(defaults->contains(QStringLiteral("nimboRestActivityHistory.unreadable")));
        history->recordSkipped(t0, QStringLiteral("late"), t0);
        EXPECT_EQ(defaults->value(QStringLiteral("nimboRestActivityHistory.unreadable")), bad);
        EXPECT_EQ(stored().size(), 1);
    }
    EXPECT_EQ(reported, 3);
    // The reporter refers to the local counter and is set through a static call, so it has to be
    // taken down before the counter goes out of scope.
    UnreadableSettings::setReporter(nullptr);
}

TEST_F(RestHistoryTest, ClearingEmptiesTheLogButKeepsFollowingTheRest)
{
    history->observe(x, {"A"}, {{"A", "Studio"}}, t0);
    history->clear();
    EXPECT_FALSE(defaults->contains(QStringLiteral("nimboRestActivityHistory")));
    history->observe(std::nullopt, {}, {}, t0.addSecs(1));
    // The started record went with the clearing, but x was still followed, so its end is recorded
    // alone.
    EXPECT_EQ(kinds(), QList<Kind>{Kind::ended});
}

} // namespace
