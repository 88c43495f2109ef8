// The rest schedule tools through the automation front end: listing,
// creating with idempotency keys and checked arguments, skipping, the
// master switch and the schedule history.
#include "rest/RestTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Runs the tools inside the test process on the fixture's controller, so a test can move the
// clock, change controller state between calls and compare a tool's answer with the schedule store
// behind it.
class RestScheduleToolsTest : public RestControllerTest
{
protected:
    // The running flag is set directly before each call, so no test has to switch automation on
    // first. With the arguments left out, this overload is chosen and the tool gets an empty
    // object.
    NimboAutomationResult call(const char *tool, const QJsonObject &arguments = {})
    {
        controller->automationRunning = true;
        return controller->automationFrontEnd().performAutomation(QString::fromLatin1(tool), arguments);
    }
    // For literal arguments. Text that does not parse, or is not an object, reaches the tool as an
    // empty object, so a typing slip here shows up as a refusal for missing arguments.
    NimboAutomationResult call(const char *tool, const char *json)
    {
        return call(tool, QJsonDocument::fromJson(json).object());
    }
    // Counts from the test clock, not the machine's. Qt::ISODate drops the milliseconds and UTC
    // gives a trailing Z, so the string can be compared as it stands with the times the tools send
    // back.
    QString future(int seconds) { return now().addSecs(seconds).toUTC().toString(Qt::ISODate); }
};

