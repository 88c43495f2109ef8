// Rest schedule rules: normalisation, names, the stored form, the automation
// digest, next occurrences (with daylight-saving changes) and merged targets.
#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "platform/CalendarMath.h"

#include <QJsonDocument>

#include "RestScheduleTestSupport.h"
#include "main/shell/Localization.h"

#include <gtest/gtest.h>

namespace {

using Rule = NimboRestScheduleRule;
using Scope = NimboRestScheduleScope;


// A literal that is not a valid JSON object yields an empty object here, not an error, so a typo
// in one shows up as a failed comparison further on.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }

TEST(RestScheduleRuleTest, NewRuleAndNormalisation)
{
    // The argument is the current time in seconds. The proposed date is one hour later (1000 +
    // 3600 = 4600), and 1080 minutes is 18:00.
    const Rule fresh = Rule::make(1000);
    EXPECT_EQ(fresh.frequency, Rule::Repeat::once);
    EXPECT_TRUE(fresh.isEnabled);
    EXPECT_EQ(fresh.scope, Scope::selected);
    EXPECT_EQ(fresh.date, 4600);
    EXPECT_EQ(fresh.minuteOfDay, 1080);
    EXPECT_EQ(fresh.days, Rule::weekdays());

    Rule rule = fresh;
    // Trimming has to come before the cut. Cutting this text to 64 first would keep the two spaces
    // and leave 62 letters after trimming, not the 64 expected.
    rule.name = QStringLiteral("  ") + QString(70, QLatin1Char('x')) + QStringLiteral("\n");
    // Out-of-range minutes are clamped to the nearest end of the day, not wrapped: 1500 becomes
    // 1439 (23:59), not 60, and -5 becomes 0.
    rule.minuteOfDay = 1500;
    EXPECT_EQ(rule.normalized().name, QString(64, QLatin1Char('x')));
    EXPECT_EQ(rule.normalized().minuteOfDay, 1439);
    rule.minuteOfDay = -5;
    EXPECT_EQ(rule.normalized().minuteOfDay, 0);
    // A name cut at 64 user-perceived characters never splits one.
    rule.name = QString(63, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301zz");
    // The "e" with its two combining accents is the 64th character, although the result holds 66
    // UTF-16 units. Counting units would keep a bare "e" and lose both accents.
    EXPECT_EQ(rule.normalized().name, QString(63, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301"));

    // Days outside 1...7 disable a weekly rule, not a once rule.
    rule.days = {0, 8};
    EXPECT_TRUE(rule.normalized().days.isEmpty());
    EXPECT_TRUE(rule.normalized().isEnabled);
    rule.frequency = Rule::Repeat::weekly;
    EXPECT_FALSE(rule.normalized().isEnabled);

    Rule specific = fresh;
    specific.scope = Scope::specific;
    // The entry with an empty identifier is dropped. The map itself stays set but empty, and a
    // rule aimed at specific displays with none left is switched off.
    specific.selectedDisplays = QMap<QString, QString>{{QString(), QStringLiteral("Ghost")}};
    EXPECT_EQ(specific.normalized().selectedDisplays, (QMap<QString, QString>()));
    EXPECT_FALSE(specific.normalized().isEnabled);

    Rule text = fresh;
    // Custom text that is blank after trimming turns into the hidden kind, so no empty message is
    // kept as custom text.
    text.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::custom, QStringLiteral("   ")};
    EXPECT_EQ(text.normalized().textOverride->kind, NimboRestScheduleText::Kind::hidden);
    text.textOverride->text = QString(600, QLatin1Char('t'));
    EXPECT_EQ(text.normalized().textOverride->text.size(), 512);

    Rule overlays = fresh;
    // An override object with no field set means the same as no override, so normalising removes
    // it and the rule does not count as customised.
    overlays.overlayOverrides = NimboRestScheduleOverlays{};
    EXPECT_FALSE(overlays.normalized().overlayOverrides.has_value());
    EXPECT_FALSE(overlays.normalized().hasCustomAppearance());
    // An unknown appearance identifier is tolerated: it resolves to no appearance and does not
    // make the rule customised. The known "ribbed" does.
    overlays.appearanceID = QStringLiteral("sparkles");
    EXPECT_FALSE(overlays.appearance().has_value());
    EXPECT_FALSE(overlays.normalized().hasCustomAppearance());
    overlays.appearanceID = QStringLiteral("ribbed");
    EXPECT_TRUE(overlays.hasCustomAppearance());
}

TEST(RestScheduleRuleTest, DisplayNameFallsBackByFrequencyAndDays)
{
    // Expected names go through the same lookup as the real ones, so the comparison does not
    // depend on the language in use.
    EXPECT_EQ(Rule::make(0).displayName(), L(QStringLiteral("单次休息")));
    EXPECT_EQ(weekly("", 600, Rule::weekend()).displayName(), L(QStringLiteral("周末休息")));
    EXPECT_EQ(weekly("", 600, Rule::weekdays()).displayName(), L(QStringLiteral("工作日休息")));
    EXPECT_EQ(weekly("", 600, Rule::everyDay()).displayName(), L(QStringLiteral("定时休息")));
    Rule named = weekly("", 600, Rule::weekend());
    named.name = QStringLiteral("  ");
    // Normalising trims the blank name to an empty one, and the empty name is what brings back the
    // fallback for the day set.
    EXPECT_EQ(named.normalized().displayName(), L(QStringLiteral("周末休息")));
    named.name = QStringLiteral("Tea");
    EXPECT_EQ(named.displayName(), QStringLiteral("Tea"));
}

TEST(RestScheduleRuleTest, StoredFormRoundTripsAndRefusesWhatItCannotRead)
{
    Rule rule = weekly("", 425, {2, 4});
    rule.name = QStringLiteral("Stretch");
    rule.automationRequestID = QUuid::createUuid();
    rule.automationRequestDigest = QByteArray(32, '\x7f');
    rule.scope = Scope::specific;
    rule.selectedDisplays = QMap<QString, QString>{{QStringLiteral("edid:1"), QStringLiteral("Left")}};
    rule.styleID = QUuid::createUuid();
    rule.appearanceID = QStringLiteral("solid");
    rule.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::custom, QStringLiteral("Breathe")};
    // The fields are positional and optional. Those left unset are omitted from the JSON instead
    // of being written as null, so three of the six appear in the expected object below.
    rule.overlayOverrides = NimboRestScheduleOverlays{false, std::nullopt, true, std::nullopt, std::nullopt, false};
    rule.date = 123.5;
    const QJsonObject json = rule.toJson();
    // Identifiers are stored in upper case without braces, while QUuid prints lower case, hence
    // the explicit conversion.
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), rule.id.toString(QUuid::WithoutBraces).toUpper());
    // The kind of text is the single key of the object and its payload sits under "_0". Decoding
    // relies on there being exactly one such key.
    EXPECT_EQ(json.value(QStringLiteral("textOverride")).toObject(),
              object(R"({"custom":{"_0":"Breathe"}})"));
    EXPECT_EQ(json.value(QStringLiteral("overlayOverrides")).toObject(),
              object(R"({"clock":false,"reminders":true,"appReminders":false})"));
    // Comparing whole rules also checks the fields not inspected above, such as the fractional
    // date 123.5 and the request digest.
    EXPECT_EQ(Rule::fromJson(json), rule);

