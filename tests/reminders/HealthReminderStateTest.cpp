#include "ReminderTestSupport.h"

#include "main/reminders/HealthReminderState.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QList<HealthReminderKind> kinds(const HealthReminderState &s)
{
    QList<HealthReminderKind> k;
    for (const HealthReminder &r : s.reminders)
        k.append(r.isCustom() ? HealthReminderKind::custom : r.effectiveKind());
    return k;
}

QByteArray document(const QList<HealthReminder> &reminders, const QJsonObject &extra = {})
{
    QJsonArray list;
    for (const HealthReminder &r : reminders)
        list.append(r.toJson());
    QJsonObject o{{QStringLiteral("reminders"), list}, {QStringLiteral("nextDates"), QJsonArray()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson();
}

const QList<HealthReminder> &builtIns() { return HealthReminderState::builtInReminders(); }

} // namespace

TEST(HealthReminderState, EmptyDefaultsGiveTheFourBuiltIns)
{
    auto defaults = TestSupport::freshDefaults();
    const HealthReminderState s = HealthReminderState::load(*defaults);
    using K = HealthReminderKind;
    EXPECT_EQ(kinds(s), (QList<K>{K::standing, K::water, K::eyeRest, K::mindfulness}));
    for (const HealthReminder &r : s.reminders) {
        EXPECT_FALSE(r.enabled);
        EXPECT_EQ(r.storedWeekdays, HealthReminder::workdays());
    }
    EXPECT_EQ(s.reminders.at(1).intervalMinutes, 45);
    EXPECT_EQ(s.reminders.at(3).hour, 13);
    EXPECT_FALSE(s.pausedUntil || s.snoozedUntil || s.postponedOccurrences || s.suppressedOnDate);
    EXPECT_TRUE(s.nextDates.isEmpty());
    EXPECT_FALSE(defaults->contains(QStringLiteral("healthReminderState")));
}

TEST(HealthReminderState, MissingBuiltInsAreAddedAfterTheLastBuiltIn)
{
    using K = HealthReminderKind;
    const HealthReminder a = onceReminder(QStringLiteral("A"), 10), b = onceReminder(QStringLiteral("B"), 20);
    HealthReminder otherMindfulness = onceReminder(QStringLiteral("M"), 30);
    otherMindfulness.storedKind = K::mindfulness;
    struct Case { QList<HealthReminder> stored; QList<K> expected; };
    const Case cases[] = {
        {{a, builtIns()[0], b}, {K::custom, K::standing, K::eyeRest, K::mindfulness, K::custom}},
        {{a, b}, {K::eyeRest, K::mindfulness, K::custom, K::custom}},
        {{}, {K::eyeRest, K::mindfulness}},
        {{builtIns()[2], builtIns()[3]}, {K::eyeRest, K::mindfulness}},
        {{builtIns()[2], otherMindfulness, a}, {K::eyeRest, K::mindfulness, K::custom}},
    };
    for (const Case &c : cases) {
        auto defaults = TestSupport::freshDefaults();
        defaults->setValue(QStringLiteral("healthReminderState"), document(c.stored));
        EXPECT_EQ(kinds(HealthReminderState::load(*defaults)), c.expected);
    }
}

TEST(HealthReminderState, JsonFormatWithUuidMapArrays)
{
    HealthReminderState s;
    const QUuid water = builtIns()[1].id;
    s.pausedUntil = 1000.5;
    s.nextDates.insert(water, 2000.25);
    s.snoozedUntil = HealthReminderState::Dates{{water, 3000}};
    s.postponedOccurrences = QMap<QUuid, HealthReminderState::PostponedOccurrence>{{water, {4000, 5000}}};
    const QJsonObject o = QJsonDocument::fromJson(s.toJson()).object();
    EXPECT_EQ(o.value(QStringLiteral("pausedUntil")).toDouble(), 1000.5);
    EXPECT_EQ(o.value(QStringLiteral("nextDates")).toArray(),
              (QJsonArray{QStringLiteral("575806B9-34F0-4052-B840-57A816DC99AC"), 2000.25}));
    EXPECT_EQ(o.value(QStringLiteral("postponedOccurrences")).toArray().at(1).toObject(),
              (QJsonObject{{QStringLiteral("original"), 4000}, {QStringLiteral("target"), 5000}}));
    EXPECT_FALSE(o.contains(QStringLiteral("suppressedOnDate")));
    EXPECT_EQ(o.value(QStringLiteral("reminders")).toArray().size(), 4);
    EXPECT_EQ(HealthReminderState::fromJson(s.toJson()), s);
    EXPECT_EQ(HealthReminderState::fromJson(HealthReminderState().toJson()), HealthReminderState());

    HealthReminderState empty = s, absent = s;
    empty.snoozedUntil = HealthReminderState::Dates();
    absent.snoozedUntil.reset();
    EXPECT_FALSE(empty == absent);
}

TEST(HealthReminderState, LegacyDocumentWithoutOptionalKeys)
{
    // A document as an earlier version wrote it: no pause, no optional maps,
    // reminders without any of the optional keys, standing and water deleted.
    const QByteArray legacy = R"({"reminders":[
        {"id":"73374d05-102b-402c-b9b6-a541a5bc7228","kind":"eyeRest","title":"","enabled":true,
         "schedule":"interval","intervalMinutes":20,"hour":9,"minute":0,"date":700000000},
        {"id":"26407664-A55E-492A-90DD-2F026BB3342F","kind":"custom","title":"x","enabled":false,
         "schedule":"daily","intervalMinutes":60,"hour":13,"minute":30,"date":700000000,"weekdays":null}],
        "nextDates":[]})";
    const auto s = HealthReminderState::fromJson(legacy);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->reminders.size(), 2);
    EXPECT_EQ(s->reminders.at(0).intervalMinutes, 20);
    EXPECT_FALSE(s->reminders.at(0).storedWeekdays.has_value());
    EXPECT_FALSE(s->snoozedUntil || s->postponedOccurrences || s->suppressedOnDate || s->pausedUntil);
    auto defaults = TestSupport::freshDefaults();
    defaults->setValue(QStringLiteral("healthReminderState"), legacy);
    EXPECT_EQ(HealthReminderState::load(*defaults).reminders.size(), 2);
}

