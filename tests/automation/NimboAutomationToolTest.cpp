/*
 * Holds the published catalogue of automation tools and its argument checker to fixed
 * expectations. The catalogue tests read the tool entries through find() and all(), and compare
 * names, order, texts and schemas with literals written here. The checker tests send JSON values
 * through accepts() and problem(), either with a tool's own schema or with a small schema built in
 * the test, and expect the two calls to agree. One further test ties the overlay enumerations to
 * the value lists in the catalogue. The tests change no common state, so they can run in any
 * order.
 */
#include "main/automation/NimboAutomationStyleOverlay.h"
#include "main/automation/NimboAutomationTool.h"

#include "AutomationTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using AutomationTest::object;

namespace {

// Looks a tool up by name for the tests. EXPECT_TRUE records a failure but does not stop the
// caller, so an unknown name must still yield a valid reference; the empty entry serves for that.
const NimboAutomationTool &tool(const char *name)
{
    const NimboAutomationTool *found = NimboAutomationTool::find(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    // Static because the function returns a reference, which must outlive the call.
    static const NimboAutomationTool none;
    return found ? *found : none;
}

} // namespace

// Pins the whole list, then checks rules that hold for each entry. Adding, removing or moving a
// tool means changing the expected list here and, where the number changes, the count below; the
// index checks on the two reminder tools in the next test may move too.
TEST(NimboAutomationCatalogue, HoldsTheSeventySixToolsInOrder)
{
    const QStringList expected{
        "get_status", "test_connection", "list_display_brightness", "set_display_brightness", "list_brightness_scenes",
        "change_brightness_scene", "set_display_software_dimming", "list_display_contrast", "set_display_contrast",
        "list_display_resolutions", "set_automatic_brightness", "list_automatic_brightness_profiles",
        "set_display_automatic_brightness", "start_short_rest", "extend_short_rest", "set_ambient_sound", "set_rest_mode",
        "set_display_rest", "set_operation_mode", "set_presentation_protection", "set_rest_scope", "set_work_display",
        "set_overlay", "set_style_overlay_visibility", "list_rest_scenes", "list_workplaces", "save_current_workplace",
        "set_workplace_icon", "list_mode_rules", "list_mode_rule_history", "set_mode_rule", "set_idle_mode",
        "start_rest_scene", "list_display_styles", "move_display_style", "set_display_style", "set_menu_bar_icon",
        "set_appearance", "set_random_appearance", "set_rest_schedules_enabled", "list_rest_displays", "set_display_number",
        "list_rest_schedules", "list_rest_history", "list_rest_schedule_history", "skip_next_rest_schedule",
        "list_system_action_schedules", "list_system_action_history", "pause_system_action_schedules",
        "create_rest_schedule", "set_rest_power_mode", "set_keep_awake_mode", "set_battery_indicator", "set_text",
        "set_clock_style", "list_reminders", "set_custom_reminder_body", "set_health_reminder_text", "set_reminder_delivery",
        "set_reminder_backdrop", "set_rest_reminder_position", "set_rest_reminder_displays", "set_player_displays",
        "set_player_style", "set_overlay_card_position", "list_pending_rest_reminders", "dismiss_rest_reminder",
        "create_reminder", "update_reminder", "set_reminder_enabled", "postpone_reminder", "snooze_reminder",
        "skip_reminder_today", "mute_reminders_today", "resume_reminders", "set_reminders_enabled"};
    QStringList names;
    for (const NimboAutomationTool &entry : NimboAutomationTool::all())
        names.append(entry.name);
    EXPECT_EQ(names, expected);
    // The comparison above would still pass if the same name stood twice in both lists. A set
    // drops repeats, so 76 here proves that the names are distinct.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 76);

    for (const NimboAutomationTool &entry : NimboAutomationTool::all()) {
        EXPECT_FALSE(entry.title.isEmpty()) << entry.name.toStdString();
        EXPECT_FALSE(entry.description.isEmpty()) << entry.name.toStdString();
        // A required name without a schema could never be satisfied: the caller would have to send
        // an argument that the checker refuses as unknown.
        for (const QString &name : entry.required)
            EXPECT_TRUE(entry.properties.contains(name)) << entry.name.toStdString() << " " << name.toStdString();
        // Iterating a QJsonObject yields its values, so this visits the schema of each argument.
        // An entry that is not an object turns into an empty one and fails the type check.
        for (const QJsonValue &schema : entry.properties) {
            const QJsonObject rule = schema.toObject();
            EXPECT_TRUE(rule.value("type").isString()) << entry.name.toStdString();
            // Many arguments have one bound or none, so the order is checked only where both are
            // present. Equal bounds are allowed.
            if (rule.contains("minimum") && rule.contains("maximum")) {
                EXPECT_LE(rule.value("minimum").toDouble(), rule.value("maximum").toDouble());
            }
            // A text with a lower length limit must have an upper one too. The reverse is not
            // demanded: a maximum alone is fine for texts that may be empty.
            if (rule.contains("minLength")) {
                EXPECT_TRUE(rule.contains("maxLength"));
            }
        }
    }
    // Lookup is case-sensitive, and a miss gives a null pointer, which is why tool() tests the
    // result before using it.
    EXPECT_TRUE(NimboAutomationTool::find("Get_Status") == nullptr);
    // The published form names the same tool.
    EXPECT_EQ(NimboAutomationTool::find("nimbrella_get_status"), NimboAutomationTool::find("get_status"));
    // The prefix by itself leaves an empty name, which must not match an entry.
    EXPECT_TRUE(NimboAutomationTool::find("nimbrella_") == nullptr);
}

// Callers read these texts and value lists to decide how to call a tool, so a change of wording or
// order is a change of the interface and has to be made here as well.
TEST(NimboAutomationCatalogue, TitlesDescriptionsAndSchemasAreTheFixedTexts)
{
    EXPECT_EQ(tool("test_connection").title, "Verify Nimbrella Connection");
    // The text contains a typographic apostrophe, which lies outside ASCII, so the literal is
    // decoded explicitly as UTF-8.
    EXPECT_EQ(tool("test_connection").description,
              QString::fromUtf8("Verify this session using the temporary code shown in Nimbrella’s Test Connection screen. "
                                "This only reads current rest status and confirms the code."));
    EXPECT_EQ(tool("set_reminders_enabled").description,
              "Change the reminders master switch without changing which reminders are individually enabled. The master "
              "switch defaults to on, and built-in health reminders default to off.");
    EXPECT_TRUE(tool("get_status").description.endsWith("It is null when locked or protected by restore verification."));

    // display_id carries a description on some tools only.
    for (const char *name : {"list_display_contrast", "set_display_contrast", "list_display_resolutions", "set_display_automatic_brightness"})
        EXPECT_FALSE(tool(name).properties.value("display_id").toObject().contains("description")) << name;
    // The same argument name carries different schema texts from tool to tool, so the tools with
    // the description and those without it are listed separately. Streaming the name tells which
    // turn of the loop failed.
    for (const char *name : {"list_display_brightness", "set_display_brightness", "set_display_software_dimming", "set_display_rest"})
        EXPECT_EQ(tool(name).properties.value("display_id").toObject().value("description").toString(),
                  "A connected display ID from list_rest_displays.")
            << name;
    EXPECT_EQ(tool("set_work_display").properties.value("display_id").toObject().value("description").toString(),
              "A connected display ID from list_rest_displays. Required to enable.");
    // The display is needed only to enable, and the list of required names cannot express such a
    // condition. It therefore stands in the description, and a call that disables may leave the
    // display out.
    EXPECT_EQ(tool("set_work_display").required, QStringList{"enabled"});

    // Value lists in the enumerations' case order, fixed words first.
    const auto enumOf = [](const char *name, const char *argument) {
        // For an array argument the value list sits in the schema of its elements, under "items";
        // for a plain argument it sits in the rule itself. "styles" takes the first path, "mode"
        // the second. A missing argument ends as an empty list and fails the comparison.
        const QJsonObject rule = tool(name).properties.value(argument).toObject();
        return (rule.contains("items") ? rule.value("items").toObject() : rule).value("enum").toArray().toVariantList();
    };
    // The order is part of the check: 0 comes after 60 and is not sorted to the front.
    EXPECT_EQ(enumOf("set_ambient_sound", "duration_minutes"), (QVariantList{15, 30, 60, 0}));
    EXPECT_EQ(enumOf("create_rest_schedule", "appearance"),
              (QVariantList{"follow", "tidalGlow", "frosted", "ribbed", "solid", "media"}));
    // The same styles as for a rest schedule, but without "follow": that word is accepted as the
    // appearance of a schedule and is no member of a random selection.
    EXPECT_EQ(enumOf("set_random_appearance", "styles"), (QVariantList{"tidalGlow", "frosted", "ribbed", "solid", "media"}));
    EXPECT_EQ(enumOf("set_clock_style", "date_weight").first(), QVariant("automatic"));
    // Ten values, which are "automatic" and nine weights.
    EXPECT_EQ(enumOf("set_clock_style", "date_weight").size(), 10);
    EXPECT_EQ(enumOf("create_reminder", "icon").size(), 20);
    EXPECT_EQ(enumOf("set_operation_mode", "mode"), (QVariantList{"daily", "meeting", "black_screen"}));
    EXPECT_EQ(enumOf("set_overlay_card_position", "position").last(), QVariant("custom"));

    // The reminder tools: their own field plus the ten shared ones.
    EXPECT_EQ(tool("create_reminder").properties.size(), 11);
    EXPECT_EQ(tool("update_reminder").properties.size(), 11);
    EXPECT_EQ(tool("create_reminder").required, QStringList{"title"});
    EXPECT_EQ(tool("update_reminder").required, QStringList{"reminder_id"});
    EXPECT_EQ(NimboAutomationTool::customReminderFields().size(), 10);
    // Positions count from zero, so these are the 68th and 69th entries. They must match the
    // places of the two names in the expected list of the first test.
    EXPECT_EQ(NimboAutomationTool::all().at(67).name, "create_reminder");
    EXPECT_EQ(NimboAutomationTool::all().at(68).name, "update_reminder");
}

// Checks exposed(), the JSON form of a tool as clients see it: the name gains the prefix that
// find() also understands, and the arguments become an object schema with the annotations beside
// it.
TEST(NimboAutomationCatalogue, PublishedForm)
{
    const QJsonObject status = tool("get_status").exposed();
    EXPECT_EQ(status.value("name").toString(), "nimbrella_get_status");
    EXPECT_EQ(status.value("annotations").toObject(), object(R"({"readOnlyHint":true,"destructiveHint":false,"openWorldHint":false})"));
    // A tool without arguments still publishes an empty "properties" and an empty "required".
    // "additionalProperties" is false, in line with the checker, which refuses {"x":1} for this
    // tool.
    EXPECT_EQ(status.value("inputSchema").toObject(),
              object(R"({"type":"object","properties":{},"required":[],"additionalProperties":false})"));
    EXPECT_FALSE(tool("set_rest_mode").exposed().value("annotations").toObject().value("readOnlyHint").toBool());
    // The hint does not follow from the name alone: this tool has no "get" or "list" prefix, yet
    // it counts as reading, since it confirms a code and changes nothing.
    EXPECT_TRUE(tool("test_connection").exposed().value("annotations").toObject().value("readOnlyHint").toBool());
    EXPECT_TRUE(tool("list_reminders").exposed().value("annotations").toObject().value("readOnlyHint").toBool());

    for (const char *name : {"get_status", "list_brightness_scenes", "list_automatic_brightness_profiles", "extend_short_rest",
                             "list_rest_scenes", "list_workplaces", "list_mode_rules", "list_mode_rule_history", "list_display_styles"}) {
        EXPECT_TRUE(tool(name).properties.isEmpty()) << name;
        EXPECT_TRUE(tool(name).required.isEmpty()) << name;
    }

    const QJsonObject update = tool("update_reminder").exposed().value("inputSchema").toObject();
    // "reminder_id" is required and counts as one property, so a minimum of two forces at least
    // one actual change. The argument cases below refuse an update that holds the id alone.
    EXPECT_EQ(update.value("minProperties").toInt(), 2);
    const QJsonArray forms = update.value("oneOf").toArray();
    // The checks that follow address the forms by position, so a different number ends the test
    // here instead of producing misleading failures.
    ASSERT_EQ(forms.size(), 4);
    // A fixed moment happens once, so "at" excludes the other two kinds of schedule and also the
    // weekdays and the window, which only make sense for something that repeats.
    EXPECT_EQ(forms.at(0).toObject(), object(R"({"required":["at"],"not":{"anyOf":[{"required":["time"]},{"required":["interval_minutes"]},
        {"required":["weekdays"]},{"required":["window_start"]},{"required":["window_end"]}]}})"));
    // An interval excludes the other two kinds of schedule but leaves weekdays and window bounds
    // open: 30 minutes with "window_start" 09:00 on weekday 2 is a valid reminder.
    EXPECT_EQ(forms.at(2).toObject(),
              object(R"({"required":["interval_minutes"],"not":{"anyOf":[{"required":["at"]},{"required":["time"]}]}})"));
    // The fourth form exists for updates that leave the schedule alone, such as a new title. It
    // requires nothing, but weekdays or a window bound without a schedule are still refused, as
    // the cases below show.
    EXPECT_FALSE(forms.at(3).toObject().contains("required"));
    const QJsonObject create = tool("create_reminder").exposed().value("inputSchema").toObject();
    // Creating needs exactly one schedule, so the form without one is absent here. With "title"
    // required as well, a minimum number of properties would add nothing.
    EXPECT_EQ(create.value("oneOf").toArray().size(), 3);
    EXPECT_FALSE(create.contains("minProperties"));
}

