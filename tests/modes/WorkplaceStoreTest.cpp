// Workplaces and the workplace store: fingerprints, matching, saving
// workplaces and rules, the execution history and unreadable documents.
#include "main/modes/NimboWorkplaceStore.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exercises the store against settings kept in a temporary folder. Workplaces are keyed by the
// fingerprint of their display group, and rules are checked against each other before they are
// stored; both share one JSON document with the last run times, while the execution history has a
// key of its own. The tests compare what the store reports with the raw bytes in the defaults, and
// use reopen() to show that a state really comes from disk and not from memory.
const QString A = QStringLiteral("1A6E0C1E-0000-4000-8000-00000000000A");
// Lower case, unlike its neighbours, so the fingerprint test can show that letter case is kept.
// The leading digits 1, 2 and 3 fix the expected order.
const QString B = QStringLiteral("2b6e0c1e-0000-4000-8000-00000000000b");
const QString C = QStringLiteral("3C6E0C1E-0000-4000-8000-00000000000C");

class WorkplaceStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { defaults = std::make_unique<UserDefaults>(QStringLiteral("workplace-test"), folder.path()); }

    // Builds the store on first use, so a test can alter the defaults between reopen() and the
    // next call and have the new store read them.
    NimboWorkplaceStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<NimboWorkplaceStore>(*defaults);
        return *m_store;
    }
    // Drops the store but not the defaults; the next store() call loads the documents again.
    void reopen() { m_store.reset(); }

    // The displays must form a valid fingerprint, since the result is dereferenced unchecked. Each
    // call makes a new ID, even for a group used before.
    static NimboWorkplace workplace(const QString &name, QStringList displays)
    {
        NimboWorkplace w;
        w.id = QUuid::createUuid();
        w.name = name;
        w.displayIDs = *NimboWorkplace::fingerprint(displays);
        return w;
    }
    // Without a workplace the rule is unlimited and applies in every one.
    static NimboModeRule rule(QSet<int> days, int minute, std::optional<QUuid> workplace = std::nullopt)
    {
        NimboModeRule r;
        r.id = QUuid::createUuid();
        r.target = QStringLiteral("daily");
        r.weekdays = days;
        r.minute = minute;
        r.workplaceID = workplace;
        return r;
    }
    // Records differ in their random IDs, so two with the same date can still be told apart.
    static NimboModeRuleExecution record(double date)
    {
        NimboModeRuleExecution e;
        e.id = QUuid::createUuid();
        e.ruleID = QUuid::createUuid();
        e.date = date;
        e.modeName = QStringLiteral("日常模式");
        e.outcome = NimboModeRuleExecution::Outcome::switched;
        return e;
    }

    // The order of these members matters: they are destroyed from last to first, so the store goes
    // before the defaults it refers to, and the folder goes last.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<NimboWorkplaceStore> m_store;
};

TEST_F(WorkplaceStoreTest, Fingerprint)
{
    // An empty group, a repeated display and an identifier that is not a UUID each give no
    // fingerprint.
    EXPECT_FALSE(NimboWorkplace::fingerprint({}));
    EXPECT_FALSE(NimboWorkplace::fingerprint({A, A}));
    EXPECT_FALSE(NimboWorkplace::fingerprint({A, QStringLiteral("display-5")}));
    EXPECT_EQ(NimboWorkplace::fingerprint({C, B, A}), (QStringList{A, B, C})); // case kept, plain order
}

TEST_F(WorkplaceStoreTest, MatchingNeedsExactlyTheSameGroup)
{
    const NimboWorkplace office = store().save(workplace(QStringLiteral("公司"), {A, B}));
    // The order of the displays does not matter, but a part of the group or a larger group does
    // not match.
    EXPECT_EQ(store().matching({B, A}), office);
    EXPECT_FALSE(store().matching({A}));
    EXPECT_FALSE(store().matching({A, B, C}));
    EXPECT_FALSE(store().matching({}));
}