TEST(HealthReminderState, UnreadableDocumentsFailAsAWhole)
{
    const HealthReminder a = onceReminder(QStringLiteral("A"), 10);
    QJsonObject badKind = a.toJson();
    badKind.insert(QStringLiteral("kind"), QStringLiteral("nap"));
    const QByteArray cases[] = {
        QByteArrayLiteral("not json"),
        QJsonDocument(QJsonObject{{QStringLiteral("reminders"), QJsonArray{badKind}}, {QStringLiteral("nextDates"), QJsonArray()}}).toJson(),
        QJsonDocument(QJsonObject{{QStringLiteral("reminders"), QJsonArray{a.toJson()}}}).toJson(),
        document({a}, {{QStringLiteral("nextDates"), QJsonArray{uuidText(a.id)}}}),
        document({a}, {{QStringLiteral("postponedOccurrences"), QJsonArray{uuidText(a.id), QJsonObject{{QStringLiteral("original"), 1}}}}}),
        document({a}, {{QStringLiteral("snoozedUntil"), QJsonArray{QStringLiteral("nope"), 1}}}),
    };
    for (const QByteArray &data : cases)
        EXPECT_FALSE(HealthReminderState::fromJson(data).has_value()) << data.toStdString();
    EXPECT_TRUE(HealthReminderState::fromJson(document({a})).has_value());
}

// One unreadable reminder must not let the next save wipe the user's list:
// the stored bytes are kept aside before anything can overwrite them.
TEST(HealthReminderState, UnreadableDocumentIsKeptAside)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"healthReminderState\" could not be read; kept aside as "));
    auto defaults = TestSupport::freshDefaults();
    HealthReminder a = onceReminder(QStringLiteral("A"), 10);
    QJsonObject bad = a.toJson();
    bad.insert(QStringLiteral("schedule"), QStringLiteral("hourly"));
    const QByteArray stored = QJsonDocument(QJsonObject{{QStringLiteral("reminders"), QJsonArray{bad}},
                                                        {QStringLiteral("nextDates"), QJsonArray()}}).toJson();
    defaults->setValue(QStringLiteral("healthReminderState"), stored);

    const HealthReminderState s = HealthReminderState::load(*defaults);
    EXPECT_EQ(s.reminders.size(), 4);
    EXPECT_EQ(defaults->dataValue(QStringLiteral("healthReminderState")), stored);
    EXPECT_EQ(defaults->dataValue(QStringLiteral("healthReminderState.unreadable")), stored);

    // A wrong value type is kept aside as it is, beside the first copy.
    defaults->setValue(QStringLiteral("healthReminderState"), QStringLiteral("text"));
    HealthReminderState::load(*defaults);
    EXPECT_EQ(defaults->dataValue(QStringLiteral("healthReminderState.unreadable")), stored);
    EXPECT_EQ(defaults->value(QStringLiteral("healthReminderState.unreadable-2")), QVariant(QStringLiteral("text")));
}