// One row of the table below: a tool name, its arguments as JSON text and whether the checker must
// take them. The pointers refer to string literals, so copying a row is cheap and nothing needs
// freeing.
struct ArgumentCase
{
    const char *tool;
    const char *arguments;
    bool accepted;
};

// GoogleTest finds this overload through the type of its argument, so it has to stay in the same
// namespace as the struct. Without it a parameter would be printed as raw bytes, including pointer
// values that can differ from run to run.
void PrintTo(const ArgumentCase &c, std::ostream *os)
{
    *os << c.tool;
}

// Has no state of its own; it only gives the parameterised test its row through GetParam().
class NimboAutomationArguments : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(NimboAutomationArguments, Check)
{
    const ArgumentCase &c = GetParam();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(c.arguments));
    // Malformed JSON would parse to a null document, whose object is empty. A row expected to be
    // refused could then pass merely because its required arguments are missing, so a typing
    // mistake in the table must stop the test here.
    ASSERT_TRUE(document.isObject()) << c.arguments;
    EXPECT_EQ(tool(c.tool).accepts(document.object()), c.accepted) << c.tool << " " << c.arguments;
}

// The quotation marks belong to the value, so the macro pastes a complete JSON string between
// neighbouring literals. Macros are not expanded inside a raw string, which is why the rows using
// it are written with escaped quotes.
#define UUID "\"0F8FAD5B-D9CB-469F-A165-70867728950E\""