// Each row is sent as its own request to the same controller. The style and the display identifier
// are real ones, so rows using them fail for the reason under test and not for an unknown id.
TEST_F(RestScheduleToolsTest, CreateChecksItsArguments)
{
    NimboDisplayStyle calm;
    calm.id = QUuid::createUuid();
    calm.name = QStringLiteral("Calm");
    controller->displayStyles().save(calm);
    const QString style = calm.id.toString(QUuid::WithoutBraces);
    const QString display = identifier(first);
    struct Case
    {
        QJsonObject arguments;
        const char *code; // empty: accepted
    };
    // Many rows sit on either side of a limit: 23:59 passes and 24:00 does not, 512 characters of
    // text pass and 513 do not, and a start one second in the past is refused. A style can be
    // combined with appearance and text mode "follow", but not with an overlay choice of its own.
    const QList<Case> cases = {
        {{{"time", "07:30"}}, ""},
        {{{"time", "00:00"}}, ""},
        {{{"time", "23:59"}, {"weekdays", QJsonArray{1, 7}}}, ""},
        {{{"time", "7:30"}}, "invalid_schedule"},
        {{{"time", "07:5"}}, "invalid_schedule"},
        {{{"time", "24:00"}}, "invalid_schedule"},
        {{{"time", "07:60"}}, "invalid_schedule"},
        {{{"time", "07-30"}}, "invalid_schedule"},
        {{}, "invalid_schedule"},
        {{{"time", "07:30"}, {"weekdays", QJsonArray{}}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"weekdays", QJsonArray{1, 1}}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"weekdays", QJsonArray{0}}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"weekdays", QJsonArray{8}}}, "invalid_schedule"},
        {{{"at", future(3600)}, {"time", "07:30"}}, "invalid_schedule"},
        {{{"at", now().addSecs(-1).toUTC().toString(Qt::ISODate)}}, "invalid_schedule"},
        {{{"at", now().addSecs(3600).toUTC().toString(Qt::ISODateWithMs)}}, ""},
        {{{"at", "tomorrow"}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"scope", "all"}, {"display_ids", QJsonArray{display}}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"scope", "specific"}, {"display_ids", QJsonArray{"nowhere"}}}, "invalid_displays"},
        {{{"time", "07:30"}, {"scope", "specific"}, {"display_ids", QJsonArray{display, display}}}, "invalid_displays"},
        {{{"time", "07:30"}, {"scope", "specific"}}, "invalid_displays"},
        {{{"time", "07:30"}, {"scope", "everywhere"}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"style_id", style}, {"appearance", "follow"}, {"text_mode", "follow"}}, ""},
        {{{"time", "07:30"}, {"style_id", style}, {"show_clock", false}}, "conflicting_style_options"},
        {{{"time", "07:30"}, {"style_id", QUuid::createUuid().toString()}}, "invalid_style"},
        {{{"time", "07:30"}, {"appearance", "media"}}, "media_required"},
        {{{"time", "07:30"}, {"appearance", "sparkles"}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"text_mode", "custom"}, {"text", QString(513, 'x')}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"text_mode", "custom"}, {"text", "   "}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"text_mode", "custom"}, {"text", QString(512, 'x')}}, ""},
        {{{"time", "07:30"}, {"text_mode", "hidden"}, {"text", "x"}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"name", QStringLiteral("  ") + QString(64, 'n') + QStringLiteral(" ")}}, ""},
        {{{"time", "07:30"}, {"name", QString(65, 'n')}}, "invalid_schedule"},
        {{{"time", "07:30"}, {"idempotency_key", "abc"}}, "invalid_schedule"},
    };
    // Counts the requests that really succeeded, not the rows expected to. One wrongly refused row
    // is then reported once, by its own check, and does not fail the total below as well.
    int created = 0;
    for (const Case &c : cases) {
        const NimboAutomationResult result = call("create_rest_schedule", c.arguments);
        const std::string arguments = QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
        // An accepted row holds an empty string, whose first character is the terminating zero, so
        // this test is false for it.
        if (*c.code) {
            EXPECT_EQ(result.code(), QString::fromLatin1(c.code)) << arguments;
        } else {
            EXPECT_TRUE(result.isSuccess()) << arguments << " " << result.code().toStdString();
            created += result.isSuccess();
        }
    }
    // Seven rows are accepted, so seven rules are stored. A higher number would mean that a
    // refused request had still left a rule behind.
    EXPECT_EQ(controller->restSchedule().state().rules.size(), created);

    const QJsonObject weekly = call("create_rest_schedule", R"({"time":"07:05","name":"Stretch","show_battery":true})").result();
    const QJsonObject schedule = weekly.value("schedule").toObject();
    EXPECT_EQ(weekly.value("created"), true);
    EXPECT_EQ(schedule.value("time"), "07:05");
    // The request named no weekdays, so this is the default: days 2 to 6 of the 1 to 7 range.
    EXPECT_EQ(schedule.value("weekdays").toArray(), (QJsonArray{2, 3, 4, 5, 6}));
    EXPECT_EQ(schedule.value("appearance"), "follow");
    EXPECT_EQ(schedule.value("text_mode"), "follow");
    EXPECT_EQ(schedule.value("show_battery"), true);
    // The request set show_battery alone. An overlay it did not mention is left out of the answer
    // instead of being reported as false, which would read as an explicit choice.
    EXPECT_FALSE(schedule.contains("show_clock"));
    EXPECT_FALSE(schedule.contains("at"));
    // The name has 65 characters with its leading space and 64 without. It is accepted because the
    // spaces are trimmed before the length is checked, and the trimmed form is what gets stored.
    const QJsonObject named = call("create_rest_schedule", QJsonObject{{"time", "07:30"}, {"name", QStringLiteral(" ") + QString(64, 'n')}}).result();
    EXPECT_EQ(named.value("schedule").toObject().value("name"), QString(64, 'n'));
}

// A key belongs to the request it first came with: the same content returns the existing schedule,
// while different content under that key is a conflict.
TEST_F(RestScheduleToolsTest, IdempotencyKeysRecogniseRepeatedRequests)
{
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject request{{"idempotency_key", key}, {"name", "Tea"}, {"at", future(30)}};
    const NimboAutomationResult first = call("create_rest_schedule", request);
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.result().value("created"), true);
    // The same request with its keys in another order, after its start passed.
    clock().advance(60);
    const QJsonObject reordered = QJsonDocument::fromJson(QJsonDocument(request).toJson()).object();
    // The start was 30 seconds ahead and the clock has moved 60, so it is now 30 seconds in the
    // past. A new request with that start would be invalid_schedule; success here shows that a
    // known key is recognised in spite of it.
    const NimboAutomationResult again = call("create_rest_schedule", reordered);
    ASSERT_TRUE(again.isSuccess()) << again.code().toStdString();
    EXPECT_EQ(again.result().value("created"), false);
    EXPECT_EQ(again.result().value("schedule").toObject().value("id"), first.result().value("schedule").toObject().value("id"));

    // The start in this copy has passed too, yet the answer must name the key conflict and not the
    // expired time.
    QJsonObject renamed = request;
    renamed.insert("name", "Coffee");
    EXPECT_EQ(call("create_rest_schedule", renamed).code(), "idempotency_conflict");
    QJsonObject otherKey = request;
    otherKey.insert("idempotency_key", QUuid::createUuid().toString(QUuid::WithoutBraces));
    // This key is new, so the request is checked like any first one and needs a start that is
    // ahead of the advanced clock.
    otherKey.insert("at", future(30));
    EXPECT_TRUE(call("create_rest_schedule", otherKey).isSuccess());
    // The first request and the one with the other key; neither the repeat nor the conflict added
    // a rule.
    EXPECT_EQ(controller->restSchedule().state().rules.size(), 2);
}