    // Each call changes one key in a fresh copy of the valid JSON, so a failure can be put down to
    // that key. An undefined value removes the key. The result is the error text, or "decoded"
    // when nothing was thrown.
    auto decodeFails = [&json](const char *key, const QJsonValue &value) {
        QJsonObject broken = json;
        if (value.isUndefined())
            broken.remove(QLatin1String(key));
        else
            broken.insert(QLatin1String(key), value);
        try {
            Rule::fromJson(broken);
        } catch (const NimboRestScheduleDecodingError &error) {
            return std::string(error.what());
        }
        return std::string("decoded");
    };
    // Two kinds at once are as ambiguous as none, so both cases are refused with the same message
    // instead of one kind being picked.
    EXPECT_EQ(decodeFails("textOverride", object(R"({"hidden":{},"custom":{"_0":"x"}})")),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(decodeFails("textOverride", QJsonObject()), "Invalid number of keys found, expected one.");
    // These checks require an error without fixing its wording. The number 1 is not accepted as a
    // boolean, and "days" must be present.
    EXPECT_NE(decodeFails("scope", QStringLiteral("some")), "decoded");
    EXPECT_NE(decodeFails("days", QJsonValue::Undefined), "decoded");
    EXPECT_NE(decodeFails("isEnabled", 1), "decoded");
    EXPECT_NE(decodeFails("id", QStringLiteral("not-a-uuid")), "decoded");
    // A missing style is valid, unlike missing days, because a rule need not have a style.
    EXPECT_EQ(decodeFails("styleID", QJsonValue::Undefined), "decoded");

    // An unknown reason throws instead of falling back to a default, which is what can make a
    // stored document unreadable as a whole.
    EXPECT_THROW(NimboRestScheduleSkip::fromJson(object(R"({"occurrence":1,"reason":"bored"})")),
                 NimboRestScheduleDecodingError);
    const NimboRestScheduleSkip skip = NimboRestScheduleSkip::fromJson(object(R"({"occurrence":1,"reason":"late"})"));
    EXPECT_EQ(skip.reason, NimboRestScheduleSkipReason::late);
}

TEST(RestScheduleRuleTest, DigestIgnoresTheKeyAndKeyOrder)
{
    // The first two requests differ in the idempotency key and in key order at both levels, yet
    // must match. The third moves the time by one minute, which must change the digest.
    const auto a = Rule::automationDigest(object(R"({"idempotency_key":"A","time":"07:30","weekdays":[2,3],"o":{"b":1,"a":2}})"));
    const auto b = Rule::automationDigest(object(R"({"o":{"a":2,"b":1},"weekdays":[2,3],"time":"07:30","idempotency_key":"B"})"));
    const auto c = Rule::automationDigest(object(R"({"time":"07:31","weekdays":[2,3],"o":{"b":1,"a":2}})"));
    // This must hold before the values are dereferenced below, so it ends the test on failure.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->size(), 32);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
}

TEST(RestScheduleRuleTest, NextOccurrence)
{
    const auto none = std::optional<double>();
    Rule once = Rule::make(0);
    once.date = at(2026, 3, 4, 9, 0);
    // The result must lie strictly after the given instant: asking at the date itself gives
    // nothing, asking one second earlier gives the date.
    EXPECT_EQ(once.nextOccurrence(once.date, berlin(), none, std::nullopt), none);
    EXPECT_EQ(once.nextOccurrence(once.date - 1, berlin(), none, std::nullopt), once.date);
    // The date is still far ahead here, but it equals the last occurrence passed in, so a once
    // rule counts as done even if the clock goes back.
    EXPECT_EQ(once.nextOccurrence(-1e9, berlin(), once.date, std::nullopt), none);

    // 2026-03-02 is a Monday.
    const Rule monday = weekly("", 9 * 60, {2});
    // Day 2 is Monday. One second past 09:00 is already too late for today, so the answer is a
    // full week later.
    EXPECT_EQ(monday.nextOccurrence(at(2026, 3, 2, 9, 0, 1), berlin(), none, std::nullopt), at(2026, 3, 9, 9, 0));
    EXPECT_EQ(monday.nextOccurrence(at(2026, 3, 2, 8, 0), berlin(), none, std::nullopt), at(2026, 3, 2, 9, 0));
    // Already ran today (the clock was set back): today is skipped.
    EXPECT_EQ(monday.nextOccurrence(at(2026, 3, 2, 8, 0), berlin(), none, NimboLocalDay{1, 2026, 3, 2}),
              at(2026, 3, 9, 9, 0));
    const Rule workdays = weekly("", 18 * 60, Rule::weekdays());
    // 6 March is a Friday and 18:00 itself no longer counts, so the search passes over the weekend
    // to Monday the 9th.
    EXPECT_EQ(workdays.nextOccurrence(at(2026, 3, 6, 18, 0), berlin(), none, std::nullopt), at(2026, 3, 9, 18, 0));

    // Clocks spring forward on 2026-03-29 (a Sunday) over 02:00-03:00 and fall
    // back on 2026-10-25 over 03:00-02:00.
    const Rule night = weekly("", 2 * 60 + 30, Rule::everyDay());
    // 02:30 does not exist on the 29th. That day is left out altogether instead of running at a
    // shifted time such as 03:00.
    EXPECT_EQ(night.nextOccurrence(at(2026, 3, 29, 0, 0), berlin(), none, std::nullopt), at(2026, 3, 30, 2, 30));
    // 02:30 comes twice on this day, so the earlier one is requested explicitly.
    const double firstHalfPastTwo = *berlin().date(2026, 10, 25, 2, 30, 0, CalendarMath::SkippedTime::nextValid,
                                                   CalendarMath::RepeatedTime::first);
    EXPECT_EQ(night.nextOccurrence(at(2026, 10, 25, 0, 0), berlin(), none, std::nullopt), firstHalfPastTwo);
    // Once the first 02:30 ran, the repeated one does not run again.
    EXPECT_EQ(night.nextOccurrence(firstHalfPastTwo, berlin(), firstHalfPastTwo, NimboLocalDay{1, 2026, 10, 25}),
              at(2026, 10, 26, 2, 30));

    // 1440 is one past the last minute of a day. A rule that was not normalised yields no
    // occurrence here instead of running at midnight.
    Rule invalid = weekly("", 1440, Rule::everyDay());
    EXPECT_EQ(invalid.nextOccurrence(0, berlin(), none, std::nullopt), none);
    invalid = weekly("", 60, {});
    EXPECT_EQ(invalid.nextOccurrence(0, berlin(), none, std::nullopt), none);
    Rule disabled = monday;
    disabled.isEnabled = false;
    EXPECT_EQ(disabled.nextOccurrence(0, berlin(), none, std::nullopt), none);
}

TEST(RestScheduleRuleTest, DueRulesMergeIntoOneTarget)
{
    Rule all = Rule::make(0);
    all.scope = Scope::all;
    Rule selected = Rule::make(0);
    Rule specificAB = Rule::make(0);
    specificAB.scope = Scope::specific;
    specificAB.selectedDisplays = QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QStringLiteral("b")}};
    Rule specificA = specificAB;
    specificA.selectedDisplays->remove(QStringLiteral("B"));

    // A rule for all displays already covers A and B, so the merged target carries no identifiers
    // beside the flag.
    const auto allTarget = NimboRestScheduleTarget::from({all, specificAB});
    EXPECT_TRUE(allTarget.includesAllDisplays);
    EXPECT_FALSE(allTarget.includesConfiguredScope);
    EXPECT_TRUE(allTarget.displayIdentifiers.isEmpty());
    // Here the two scopes add up: the displays chosen in the settings plus display A by name.
    const auto mixed = NimboRestScheduleTarget::from({selected, specificA});
    EXPECT_TRUE(mixed.includesConfiguredScope);
    EXPECT_EQ(mixed.displayIdentifiers, QSet<QString>{QStringLiteral("A")});

    Rule clockOff = Rule::make(0);
    clockOff.overlayOverrides = NimboRestScheduleOverlays{false, {}, {}, {}, {}, {}};
    Rule clockOnBattery = Rule::make(0);
    clockOnBattery.overlayOverrides = NimboRestScheduleOverlays{true, {}, {}, {}, true, {}};
    clockOnBattery.appearanceID = QStringLiteral("ribbed");
    // The first field is false in one rule and true in the other and merges to false. The fifth is
    // set by one rule alone and keeps its value, as does the appearance.
    const auto overlays = NimboRestScheduleTarget::from({clockOff, clockOnBattery});
    EXPECT_EQ(overlays.overlayOverrides, (NimboRestScheduleOverlays{false, {}, {}, {}, true, {}}));
    EXPECT_EQ(overlays.appearance, NimboStyle::ribbed);

    // The copy brings along overlay overrides and an appearance. Once a style is set, the rule
    // yields a style plan with its own scope and displays, and those overrides do not reach the
    // merged target.
    Rule styled = clockOnBattery;
    styled.styleID = QUuid::createUuid();
    styled.scope = Scope::specific;
    styled.selectedDisplays = specificA.selectedDisplays;
    const auto styledTarget = NimboRestScheduleTarget::from({styled});
    ASSERT_EQ(styledTarget.stylePlans.size(), 1);
    EXPECT_EQ(styledTarget.stylePlans[0], (NimboRestScheduleStylePlan{Scope::specific, {QStringLiteral("A")}, *styled.styleID}));
    EXPECT_FALSE(styledTarget.overlayOverrides.has_value());
    EXPECT_FALSE(styledTarget.appearance.has_value());
    EXPECT_FALSE(styledTarget.textOverride.has_value());
}

} // namespace