// Most rows come in pairs on both sides of a limit: 1440 minutes pass, 1441 do not. Integers go by
// value, so 1440.0 passes, 12.5 fails, and [3,3.0] counts as a repeat. An empty string passes
// where no minimum length applies, but a workplace name of three spaces does not. An empty
// "display_ids" is fine for the rest scope and refused for a rest schedule. The time pattern must
// cover the whole text, so a trailing line break fails, and 30 February is refused although its
// form is right.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, NimboAutomationArguments,
    ::testing::Values(
        // Required, unknown and null arguments.
        ArgumentCase{"get_status", "{}", true}, ArgumentCase{"get_status", R"({"x":1})", false},
        ArgumentCase{"set_rest_mode", R"({"enabled":true,"extra":1})", false},
        ArgumentCase{"set_rest_mode", R"({"enabled":null})", false}, ArgumentCase{"set_rest_mode", "{}", false},
        ArgumentCase{"start_short_rest", "{}", true}, ArgumentCase{"set_rest_scope", "{}", true},
        ArgumentCase{"set_idle_mode", "{}", true},
        // Integers: whole numbers in range; never Booleans or strings.
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":1440})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":1440.0})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":1})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":0})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":1441})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":12.5})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":true})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":"12"})", false},
        ArgumentCase{"set_display_contrast", R"({"display_id":"d","percent":-100})", true},
        ArgumentCase{"set_display_contrast", R"({"display_id":"d","percent":100})", true},
        ArgumentCase{"set_display_brightness", R"({"display_id":"d","percent":0})", true},
        ArgumentCase{"set_display_brightness", R"({"display_id":"d","percent":-1})", false},
        ArgumentCase{"set_display_brightness", R"({"display_id":"d","percent":101})", false},
        ArgumentCase{"set_display_brightness", R"({"display_id":"d","percent":1e300})", false},
        ArgumentCase{"set_display_automatic_brightness", R"({"display_id":"d","enabled":true,"minimum":1,"maximum":100,"offset":-100})", true},
        ArgumentCase{"set_display_automatic_brightness", R"({"display_id":"d","enabled":true,"minimum":0})", false},
        ArgumentCase{"start_short_rest", R"({"minutes":25,"sound":"mute"})", true},
        ArgumentCase{"start_short_rest", R"({"minutes":10})", false},
        ArgumentCase{"set_ambient_sound", R"({"enabled":true,"duration_minutes":0})", true},
        ArgumentCase{"set_ambient_sound", R"({"enabled":true,"sound":"mute"})", false},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[1,7],"minute_of_day":0})", true},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[2],"minute_of_day":1439})", true},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[2],"minute_of_day":1440})", false},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[],"minute_of_day":10})", false},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[3,3],"minute_of_day":10})", false},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[3,3.0],"minute_of_day":10})", false},
        ArgumentCase{"set_mode_rule", R"({"target":"daily","weekdays":[8],"minute_of_day":10})", false},
        ArgumentCase{"set_display_number", R"({"display_id":"d","number":9})", true},
        ArgumentCase{"set_display_number", R"({"display_id":"d","number":10})", false},
        ArgumentCase{"snooze_reminder", R"({"minutes":120})", true}, ArgumentCase{"snooze_reminder", R"({"minutes":121})", false},
        // Booleans and numbers do not stand in for each other.
        ArgumentCase{"set_menu_bar_icon", R"({"enabled":1})", false},
        ArgumentCase{"set_overlay_card_position", R"({"card":"player","position":"custom","x":true})", false},
        ArgumentCase{"set_overlay_card_position", R"({"card":"player","position":"custom","x":0,"y":1})", true},
        ArgumentCase{"set_overlay_card_position", R"({"card":"agenda","position":"custom","x":0.25})", true},
        ArgumentCase{"set_overlay_card_position", R"({"card":"agenda","position":"custom","x":-0.1})", false},
        ArgumentCase{"set_overlay_card_position", R"({"card":"agenda","position":"custom","y":1.5})", false},
        // Strings: lengths in user-perceived characters, trimmed minimum.
        ArgumentCase{"test_connection", R"({"code":"123456"})", true},
        ArgumentCase{"test_connection", R"({"code":"12345"})", false},
        ArgumentCase{"test_connection", R"({"code":"1234567"})", false},
        ArgumentCase{"test_connection", R"({"code":123456})", false},
        ArgumentCase{"save_current_workplace", R"({"name":""})", false},
        ArgumentCase{"save_current_workplace", R"({"name":"   "})", false},
        ArgumentCase{"set_text", R"({"text":""})", true},
        ArgumentCase{"set_health_reminder_text", "{\"reminder_id\":" UUID ",\"title\":\"\"}", true},
        ArgumentCase{"set_custom_reminder_body", "{\"reminder_id\":" UUID ",\"body\":\"\"}", true},
        ArgumentCase{"set_custom_reminder_body", "{\"reminder_id\":" UUID "}", false},
        // Enumerations are case-sensitive.
        ArgumentCase{"set_overlay", R"({"overlay":"clock","enabled":true,"scope":"global"})", true},
        ArgumentCase{"set_overlay", R"({"overlay":"clock","enabled":true,"scope":"local"})", false},
        ArgumentCase{"set_operation_mode", R"({"mode":"Daily"})", false},
        ArgumentCase{"set_appearance", R"({"style":"follow"})", false}, ArgumentCase{"set_appearance", "{}", true},
        ArgumentCase{"create_rest_schedule", R"({"appearance":"follow"})", true},
        ArgumentCase{"set_clock_style", R"({"style":"flip","clock_weight":"automatic","date_weight":"black"})", true},
        ArgumentCase{"set_random_appearance", R"({"enabled":true,"styles":["solid","Solid"]})", false},
        ArgumentCase{"set_random_appearance", R"({"enabled":true,"styles":["solid","media"]})", true},
        // UUIDs in the canonical form only.
        ArgumentCase{"start_rest_scene", "{\"scene_id\":" UUID "}", true},
        ArgumentCase{"start_rest_scene", R"({"scene_id":"0f8fad5b-d9cb-469f-a165-70867728950e"})", true},
        ArgumentCase{"start_rest_scene", R"({"scene_id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}"})", false},
        ArgumentCase{"start_rest_scene", R"({"scene_id":"0F8FAD5BD9CB469FA16570867728950E"})", false},
        // Arrays without "maxItems" and with it.
        ArgumentCase{"create_rest_schedule", R"({"time":"09:00","weekdays":[1,2,3,4,5,6,7]})", true},
        ArgumentCase{"create_rest_schedule", R"({"weekdays":[0]})", false},
        ArgumentCase{"create_rest_schedule", R"({"display_ids":[]})", false},
        ArgumentCase{"set_rest_scope", R"({"display_ids":[]})", true},
        ArgumentCase{"set_rest_scope", R"({"display_ids":["a","a"]})", false},
        ArgumentCase{"set_rest_scope", R"({"display_ids":[1]})", false},
        ArgumentCase{"set_rest_scope", R"({"display_ids":"a"})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":5,"weekdays":[1,2,3,4,5,6,7]})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":5,"weekdays":[1,2,3,4,5,6,7,1]})", false},
        // The reminder schedule rule.
        ArgumentCase{"create_reminder", R"({"title":"t","at":"2030-01-02T03:04:05Z"})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","at":"2030-01-02T03:04:05Z","weekdays":[1]})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","time":"09:30","weekdays":[1]})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","interval_minutes":30,"window_start":"09:00","weekdays":[2]})", true},
        ArgumentCase{"create_reminder", R"({"title":"t","time":"09:30","window_end":"18:00"})", false},
        ArgumentCase{"create_reminder", R"({"title":"t","time":"09:30","interval_minutes":5})", false},
        ArgumentCase{"create_reminder", R"({"title":"t"})", false},
        ArgumentCase{"create_reminder", R"({"title":" ","time":"09:30"})", false},
        ArgumentCase{"create_reminder", R"({"time":"09:30"})", false},
        ArgumentCase{"update_reminder", "{\"reminder_id\":" UUID "}", false},
        ArgumentCase{"update_reminder", "{\"reminder_id\":" UUID ",\"title\":\"New\"}", true},
        ArgumentCase{"update_reminder", "{\"reminder_id\":" UUID ",\"weekdays\":[1]}", false},
        ArgumentCase{"update_reminder", "{\"reminder_id\":" UUID ",\"window_end\":\"18:00\"}", false},
        ArgumentCase{"update_reminder", "{\"reminder_id\":" UUID ",\"at\":\"2030-01-02T03:04:05.250+01:00\"}", true},
        // Time pattern: exactly HH:mm.
        ArgumentCase{"create_rest_schedule", R"({"time":"00:00"})", true},
        ArgumentCase{"create_rest_schedule", R"({"time":"09:05"})", true},
        ArgumentCase{"create_rest_schedule", R"({"time":"23:59"})", true},
        ArgumentCase{"create_rest_schedule", R"({"time":"24:00"})", false},
        ArgumentCase{"create_rest_schedule", R"({"time":"9:05"})", false},
        ArgumentCase{"create_rest_schedule", R"({"time":"09:60"})", false},
        ArgumentCase{"create_rest_schedule", R"({"time":"09:05:00"})", false},
        ArgumentCase{"create_rest_schedule", R"({"time":"09:05\n"})", false},
        // Internet date-times.
        ArgumentCase{"postpone_reminder", "{\"reminder_id\":" UUID ",\"at\":\"2030-01-02T03:04:05Z\"}", true},
        ArgumentCase{"postpone_reminder", "{\"reminder_id\":" UUID ",\"at\":\"2030-01-02T03:04:05.250+01:00\"}", true},
        ArgumentCase{"postpone_reminder", "{\"reminder_id\":" UUID ",\"at\":\"2030-01-02 03:04:05\"}", false},
        ArgumentCase{"postpone_reminder", "{\"reminder_id\":" UUID ",\"at\":\"2030-01-02T03:04Z\"}", false},
        ArgumentCase{"postpone_reminder", "{\"reminder_id\":" UUID ",\"at\":\"2030-02-30T03:04:05Z\"}", false}));