TEST_F(RestScheduleToolsTest, ListSkipEnableAndHistory)
{
    // A string is not converted to a boolean; the argument must have the right JSON type.
    EXPECT_EQ(call("set_rest_schedules_enabled", R"({"enabled":"yes"})").code(), "invalid_arguments");
    EXPECT_EQ(call("set_rest_schedules_enabled", R"({"enabled":true})").result().value("enabled"), true);
    // Both rules use this one string, so they fall on the same second and share a single
    // occurrence with one skip token.
    const QString at = future(600);
    call("create_rest_schedule", QJsonObject{{"at", at}, {"name", "A"}});
    call("create_rest_schedule", QJsonObject{{"at", at}, {"name", "B"}});
    QJsonObject list = call("list_rest_schedules").result();
    EXPECT_EQ(list.value("enabled"), true);
    EXPECT_EQ(list.value("paused_for_meeting"), false);
    EXPECT_EQ(list.value("next_start"), at);
    EXPECT_EQ(list.value("schedules").toArray().size(), 2);
    const QString token = list.value("next_skip_token").toString();
    ASSERT_FALSE(token.isEmpty());

    // A rule added for the same instant makes the token stale.
    call("create_rest_schedule", QJsonObject{{"at", at}, {"name", "C"}});
    EXPECT_EQ(call("skip_next_rest_schedule", QJsonObject{{"occurrence_token", token}}).code(), "rest_schedule_skip_unavailable");
    EXPECT_EQ(call("skip_next_rest_schedule", R"({"occurrence_token":""})").code(), "invalid_arguments");
    // Adding C changed the set of rules due at that instant, so the list has to be read again for
    // a token that covers all three.
    const QString fresh = call("list_rest_schedules").result().value("next_skip_token").toString();
    const QJsonObject skipped = call("skip_next_rest_schedule", QJsonObject{{"occurrence_token", fresh}}).result();
    EXPECT_EQ(skipped.value("skipped_at"), at);
    // All three rules had this one date, so nothing is left to start. QJsonValue::isNull() is
    // false for an absent key, so the answer must contain next_start with an explicit null.
    EXPECT_TRUE(skipped.value("next_start").isNull());

    const QJsonArray records = call("list_rest_schedule_history").result().value("records").toArray();
    // One record for the instant, not one for each rule; its rule_names list the three rules
    // skipped together.
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records[0].toObject();
    EXPECT_EQ(record.value("scheduled_at"), at);
    EXPECT_EQ(record.value("rule_names").toArray(), (QJsonArray{"A", "B", "C"}));
    EXPECT_EQ(record.value("outcome"), "skipped");
    EXPECT_EQ(record.value("reason"), "manuallySkipped");

    // Locked: the history is closed, the list still answers.
    controller->screenIsLocked = true;
    EXPECT_EQ(call("list_rest_schedule_history").code(), "rest_history_unavailable");
    EXPECT_TRUE(call("list_rest_schedules").isSuccess());
    controller->screenIsLocked = false;

    // Paused by a meeting: no start and no token, the rules still listed.
    call("create_rest_schedule", QJsonObject{{"at", future(900)}});
    // The mode is assigned directly on the controller, so the sync call below is what carries the
    // pause over to the schedules.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->syncRestSchedulePauses();
    list = call("list_rest_schedules").result();
    EXPECT_TRUE(list.value("next_start").isNull());
    EXPECT_TRUE(list.value("next_skip_token").isNull());
    EXPECT_EQ(list.value("paused_for_meeting"), true);
    // A, B and C plus the rule just added: skipping an occurrence uses up its date but does not
    // delete its rules.
    EXPECT_EQ(list.value("schedules").toArray().size(), 4);
}

} // namespace