TEST_F(WorkplaceStoreTest, SavingASavedGroupKeepsIdPositionAndIcon)
{
    const NimboWorkplace first = store().save(workplace(QStringLiteral("公司"), {A, B}));
    store().save(workplace(QStringLiteral("家里"), {C}));
    ASSERT_TRUE(store().setIcon(NimboWorkplace::Icon::office, first.id));

    // Has a new ID but the same group in another order. The save is taken as an update: the stored
    // ID and first position stay, while the name and work display are replaced.
    NimboWorkplace again = workplace(QStringLiteral("新公司"), {B, A});
    again.workDisplayID = A;
    const NimboWorkplace stored = store().save(again);
    EXPECT_EQ(stored.id, first.id);
    // The new version sets no icon, so the stored one is kept. An icon that is set, as in the last
    // step, replaces it.
    EXPECT_EQ(stored.iconID, QStringLiteral("office"));
    EXPECT_EQ(stored.workDisplayID, A);
    ASSERT_EQ(store().profiles().size(), 2);
    EXPECT_EQ(store().profiles().first().name, QStringLiteral("新公司"));

    again.iconID = QStringLiteral("travel");
    EXPECT_EQ(store().save(again).iconID, QStringLiteral("travel"));
}

TEST_F(WorkplaceStoreTest, SetIconWritesOnlyAChange)
{
    const NimboWorkplace w = store().save(workplace(QStringLiteral("家里"), {C}));
    const QByteArray before = defaults->dataValue(NimboWorkplaceStore::kStateKey);
    // A workplace without an icon is shown as displays, so choosing that changes nothing: the
    // workplace is returned, iconID stays unset and the document keeps the same bytes. An unknown
    // ID returns no value.
    EXPECT_EQ(store().setIcon(NimboWorkplace::Icon::displays, w.id), w); // shown as displays already
    EXPECT_FALSE(store().profiles().first().iconID);
    EXPECT_EQ(defaults->dataValue(NimboWorkplaceStore::kStateKey), before);
    EXPECT_FALSE(store().setIcon(NimboWorkplace::Icon::home, QUuid::createUuid()));
    EXPECT_EQ(store().setIcon(NimboWorkplace::Icon::home, w.id)->iconID, QStringLiteral("home"));
}

TEST_F(WorkplaceStoreTest, RuleSavingRefusesInvalidAndConflictingRules)
{
    const QUuid office = QUuid::createUuid(), home = QUuid::createUuid();
    ASSERT_TRUE(store().save(rule({2, 3}, 540, office)));
    const QByteArray before = defaults->dataValue(NimboWorkplaceStore::kStateKey);
    EXPECT_FALSE(store().save(rule({}, 540)));
    // Day 3 at minute 540 is already taken by a rule for one workplace, and an unlimited rule
    // would apply there too.
    EXPECT_FALSE(store().save(rule({3, 4}, 540))); // unlimited, shares Tuesday
    EXPECT_EQ(store().rules().size(), 1);
    EXPECT_EQ(defaults->dataValue(NimboWorkplaceStore::kStateKey), before);
    // The same day and minute are fine for another workplace, as the two rules never apply
    // together. The unlimited rule after it is accepted because day 4 is still free at that
    // minute.
    EXPECT_TRUE(store().save(rule({3}, 540, home)));
    EXPECT_TRUE(store().save(rule({4}, 540)));
}

TEST_F(WorkplaceStoreTest, EditingTheTimeDropsTheLastRunButOtherEditsKeepIt)
{
    NimboModeRule r = rule({2}, 540);
    ASSERT_TRUE(store().save(r));
    // Stands for a run that already took place; the edits below show which of them keep it.
    store().setLastRun(r.id, 1000);
    r.weekdays = {2, 3};
    ASSERT_TRUE(store().save(r)); // its own stored version does not conflict
    EXPECT_EQ(store().lastRun().value(r.id), 1000);
    // Moving the rule from minute 540 to 570 makes the stored run meaningless for the new time, so
    // it is dropped. Changing the weekdays before did not have that effect.
    r.minute = 570;
    ASSERT_TRUE(store().save(r));
    EXPECT_FALSE(store().lastRun().contains(r.id));
    EXPECT_EQ(store().rules(), QList<NimboModeRule>{r});

    store().setLastRun(r.id, 2000);
    // Takes the last run along with the rule, so no entry is left behind for an ID that no longer
    // exists.
    store().removeRule(r.id);
    EXPECT_TRUE(store().rules().isEmpty());
    EXPECT_TRUE(store().lastRun().isEmpty());
}