// Uses the two-argument accepts(), which checks one value against one schema without a tool. This
// lets the limits be tested apart from the catalogue.
TEST(NimboAutomationArgumentChecker, LengthsCountCharactersNotBytes)
{
    const QJsonObject title{{"type", "string"}, {"minLength", 1}, {"maxLength", 80}};
    EXPECT_TRUE(NimboAutomationTool::accepts(QString(80, 'a'), title));
    EXPECT_FALSE(NimboAutomationTool::accepts(QString(81, 'a'), title));
    // This character takes three bytes in UTF-8, so 80 of them make 240 bytes and must still fit a
    // limit of 80.
    EXPECT_TRUE(NimboAutomationTool::accepts(QString(80, QChar(0x4f11)), title));
    // A letter with a combining accent and an emoji each count once.
    QString combined;
    // Each turn adds two visible characters, an accented letter and an emoji, and each of these
    // takes two UTF-16 units. Forty turns give 80 characters but a QString size of 160, so a check
    // based on size() would refuse the text. One more letter makes 81 and goes over the limit.
    for (int i = 0; i < 40; ++i)
        combined += QString::fromUtf8("e\xcc\x81") + QString::fromUtf8("\xf0\x9f\x98\x80");
    EXPECT_TRUE(NimboAutomationTool::accepts(combined, title));
    EXPECT_FALSE(NimboAutomationTool::accepts(combined + "x", title));
    // The string has three characters, but the minimum applies after trimming, which leaves none.
    EXPECT_FALSE(NimboAutomationTool::accepts(QStringLiteral(" \n\t"), title));
}

