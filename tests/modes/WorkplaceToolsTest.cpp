// The automation tools of workplaces and mode rules on the controller: the
// lock check, argument checks in their order, the row forms, conflicts and
// the refusals about state.
#include "rest/ModesTestSupport.h"

#include "main/modes/NimboWorkplaceStore.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/shell/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

class WorkplaceToolsTest : public ModesControllerTest
{
protected:
    // The answer is dereferenced unchecked, so the tool must be one that workplaceAutomation
    // handles; for other names it returns an empty value, as OtherToolsAreNotAnsweredHere shows.
    NimboAutomationResult run(const QString &tool, const QJsonObject &arguments = {})
    {
        return *controller->workplaceAutomation({tool, arguments, std::nullopt});
    }
    QString code(const QString &tool, const QJsonObject &arguments = {}) { return run(tool, arguments).code(); }
    // The argument a refusal names after the general text; empty for any other answer.
    QString refusedArgument(const QString &tool, const QJsonObject &arguments)
    {
        const NimboAutomationResult r = run(tool, arguments);
        // The pattern is anchored at both ends, so a message with a changed lead or without its
        // "must be" explanation counts as no match. \w includes the underscore, which lets
        // workplace_id be captured whole.
        static const QRegularExpression named(
            QStringLiteral("^Check the workplace or mode rule arguments\\. Argument \"(\\w+)\" must be .+\\.$"));
        const QRegularExpressionMatch match = named.match(r.message());
        // Both the code and the wording have to fit. A state refusal such as workplace_unavailable
        // therefore gives an empty string and fails a comparison with an argument name.
        return r.code() == QLatin1String("invalid_arguments") && match.hasMatch() ? match.captured(1) : QString();
    }
    // Gives a complete, valid new rule for 9:00 (minute 540) that is not bound to a workplace.
    // Behavior is set to automatic because leaving it out makes a prompt rule, which needs
    // notification permission.
    QJsonObject ruleArguments(QJsonArray days = {2}, int minute = 540)
    {
        return {{"target", "daily"}, {"weekdays", days}, {"minute_of_day", minute}, {"behavior", "automatic"}};
    }
};

TEST_F(WorkplaceToolsTest, OtherToolsAreNotAnsweredHere)
{
    // An empty result, rather than a refusal, tells the caller that the tool belongs elsewhere.
    EXPECT_FALSE(controller->workplaceAutomation({QStringLiteral("list_rest_scenes"), {}, std::nullopt}));
}

TEST_F(WorkplaceToolsTest, ALockedScreenRefusesEveryTool)
{
    controller->screenIsLocked = true;
    for (const char *tool : {"list_workplaces", "save_current_workplace", "set_workplace_icon", "list_mode_rules",
                             "list_mode_rule_history", "set_mode_rule"}) {
        // The tools are run without arguments on purpose. Unlocked, save_current_workplace would
        // answer invalid_arguments to that, so getting the lock message proves that the lock is
        // looked at first.
        const NimboAutomationResult result = run(QLatin1String(tool));
        EXPECT_EQ(result.code(), "workplace_unavailable") << tool;
        EXPECT_EQ(result.message(), "Unlock the computer first.") << tool;
    }
}