TEST_F(WorkplaceStoreTest, RemovingAWorkplaceKeepsItsRules)
{
    const NimboWorkplace w = store().save(workplace(QStringLiteral("公司"), {A}));
    ASSERT_TRUE(store().save(rule({2}, 540, w.id)));
    // The rule keeps pointing at the removed workplace's ID; it is not deleted with it.
    store().removeProfile(w.id);
    EXPECT_TRUE(store().profiles().isEmpty());
    EXPECT_EQ(store().rules().size(), 1);
}

TEST_F(WorkplaceStoreTest, DocumentsSurviveReopening)
{
    NimboWorkplace w = workplace(QStringLiteral("公司"), {A, B});
    w.workDisplayID = A;
    w.restDisplayIDs = QSet<QString>{B};
    w.defaultStyleID = QUuid::createUuid();
    w.assignments.insert(A, QUuid::createUuid());
    w = store().save(w);
    NimboModeRule r = rule({2}, 540, w.id);
    r.behavior = NimboModeRule::Behavior::automatic;
    ASSERT_TRUE(store().save(r));
    // The half second checks that the time survives the way through JSON without rounding.
    store().setLastRun(r.id, 794000000.5);
    store().recordExecution(record(794000000.5));

    const QJsonObject doc = QJsonDocument::fromJson(defaults->dataValue(NimboWorkplaceStore::kStateKey)).object();
    const QJsonArray lastRun = doc.value(QStringLiteral("lastRun")).toArray();
    // The map is written as one flat array in which keys and values alternate, so a single rule
    // gives two elements: its ID in upper case without braces, then the time. Reading depends on
    // this layout.
    ASSERT_EQ(lastRun.size(), 2);
    EXPECT_EQ(lastRun.at(0).toString(), r.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(lastRun.at(1).toDouble(), 794000000.5);

    reopen();
    EXPECT_EQ(store().profiles(), QList<NimboWorkplace>{w});
    EXPECT_EQ(store().rules(), QList<NimboModeRule>{r});
    EXPECT_EQ(store().lastRun().value(r.id), 794000000.5);
    EXPECT_EQ(store().history().size(), 1);
}

TEST_F(WorkplaceStoreTest, OneMalformedRuleEmptiesTheStoreButTheDocumentIsKeptAside)
{
    // The pattern covers both keys, as both documents are broken below.
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimbrella(WorkplacesAndModeRules|ModeRuleHistory)\\.v1\" could not be read; kept aside as "));
    QStringList reported;
    // The reporter is global and captures a local list by reference, so it has to be cleared
    // before this test returns.
    UnreadableSettings::setReporter([&](const QString &key) { reported.append(key); });
    store().save(workplace(QStringLiteral("公司"), {A}));
    ASSERT_TRUE(store().save(rule({2}, 540)));
    QJsonObject doc = QJsonDocument::fromJson(defaults->dataValue(NimboWorkplaceStore::kStateKey)).object();
    QJsonArray rules = doc.value(QStringLiteral("rules")).toArray();
    QJsonObject bad = rules.at(0).toObject();
    // An unknown behavior in one rule makes the whole document unreadable, so the valid workplace
    // saved beside it is lost from the store too.
    bad.insert(QStringLiteral("behavior"), QStringLiteral("sometimes"));
    rules.replace(0, bad);
    doc.insert(QStringLiteral("rules"), rules);
    const QByteArray broken = QJsonDocument(doc).toJson(QJsonDocument::Compact);
    defaults->setValue(NimboWorkplaceStore::kStateKey, broken);
    // The history is broken separately, with a number where an ID belongs, because it is read from
    // its own key.
    defaults->setValue(NimboWorkplaceStore::kHistoryKey, QByteArray("[{\"id\": 1}]"));

    reopen();
    EXPECT_TRUE(store().profiles().isEmpty());
    EXPECT_TRUE(store().rules().isEmpty());
    EXPECT_TRUE(store().history().isEmpty());
    // The copy is the original text byte for byte, including the parts that were valid.
    EXPECT_EQ(defaults->dataValue(UnreadableSettings::asideKey(NimboWorkplaceStore::kStateKey)), broken);
    EXPECT_EQ(defaults->dataValue(UnreadableSettings::asideKey(NimboWorkplaceStore::kHistoryKey)),
              QByteArray("[{\"id\": 1}]"));
    // Each key is reported once, the state before the history.
    EXPECT_EQ(reported, (QStringList{NimboWorkplaceStore::kStateKey, NimboWorkplaceStore::kHistoryKey}));

    // The next write replaces the document; the kept copy stays.
    ASSERT_TRUE(store().save(rule({3}, 600)));
    EXPECT_EQ(defaults->dataValue(UnreadableSettings::asideKey(NimboWorkplaceStore::kStateKey)), broken);
    UnreadableSettings::setReporter({});
}