// Uniqueness compares JSON values, whatever the element type and however
// long the array (thousands of display ids fit in one request line).
TEST(NimboAutomationArgumentChecker, UniqueItemsComparesValues)
{
    const QJsonObject anything = object(R"({"type":"array","uniqueItems":true,"items":{"type":"array","items":{"type":"integer"}}})");
    // [1], [1,1] and [] share elements or lack them, yet are three different values.
    EXPECT_TRUE(NimboAutomationTool::accepts(QJsonArray{QJsonArray{1}, QJsonArray{1, 1}, QJsonArray{}}, anything));
    // The first and last elements are equal because 1 and 1.0 are the same JSON number. The empty
    // array between them shows that comparing neighbours alone is not enough.
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonArray{QJsonArray{1, 2}, QJsonArray{}, QJsonArray{1.0, 2}}, anything));
    const QJsonObject numbers = object(R"({"type":"array","uniqueItems":true,"items":{"type":"number"}})");
    // Zero and negative zero differ in their bits and may differ as text, but they are equal as
    // numbers. A key made from either form would have to bring them together first.
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonArray{0.0, -0.0}, numbers));
    // Fractions must not be cut off for the comparison, or 1 and 1.5 would look like a repeat.
    EXPECT_TRUE(NimboAutomationTool::accepts(QJsonArray{0.5, 1, 1.5}, numbers));

    const NimboAutomationTool *scope = NimboAutomationTool::find("set_rest_scope");
    // The pointer is dereferenced below, so a missing tool has to end the test here.
    ASSERT_NE(scope, nullptr);
    QJsonArray ids;
    // Builds the ids "0" to "7999", all different. Comparing each pair would take about 32 million
    // steps, so the size also exercises the checker on a long list.
    for (int i = 0; i < 8000; ++i)
        ids.append(QString::number(i));
    EXPECT_TRUE(scope->accepts({{"display_ids", ids}}));
    // "4711" is already in the list at index 4711 and now stands at index 8000 too, far from its
    // double and out of numeric order.
    ids.append(QStringLiteral("4711"));
    EXPECT_FALSE(scope->accepts({{"display_ids", ids}}));
}