TEST_F(WorkplaceToolsTest, SavingListingAndIcons)
{
    // With nothing saved there is no match, and the field is present as null.
    EXPECT_EQ(run("list_workplaces").result().value("matched_id"), QJsonValue(QJsonValue::Null));
    // The cases are a missing name, a blank one, a number, and two that are too long. The last has
    // 48 letters and two spaces: it is refused, so the length of 50 counts before trimming.
    for (const QJsonObject &bad : {QJsonObject{}, QJsonObject{{"name", "   "}}, QJsonObject{{"name", 3}},
                                   QJsonObject{{"name", QString(49, QLatin1Char('a'))}},
                                   QJsonObject{{"name", QString(48, QLatin1Char('a')) + "  "}}})
        EXPECT_EQ(refusedArgument("save_current_workplace", bad), "name");
    EXPECT_EQ(run("save_current_workplace", {}).message(),
              "Check the workplace or mode rule arguments. Argument \"name\" must be a string of 1 to 48 characters, not only spaces.");
    // Exactly 48 characters is the longest name accepted, one less than the refused 49.
    const NimboAutomationResult saved = run("save_current_workplace", {{"name", QString(48, QLatin1Char('a'))}});
    ASSERT_TRUE(saved.isSuccess());
    // A new workplace has the icon "displays" until set_workplace_icon changes it.
    EXPECT_EQ(saved.result().value("icon").toString(), "displays");
    EXPECT_EQ(saved.result().value("display_ids").toArray().size(), 2);
    const QString id = saved.result().value("id").toString();

    const QJsonObject listed = run("list_workplaces").result();
    EXPECT_EQ(listed.value("matched_id").toString(), id);
    EXPECT_EQ(listed.value("workplaces").toArray().size(), 1);

    EXPECT_EQ(refusedArgument("set_workplace_icon", {{"workplace_id", id}, {"icon", "Travel"}}), "icon");
    // The icon is valid here, so the missing ID is the one fault to name.
    EXPECT_EQ(refusedArgument("set_workplace_icon", {{"icon", "travel"}}), "workplace_id");
    // Text that is not a UUID is an argument error, whereas the unknown but well-formed UUID below
    // is a state refusal with its own message.
    EXPECT_EQ(refusedArgument("set_workplace_icon", {{"workplace_id", "nope"}, {"icon", "travel"}}), "workplace_id");
    const NimboAutomationResult missing = run("set_workplace_icon", {{"workplace_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"icon", "travel"}});
    EXPECT_EQ(missing.code(), "workplace_unavailable");
    EXPECT_EQ(missing.message(), "Choose a saved display setup and leave protected rest or preview.");
    EXPECT_EQ(run("set_workplace_icon", {{"workplace_id", id}, {"icon", "travel"}}).result().value("icon").toString(), "travel");

    // The mode is set directly, without starting a preview. The name that follows is valid, so the
    // refusal can come from the mode alone.
    controller->mode = Nimbrella::NimboMode::preview;
    EXPECT_EQ(run("save_current_workplace", {{"name", "家里"}}).message(),
              "Leave rest or preview and use a stable display group first.");
}

TEST_F(WorkplaceToolsTest, SetModeRuleChecksItsArguments)
{
    const QJsonObject good = ruleArguments();
    // Copies the good rule and replaces or adds one key, so that a refused case has one fault and
    // the argument named cannot depend on which check runs first.
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject a = good;
        a.insert(QLatin1String(key), value);
        return a;
    };
    QJsonObject withoutTarget = good;
    withoutTarget.remove("target");
    // Upper case follows the form in which scene IDs are listed, so as a target this ID fails for
    // being unknown and not for its letter case.
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Each refusal names the argument at fault.
    const std::pair<QJsonObject, const char *> refusals[] = {
        {with("weekdays", QJsonArray{2, 2}), "weekdays"},  {with("weekdays", QJsonArray{0}), "weekdays"},
        {with("weekdays", QJsonArray{}), "weekdays"},      {with("weekdays", QJsonArray{"2"}), "weekdays"},
        {with("weekdays", "2"), "weekdays"},               {with("minute_of_day", 1440), "minute_of_day"},
        {with("minute_of_day", 9.5), "minute_of_day"},     {with("minute_of_day", -1), "minute_of_day"},
        {with("target", "Daily"), "target"},               {with("target", unknown), "target"},
        {withoutTarget, "target"},                         {with("behavior", "sometimes"), "behavior"},
        {with("behavior", true), "behavior"},              {with("workplace_id", unknown), "workplace_id"},
        {with("workplace_id", "nope"), "workplace_id"},    {with("rule_id", unknown), "rule_id"},
    };
    for (const auto &[bad, argument] : refusals)
        EXPECT_EQ(refusedArgument("set_mode_rule", bad), argument) << QJsonDocument(bad).toJson().toStdString();
    // A refusal must not store part of a rule; the store is read directly to prove it.
    EXPECT_TRUE(controller->workplaceStore().rules().isEmpty());
    // Ids that must name something saved say where to read them.
    EXPECT_EQ(run("set_mode_rule", with("target", unknown)).message(),
              "Check the workplace or mode rule arguments. Argument \"target\" must be \"daily\" or a custom mode ID "
              "from list_rest_scenes, written as listed.");
    EXPECT_EQ(run("set_mode_rule", with("workplace_id", unknown)).message(),
              "Check the workplace or mode rule arguments. Argument \"workplace_id\" must be a display setup ID from list_workplaces.");
    EXPECT_EQ(run("set_mode_rule", with("rule_id", unknown)).message(),
              "Check the workplace or mode rule arguments. Argument \"rule_id\" must be a rule ID from list_mode_rules "
              "(leave it out to add a rule).");

    // A custom mode's id is matched exactly as the choices give it.
    const NimboRestScene focus = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    // The same ID in lower case is refused and as written is accepted, so a client has to send
    // back the text it was given.
    EXPECT_EQ(refusedArgument("set_mode_rule", with("target", NimboRestScene::uuidString(focus.id).toLower())), "target");
    EXPECT_TRUE(run("set_mode_rule", with("target", NimboRestScene::uuidString(focus.id))).isSuccess());
}

TEST_F(WorkplaceToolsTest, SetModeRuleSavesReplacesAndRefusesConflicts)
{
    const NimboAutomationResult saved = run("set_mode_rule", ruleArguments({2, 3}));
    ASSERT_TRUE(saved.isSuccess()) << saved.message().toStdString();
    const QJsonObject row = saved.result();
    EXPECT_EQ(row.value("weekdays").toArray(), (QJsonArray{2, 3}));
    EXPECT_EQ(row.value("minimum_idle_seconds").toInt(), 15);
    // The row carries the localized name beside the target, so the expected text goes through L()
    // too.
    EXPECT_EQ(row.value("target_name").toString(), L("日常模式"));
    EXPECT_TRUE(row.value("next_scheduled_at").toString().endsWith("Z"));
    EXPECT_EQ(row.value("workplace_id"), QJsonValue(QJsonValue::Null));
    // Nothing stands in the way but the plain daily mode.
    EXPECT_EQ(row.value("current_skip_reason").toString(), "differentMode");
    // Saving a rule also sets the timer for its next time, without a separate call.
    EXPECT_TRUE(controller->modeRuleTimerFireDate());

    // A workplace-bound rule at the same time conflicts with an unlimited one.
    const QString office = run("save_current_workplace", {{"name", "公司"}}).result().value("id").toString();
    // Day 3 at minute 540 is also covered by the first rule, {2, 3}. That rule has no workplace
    // and so applies at the office too, which makes the two collide.
    QJsonObject bound = ruleArguments({3});
    bound.insert("workplace_id", office);
    const NimboAutomationResult conflict = run("set_mode_rule", bound);
    EXPECT_EQ(conflict.code(), "mode_rule_conflict");

    // Replacing in place by id.
    QJsonObject replacing = ruleArguments({2, 3}, 600);
    // The ID turns the call into a replacement: the rule moves from 9:00 to 10:00 (600 / 60) and
    // the count stays at one.
    replacing.insert("rule_id", row.value("id"));
    ASSERT_TRUE(run("set_mode_rule", replacing).isSuccess());
    ASSERT_EQ(controller->workplaceStore().rules().size(), 1);
    EXPECT_EQ(controller->workplaceStore().rules().first().minute, 600);

    const QJsonObject listed = run("list_mode_rules").result();
    // One row also shows that the conflicting workplace rule was not kept.
    EXPECT_EQ(listed.value("rules").toArray().size(), 1);
    EXPECT_EQ(listed.value("missed_time_grace_seconds").toDouble(), 5.0);
    EXPECT_FALSE(listed.value("time_zone").toString().isEmpty());
}

TEST_F(WorkplaceToolsTest, APromptRuleNeedsNotificationPermissionAndStateRefusalsAreNotArgumentErrors)
{
    // The platform hands out the general interface; the cast reaches the fake's setter for the
    // permission state.
    auto &notifications = static_cast<FakeNotificationCenter &>(platform.notifications());
    notifications.setAuthorizationStatus(NotificationAuthorizationStatus::denied);
    controller->healthReminders().start();
    QJsonObject prompt = ruleArguments();
    // Without a behavior the rule is one that prompts, and a prompt needs notifications.
    prompt.remove("behavior");
    EXPECT_EQ(code("set_mode_rule", prompt), "notification_permission_required");
    // The same rule set to automatic is saved although notifications are still denied.
    EXPECT_TRUE(run("set_mode_rule", ruleArguments()).isSuccess());

    controller->activeRestScene = saveScene(QStringLiteral("专注"), {{first, calmStyle}});
    // Day 4 does not overlap the rule just saved for day 2, and the arguments are valid, so the
    // active scene is what stops the call.
    EXPECT_EQ(code("set_mode_rule", ruleArguments({4})), "workplace_unavailable");
}

TEST_F(WorkplaceToolsTest, HistoryListsNewestFirstWithReasonsOrNull)
{
    NimboModeRuleExecution older;
    older.id = QUuid::createUuid();
    older.ruleID = QUuid::createUuid();
    // Dates are seconds since the start of 2001 in UTC. 800000000 is 9259 days and 22400 seconds,
    // which gives 2026-05-09 at 06:13:20, the text expected at the end.
    older.date = 800000000;
    older.modeName = "日常模式";
    older.outcome = NimboModeRuleExecution::Outcome::skipped;
    older.reason = NimboModeRuleExecution::Reason::missedTime;
    NimboModeRuleExecution newer = older;
    // The copy would otherwise share the older record's ID.
    newer.id = QUuid::createUuid();
    newer.date = 800000060;
    newer.outcome = NimboModeRuleExecution::Outcome::switched;
    // A switch that went through has no reason; the tool must write null and not drop or invent
    // one.
    newer.reason.reset();
    // Recorded oldest first, so finding the newer one at index 0 shows that the list reverses this
    // order.
    controller->workplaceStore().recordExecution(older);
    controller->workplaceStore().recordExecution(newer);
    const QJsonArray records = run("list_mode_rule_history").result().value("records").toArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).toObject().value("outcome").toString(), "switched");
    EXPECT_EQ(records.at(0).toObject().value("reason"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(records.at(1).toObject().value("reason").toString(), "missedTime");
    EXPECT_EQ(records.at(1).toObject().value("scheduled_at").toString(), "2026-05-09T06:13:20Z");
}

} // namespace