TEST_F(WorkplaceStoreTest, HistoryKeepsTheNewestHundred)
{
    // Gives the dates 1000 to 1099, which fills the history exactly; the newest comes first.
    for (int i = 0; i < 100; ++i)
        store().recordExecution(record(1000 + i));
    EXPECT_EQ(store().history().first().date, 1099);
    // The 101st record pushes out the oldest, date 1000, so the list now ends with 1001.
    store().recordExecution(record(5000));
    ASSERT_EQ(store().history().size(), 100);
    EXPECT_EQ(store().history().first().date, 5000);
    EXPECT_EQ(store().history().last().date, 1001);
    // Sorted by date it would be number 101, so it is cut off at once and the list still ends with
    // 1001.
    store().recordExecution(record(10)); // older than every stored record
    EXPECT_EQ(store().history().last().date, 1001);

    // Same dates keep their insertion order.
    const NimboModeRuleExecution x = record(9000), y = record(9000);
    store().recordExecution(x);
    store().recordExecution(y);
    // The record added first stays in front although the list is newest first; sorting must
    // therefore be stable for equal dates.
    EXPECT_EQ(store().executionHistory().at(0).id, x.id);
    EXPECT_EQ(store().executionHistory().at(1).id, y.id);

    reopen();
    EXPECT_EQ(store().history().size(), 100);
}

TEST_F(WorkplaceStoreTest, ClearingAndResettingRaiseTheGeneration)
{
    store().save(workplace(QStringLiteral("公司"), {A}));
    ASSERT_TRUE(store().save(rule({2}, 540)));
    store().recordExecution(record(1));
    // Removes the key from the defaults instead of writing an empty list, and leaves workplaces
    // and rules alone.
    store().clearExecutionHistory();
    EXPECT_EQ(store().historyGeneration(), 1);
    EXPECT_TRUE(store().executionHistory().isEmpty());
    EXPECT_FALSE(defaults->containsPersistent(NimboWorkplaceStore::kHistoryKey));
    EXPECT_EQ(store().rules().size(), 1);

    // Fills the history again, so that the reset has something to clear there too.
    store().recordExecution(record(2));
    store().reset();
    // The reset raises the generation from 1 to 2 and does not start it over, so a number noted
    // before the reset cannot come up again.
    EXPECT_EQ(store().historyGeneration(), 2);
    EXPECT_TRUE(store().profiles().isEmpty());
    EXPECT_TRUE(store().rules().isEmpty());
    EXPECT_TRUE(store().executionHistory().isEmpty());
    EXPECT_FALSE(defaults->containsPersistent(NimboWorkplaceStore::kStateKey));
}

} // namespace