// The checker knows a limited set of schema types and refuses what it cannot judge. These schemas
// are not taken from the catalogue; they show that a malformed or unsupported one leads to a plain
// refusal.
TEST(NimboAutomationArgumentChecker, OddSchemasRefuseWithoutFailing)
{
    // In JSON Schema an empty schema admits every value. Here a missing type means refusal, so a
    // schema without one does not let values through unchecked.
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonValue(1), QJsonObject()));
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonValue(1), object(R"({"type":1})")));
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonValue(QJsonObject()), object(R"({"type":"object"})")));
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonValue(QJsonValue::Null), object(R"({"type":"null"})")));
    // An array needs "items" to say what its elements must be. Without it even a simple list of
    // numbers is refused.
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonArray{1}, object(R"({"type":"array"})")));
    // A maximum below the minimum admits nothing and does not fail.
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonValue(5), object(R"({"type":"integer","minimum":10,"maximum":1})")));
    // Non-integer bounds of an integer schema are ignored.
    EXPECT_TRUE(NimboAutomationTool::accepts(QJsonValue(5), object(R"({"type":"integer","minimum":5.5})")));
    // 9.3e18 is a whole number but exceeds the largest signed 64-bit integer, about 9.22e18.
    // Converting such a double to that type is undefined in C++, so the range must be checked
    // first. The next line shows that 2 to the power of 62 still fits.
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonValue(9.3e18), object(R"({"type":"integer"})")));
    EXPECT_TRUE(NimboAutomationTool::accepts(QJsonValue(qint64(1) << 62), object(R"({"type":"integer"})")));
    // Unknown formats are accepted; nested arrays check through "items".
    EXPECT_TRUE(NimboAutomationTool::accepts(QJsonValue("x"), object(R"({"type":"string","format":"email"})")));
    const QJsonObject nested = object(R"({"type":"array","items":{"type":"array","items":{"type":"integer","enum":[1,2]}}})");
    // An empty inner array passes because it has no element that could break the rule; 3 in the
    // next check fails on the value list two levels down.
    EXPECT_TRUE(NimboAutomationTool::accepts(QJsonArray{QJsonArray{1, 2}, QJsonArray{}}, nested));
    EXPECT_FALSE(NimboAutomationTool::accepts(QJsonArray{QJsonArray{3}}, nested));
}

