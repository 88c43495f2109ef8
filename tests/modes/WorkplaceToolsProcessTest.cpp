// The workplace and mode-rule tools through the real executable on the fake
// platform: one success and the main refusals of each.
#include "support/AutomationProcess.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Tests deriving from this talk to a real child process, so they can judge it by tool answers
// alone and have no controller to look into.
class WorkplaceToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        // Two displays are announced before the process starts; the display_ids count of 2
        // asserted below rests on this list.
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_workplaces"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    }
};

} // namespace

TEST_F(WorkplaceToolsProcess, WorkplacesAreSavedListedAndGivenIcons)
{
    EXPECT_EQ(result("list_workplaces").value("matched_id"), QJsonValue(QJsonValue::Null));
    // A name of spaces is refused and must leave nothing behind, because the list further down
    // expects exactly one workplace.
    EXPECT_EQ(refusal("save_current_workplace", {{"name", "   "}}), "invalid_arguments");
    const QJsonObject saved = result("save_current_workplace", {{"name", "Office"}});
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.value("name").toString(), "Office");
    EXPECT_EQ(saved.value("display_ids").toArray().size(), 2);
    const QJsonObject listed = result("list_workplaces");
    // The displays have not changed since saving, so the new workplace is the one matched; before
    // the save the same field was null.
    EXPECT_EQ(listed.value("matched_id"), saved.value("id"));
    EXPECT_EQ(listed.value("workplaces").toArray().size(), 1);

    // Icon names are case-sensitive: "Home" is refused here and "home" is accepted below.
    EXPECT_EQ(refusal("set_workplace_icon", {{"workplace_id", saved.value("id")}, {"icon", "Home"}}), "invalid_arguments");
    // A well-formed ID that names nothing saved is a refusal about state, not about arguments.
    EXPECT_EQ(refusal("set_workplace_icon", {{"workplace_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"icon", "home"}}),
              "workplace_unavailable");
    EXPECT_EQ(result("set_workplace_icon", {{"workplace_id", saved.value("id")}, {"icon", "home"}}).value("icon").toString(), "home");
}

TEST_F(WorkplaceToolsProcess, ModeRulesAreSavedListedAndRefused)
{
    // Minute 540 is 9:00, since 540 / 60 = 9.
    const QJsonObject rule{{"target", "daily"}, {"weekdays", QJsonArray{2, 3}}, {"minute_of_day", 540}, {"behavior", "automatic"}};
    const QJsonObject saved = result("set_mode_rule", rule);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.value("minute_of_day").toInt(), 540);
    // The call did not send an idle time, so 15 is the value filled in for it.
    EXPECT_EQ(saved.value("minimum_idle_seconds").toInt(), 15);
    EXPECT_TRUE(saved.value("next_scheduled_at").isString());

    // Day 2 at minute 540 also collides with the saved rule, yet the repeated day is reported:
    // arguments are judged before conflicts.
    EXPECT_EQ(refusal("set_mode_rule", {{"target", "daily"}, {"weekdays", QJsonArray{2, 2}}, {"minute_of_day", 540}}),
              "invalid_arguments");
    // Sharing one day is enough: {3} meets {2, 3} at the same minute.
    EXPECT_EQ(refusal("set_mode_rule", {{"target", "daily"}, {"weekdays", QJsonArray{3}}, {"minute_of_day", 540}, {"behavior", "automatic"}}),
              "mode_rule_conflict");

    const QJsonObject listed = result("list_mode_rules");
    // Neither refused call may have added a rule.
    ASSERT_EQ(listed.value("rules").toArray().size(), 1);
    EXPECT_EQ(listed.value("rules").toArray().first().toObject().value("id"), saved.value("id"));
    EXPECT_EQ(listed.value("missed_time_grace_seconds").toDouble(), 5.0);
    EXPECT_TRUE(listed.value("checked_at").toString().endsWith("Z"));

    // The history holds runs of rules, so saving one adds no record.
    EXPECT_EQ(result("list_mode_rule_history").value("records").toArray().size(), 0);
}

// What automation can create, it can list: new rules stop, with a clear
// refusal, before list_mode_rules would exceed the message limit; a rule
// replaced in place still saves.
TEST_F(WorkplaceToolsProcess, NewRulesStopWhereTheListWouldNoLongerFit)
{
    // Each rule gets its own minute, which keeps mode_rule_conflict from ending the loop early. A
    // day has 1440 minutes, hence the bound.
    const auto [created, code] = createUntilRefused(
        "set_mode_rule",
        [](int i) {
            return QJsonObject{{"target", "daily"}, {"weekdays", QJsonArray{1, 2, 3, 4, 5, 6, 7}}, {"minute_of_day", i}, {"behavior", "automatic"}};
        },
        1440);
    EXPECT_EQ(code, "limit_reached");
    EXPECT_GT(created, 50);
    const QJsonArray rules = result("list_mode_rules").value("rules").toArray();
    ASSERT_EQ(rules.size(), created);
    // The replacement shortens the first rule to one day and moves it to the last minute of the
    // day, which is still free because the limit came first.
    const QJsonObject moved{{"rule_id", rules.first().toObject().value("id")}, {"target", "daily"}, {"weekdays", QJsonArray{1}},
                            {"minute_of_day", 1439}, {"behavior", "automatic"}};
    EXPECT_TRUE(callOverSocket("set_mode_rule", moved).value("ok").toBool());
}