// The words exist twice, in the enumerations and in the catalogue. This test keeps both in step,
// including their order, so a new overlay has to be added on both sides.
TEST(NimboAutomationStyleOverlays, RawValuesMatchTheCatalogueAndSwitchesMapToTheStyle)
{
    using namespace NimboAutomationOverlays;
    QVariantList overlays, visibilities;
    for (NimboAutomationStyleOverlay overlay : allOverlays()) {
        overlays.append(rawValue(overlay));
        // Going to text and back must return the same overlay, which also shows that no two
        // overlays share a word.
        EXPECT_EQ(overlayFromRawValue(rawValue(overlay)), overlay);
    }
    for (NimboAutomationOverlayVisibility visibility : allVisibilities())
        visibilities.append(rawValue(visibility));
    const QJsonObject properties = tool("set_style_overlay_visibility").properties;
    EXPECT_EQ(overlays, properties.value("overlay").toObject().value("enum").toArray().toVariantList());
    EXPECT_EQ(visibilities, properties.value("visibility").toObject().value("enum").toArray().toVariantList());
    // This tool accepts three other words first and then the style overlays in the same order, so
    // the comparison skips the first three.
    EXPECT_EQ(tool("set_overlay").properties.value("overlay").toObject().value("enum").toArray().toVariantList().mid(3), overlays);
    // Text that matches no overlay exactly gives an empty result instead of a default overlay.
    EXPECT_FALSE(overlayFromRawValue("Player"));

    // The overload for overlays returns a pointer to the matching member of the display style, so
    // one piece of code can handle any of the switches. Swapped members would still compile, which
    // is why the mapping is checked.
    EXPECT_EQ(preference(NimboAutomationStyleOverlay::events), &NimboDisplayStyle::showsEvents);
    EXPECT_EQ(preference(NimboAutomationStyleOverlay::appReminders), &NimboDisplayStyle::showsAppReminders);
    // Three states are needed: an empty optional means that nothing is set, which must stay
    // distinct from false, the value for hiding.
    EXPECT_EQ(preference(NimboAutomationOverlayVisibility::follow), std::nullopt);
    EXPECT_EQ(preference(NimboAutomationOverlayVisibility::show), true);
    EXPECT_EQ(preference(NimboAutomationOverlayVisibility::hide), false);
}

// A refusal names the argument and what it takes, so that a caller can
// correct itself; what passes has no problem.
TEST(NimboAutomationArgumentChecker, ProblemsNameTheArgumentAndWhatItTakes)
{
    // The table covers each kind of refusal with its full wording: a missing argument, a wrong
    // type, an unknown name, a bad format, a value out of range and the rules on schedules.
    const struct
    {
        const char *tool;
        const char *arguments;
        // The exact message expected, or an empty string where the arguments are valid.
        const char *problem;
    } cases[] = {
        {"set_rest_mode", R"({"enabled":true})", ""},
        {"set_rest_mode", R"({})", R"(Missing the required argument "enabled" (true or false).)"},
        {"set_rest_mode", R"({"enabled":"yes"})", R"(Argument "enabled" must be true or false.)"},
        {"set_rest_mode", R"({"enabled":true,"scopes":"all"})", R"(Unknown argument "scopes"; set_rest_mode takes: enabled, scope.)"},
        {"create_reminder", R"({"title":"Tea"})", R"(Give the schedule: one of "at", "time" or "interval_minutes".)"},
        {"create_reminder", R"({"title":"Tea","time":"9:00"})", R"(Argument "time" must be a time as HH:mm.)"},
        {"create_reminder", R"({"title":"Tea","time":"09:00","interval_minutes":5})",
         R"(Give only one of "at", "time" or "interval_minutes".)"},
        {"create_reminder", R"({"title":"Tea","at":"2030-01-01T09:00:00Z","weekdays":[1]})",
         R"("weekdays" goes with "time" or "interval_minutes", not with "at".)"},
        {"create_reminder", R"({"title":"Tea","interval_minutes":0})", R"(Argument "interval_minutes" must be an integer from 1 to 1440.)"},
    };
    for (const auto &c : cases) {
        // Uses find() directly with an assertion, so an unknown name stops the test. The local
        // name hides the helper function within the loop.
        const NimboAutomationTool *tool = NimboAutomationTool::find(QString::fromLatin1(c.tool));
        ASSERT_TRUE(tool) << c.tool;
        const QString problem = tool->problem(QJsonDocument::fromJson(c.arguments).object());
        EXPECT_EQ(problem, QString::fromUtf8(c.problem)) << c.tool << " " << c.arguments;
        // Both calls must give the same verdict: an empty message if and only if the arguments are
        // accepted. Otherwise a caller could be refused without a reason or be given one for a
        // valid call.
        EXPECT_EQ(tool->accepts(QJsonDocument::fromJson(c.arguments).object()), problem.isEmpty());
    }
}

// Settings cannot keep a U+0000: every text argument, also inside an array,
// refuses it by name before any tool runs; the same text without it passes.
TEST(NimboAutomationArgumentChecker, TextWithU0000IsRefusedByName)
{
    // Built from a QChar because a C string literal would end at the zero and yield an empty text.
    const QString nul(QChar(0));
    const QString id = QStringLiteral("8D3B5C1E-0F5A-4E2B-9C6D-7A8B9C0D1E2F");
    // The arguments are held as ready objects and not as JSON text, since they are put together
    // from strings that contain the character.
    const struct
    {
        const char *tool;
        QJsonObject arguments;
        const char *argument;
    } cases[] = {
        {"set_text", {{"text", "a" + nul + "b"}}, "text"},
        {"set_text", {{"text", nul}, {"enabled", true}}, "text"},
        {"set_custom_reminder_body", {{"reminder_id", id}, {"body", "Drink" + nul}}, "body"},
        {"set_health_reminder_text", {{"reminder_id", id}, {"subtitle", nul + "x"}}, "subtitle"},
        {"create_reminder", {{"title", "Tea" + nul}, {"interval_minutes", 30}}, "title"},
        {"save_current_workplace", {{"name", "Desk" + nul}}, "name"},
        {"set_rest_scope", {{"display_ids", QJsonArray{"one", "tw" + nul + "o"}}}, "display_ids"},
        {"test_connection", {{"code", "12345" + nul}}, "code"},
    };
    for (const auto &c : cases) {
        const NimboAutomationTool &checked = tool(c.tool);
        // The message must name this character even where another rule might be expected to speak.
        // "12345" plus the zero character has the six characters a code needs, so its length gives
        // no reason to refuse it.
        EXPECT_EQ(checked.problem(c.arguments),
                  QStringLiteral("Argument \"%1\" must not hold the character U+0000.").arg(QLatin1String(c.argument)))
            << c.tool;
        // A copy, because the table is constant and only the argument under test is to change.
        QJsonObject clean = c.arguments;
        QJsonValue value = clean.value(QLatin1String(c.argument));
        if (value.isArray()) {
            QJsonArray elements;
            // Each element is cleaned by itself, so "one" stays as it is and the second id becomes
            // "two". The list keeps its length and its ids stay distinct.
            for (const QJsonValue &element : value.toArray())
                elements.append(element.toString().remove(QChar(0)));
            clean.insert(QLatin1String(c.argument), elements);
        } else {
            // Removing the character may leave an empty text, as in the second row; "set_text"
            // accepts that, so the row still passes afterwards.
            QString text = value.toString().remove(QChar(0));
            // The connection code must still be six characters long.
            if (QByteArray(c.tool) == "test_connection")
                text += QLatin1Char('6');
            clean.insert(QLatin1String(c.argument), text);
        }
        // Passing now proves that the character was the sole reason for the refusal and that the
        // rest of the row was valid from the start.
        EXPECT_EQ(checked.problem(clean), QString()) << c.tool;
    }
}
