// Every catalogue tool through the real executable on the fake platform with
// two displays: each row calls one tool through "nimbrella --automation" and
// checks the fact that shows it did its work; a setter's row also checks what
// "get_status" reads afterwards. No tool may answer the dispatcher's fallback.
#include "support/AutomationProcess.h"
#include "support/FakeMprisPlayer.h"

#include "main/rest/NimboRestScene.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One call. Texts may name a value kept by an earlier row as $NAME (and
// $SOON1, $SOON2: a few seconds from now).
struct Row
{
    // The name as the command line knows it, without the "nimbrella_" prefix that the MCP bridge
    // puts before it.
    const char *tool;
    // A JSON object as text. The $NAME marks are replaced before the text is parsed and the values
    // go in unescaped, so a mark stands inside quotes and a kept value has to be plain text such
    // as an ID, a token or a time.
    const char *arguments;
    // "path=json" in the reply ("result.enabled=true", "error.code=\"x\""),
    // or a bare path that must hold a value other than null.
    const char *fact;
    // "key=json" that get_status answers after the call; empty for none.
    const char *status = "";
    // "NAME=path": keeps a value of the reply for later rows.
    const char *keep = "";
    // Calls again until the fact holds (for what falls due by itself).
    bool waits = false;
};

// The rows run in order; later ones use what earlier ones made.
const Row kRows[] = {
    // Reading and connecting.
    {"get_status", "{}", "result.connected_displays=2"},
    {"list_rest_displays", "{}", "result.displays.1.id", "", "BUILTIN=result.displays.0.id"},
    {"list_automatic_brightness_profiles", "{}", "result.available_display_ids.0", "", "MONITOR=result.available_display_ids.0"},
    // Displays.
    {"list_display_brightness", R"({"display_id":"$MONITOR"})", R"(result.control_method="hardware")"},
    {"set_display_brightness", R"({"display_id":"$MONITOR","percent":40})", "result.percent=40"},
    {"list_brightness_scenes", "{}", "result.busy=false"},
    {"change_brightness_scene", R"({"action":"save","scene":"night"})", R"(result.outcomes.$MONITOR="saved")"},
    {"list_display_contrast", R"({"display_id":"$MONITOR"})", "result.maximum_percent=100"},
    {"set_display_contrast", R"({"display_id":"$MONITOR","percent":30})", "result.percent=30"},
    {"list_display_resolutions", R"({"display_id":"$BUILTIN"})", R"(result.current="1440 × 900")"},
    {"set_automatic_brightness", R"({"enabled":true})", "result.enabled=true", "automatic_brightness_enabled=true"},
    // The hardware control of the monitor is learnt in the background.
    {"set_display_automatic_brightness", R"({"display_id":"$MONITOR","enabled":true,"minimum":10,"maximum":90,"offset":5})",
     "result.enabled=true", "", "", true},
    {"set_display_software_dimming", R"({"display_id":"$MONITOR","enabled":true})", "result.software_only=true"},
    {"set_display_number", R"({"display_id":"$MONITOR","number":1})", R"(result.swapped_display_id="$BUILTIN")"},
    {"set_rest_scope", R"({"display_ids":["$MONITOR"]})", "result.all_displays=false", "selected_displays=1"},
    {"set_work_display", R"({"enabled":true,"display_id":"$BUILTIN"})", "result.enabled=true", R"(work_display_id="$BUILTIN")"},
    {"set_work_display", R"({"enabled":false})", "result.enabled=false", "keep_work_display_enabled=false"},
    {"set_presentation_protection", R"({"enabled":true})", "result.enabled=true", "presentation_protection_enabled=true"},
    {"set_presentation_protection", R"({"enabled":false})", "result.enabled=false", "presentation_protection_enabled=false"},
    // Styles and the look of the covers.
    {"list_display_styles", "{}", "result.styles.1.id", "", "STYLE=result.default_style_id,OTHER_STYLE=result.styles.1.id"},
    {"set_style_overlay_visibility", R"({"style_id":"$STYLE","overlay":"player","visibility":"show"})", R"(result.visibility="show")"},
    {"move_display_style", R"({"style_id":"$OTHER_STYLE","direction":"top"})", R"(result.style_ids.0="$OTHER_STYLE")"},
    {"set_display_style", R"({"display_id":"$BUILTIN","style_id":"$OTHER_STYLE"})", R"(result.style_id="$OTHER_STYLE")"},
    {"set_overlay", R"({"overlay":"clock","enabled":false})", "result.enabled=false", "clock=false"},
    {"set_menu_bar_icon", R"({"enabled":false})", "result.enabled=false", "menu_bar_icon_enabled=false"},
    {"set_appearance", R"({"style":"solid"})", R"(result.style="solid")", R"(appearance="solid")"},
    {"set_random_appearance", R"({"enabled":true,"all_available":true})", "result.enabled=true", "random_appearance=true"},
    {"set_text", R"({"text":"Look away","enabled":true})", "result.characters=9", "text=true"},
    {"set_clock_style", R"({"style":"flip"})", R"(result.style="flip")", R"(clock_style="flip")"},
    {"set_battery_indicator", R"({"enabled":true})", "result.enabled=true", "battery_indicator_enabled=true"},
    // Modes, workplaces and their rules.
    {"list_rest_scenes", "{}", R"(result.scenes.0.name="Quiet")", "", "SCENE=result.scenes.0.id"},
    {"list_workplaces", "{}", "result.workplaces=[]"},
    {"save_current_workplace", R"({"name":"Desk"})", R"(result.name="Desk")", "", "WORKPLACE=result.id"},
    {"set_workplace_icon", R"({"workplace_id":"$WORKPLACE","icon":"home"})", R"(result.icon="home")"},
    {"set_mode_rule", R"({"target":"daily","weekdays":[2],"minute_of_day":540})", "result.minute_of_day=540"},
    {"list_mode_rules", "{}", "result.rules.0.minute_of_day=540"},
    {"list_mode_rule_history", "{}", "result.records=[]"},
    {"set_idle_mode", R"({"enabled":true,"minutes":15,"target_mode_id":"$SCENE"})", "result.target_available=true"},
    // Rest schedules, histories and system actions.
    {"set_rest_schedules_enabled", R"({"enabled":true})", "result.enabled=true", "rest_schedules_enabled=true"},
    {"create_rest_schedule", R"({"name":"Evening","time":"22:00","weekdays":[1,2,3,4,5,6,7],"scope":"all"})",
     "result.created=true"},
    {"list_rest_schedules", "{}", R"(result.schedules.0.name="Evening")", "", "TOKEN=result.next_skip_token"},
    {"skip_next_rest_schedule", R"({"occurrence_token":"$TOKEN"})", "result.skipped_at"},
    {"list_rest_schedule_history", "{}", R"(result.records.0.reason="manuallySkipped")"},
    {"list_system_action_schedules", "{}", "result.schedules=[]"},
    {"pause_system_action_schedules", "{}", "result.paused=true"},
    {"list_system_action_history", "{}", "result.history=[]"},
    // Power.
    {"set_rest_power_mode", R"({"mode":"keepDisplayAwake"})", R"(result.mode="keepDisplayAwake")",
     R"(rest_power_mode="keepDisplayAwake")"},
    {"set_keep_awake_mode", R"({"mode":"keepMacAwake","at_launch":true,"only_on_ac":true})", "result.at_launch=true",
     "keep_awake_at_launch=true"},
    // Reminders.
    {"list_reminders", "{}", R"(result.reminders.0.kind="standing")", "", "STANDING=result.reminders.0.id"},
    {"create_reminder", R"({"title":"Stretch","interval_minutes":45})", "result.created=true", "", "REMINDER=result.reminder.id"},
    {"update_reminder", R"({"reminder_id":"$REMINDER","title":"Stretch well"})", R"(result.title="Stretch well")"},
    {"set_custom_reminder_body", R"({"reminder_id":"$REMINDER","body":"Roll the shoulders"})", R"(result.body="Roll the shoulders")"},
    {"set_health_reminder_text", R"({"reminder_id":"$STANDING","title":"Stand up"})", R"(result.title="Stand up")"},
    {"postpone_reminder", R"({"reminder_id":"$REMINDER","at":"$LATER"})", "result.postponed_to"},
    {"snooze_reminder", R"({"reminder_id":"$REMINDER","minutes":5})", "result.minutes=5"},
    {"set_reminder_enabled", R"({"reminder_id":"$REMINDER","enabled":false})", "result.enabled=false"},
    {"set_reminder_delivery", R"({"delivery":"floatingWindow","category":"health"})", R"(result.delivery="floatingWindow")",
     R"(reminder_delivery="floatingWindow")"},
    {"set_reminder_backdrop", R"({"effect":"custom","dim_percent":40})", "result.dim_percent=40", R"(reminder_backdrop="custom")"},
    {"set_rest_reminder_position", R"({"position":"bottomLeft"})", R"(result.position="bottomLeft")",
     R"(rest_reminder_position="bottomLeft")"},
    {"set_rest_reminder_displays", R"({"mode":"allDisplays"})", R"(result.mode="allDisplays")",
     R"(rest_reminder_display_mode="allDisplays")"},
    {"set_player_displays", R"({"mode":"allDisplays"})", R"(result.mode="allDisplays")", R"(player_display_mode="allDisplays")"},
    {"set_overlay_card_position", R"({"card":"agenda","position":"bottomLeft"})", R"(result.position="bottomLeft")",
     R"(agenda_position="bottomLeft")"},
    {"mute_reminders_today", "{}", "result.muted_until", "reminders_muted_today=true"},
    {"resume_reminders", "{}", "result.muted_today=false", "reminders_muted_today=false"},
    {"set_reminders_enabled", R"({"enabled":true})", "result.enabled=true", "reminders_enabled=true"},
    // Rests, with the cards and the player on the covers.
    {"set_overlay", R"({"overlay":"app_reminders","enabled":true})", "result.enabled=true", "app_reminder_cards=true"},
    {"set_overlay", R"({"overlay":"player","enabled":true})", "result.enabled=true", "player=true"},
    {"set_ambient_sound", R"({"enabled":true,"sound":"creek"})", "result.playing=true", R"(ambient_sound="creek")"},
    {"start_short_rest", R"({"minutes":5,"sound":"mute"})", "result.resting=true", "resting=true"},
    {"extend_short_rest", "{}", "result.remaining_seconds"},
    {"create_reminder", R"({"title":"Card A","at":"$SOON1"})", "result.created=true", "", "CARD_A=result.reminder.id"},
    {"create_reminder", R"({"title":"Card B","at":"$SOON2"})", "result.created=true", "", "CARD_B=result.reminder.id"},
    {"list_pending_rest_reminders", "{}", R"(result.reminders.1.id="$CARD_B")", "", "", true},
    {"skip_reminder_today", R"({"reminder_id":"$CARD_A"})", "result.skipped_today=true"},
    {"dismiss_rest_reminder", "{}", R"(result.dismissed="$CARD_B")"},
    {"set_player_style", R"({"style":"album"})", R"(result.style="album")", R"(player_style="album")", "", true},
    {"set_rest_mode", R"({"enabled":false})", R"(result.state="transitioning")"},
    // Each waits out the restore the last one started.
    {"set_display_rest", R"({"display_id":"$BUILTIN","enabled":true})", R"(result.state="covered")", "covered_displays=1", "", true},
    {"set_display_rest", R"({"display_id":"$BUILTIN","enabled":false})", R"(result.state="transitioning")"},
    {"start_rest_scene", R"({"scene_id":"$SCENE"})", R"(result.scene_id="$SCENE")", R"(active_rest_scene_id="$SCENE")", "", true},
    {"list_rest_history", "{}", R"(result.events.1.kind="started")"},
    {"set_operation_mode", R"({"mode":"meeting"})", R"(result.mode="meeting")", "meeting_mode=true"},
};

// Refusals, each with its code and message, on a fresh program holding one
// custom reminder.
struct Refusal
{
    // Counts towards the catalogue's coverage just as a row of kRows does, so a tool that cannot
    // be made to succeed here is still accounted for by its refusal.
    const char *tool;
    // Takes the same $NAME marks as a row, but from the values the refusal test keeps before its
    // loop: $BUILTIN, $UNKNOWN, $STANDING and $REMINDER. The word "GONE" is no mark; it is sent as
    // it stands, as the ID of a display that is not connected.
    const char *arguments;
    const char *code;
    // Compared word for word, so rewording a message in the program means rewording it here. Read
    // as UTF-8, since one of them holds a typographic apostrophe.
    const char *message;
};

// Has the form of a UUID but belongs to nothing in the fresh program, so a row that uses it is
// about an object that does not exist rather than about badly written text.
const char kUnknownID[] = "2AAFC6B2-2C0D-4E0E-8E55-3F9A7C1D9D11";

// All rows run in this order against one program, and some hold only while the earlier ones have
// changed nothing: extend_short_rest is refused because no short rest is running, "only_on_ac"
// because "at_launch" is not set, set_player_style because no rest session is active. A row that
// succeeded by mistake could therefore make later rows fail as well.
const Refusal kRefusals[] = {
    {"get_status", R"({"extra":1})", "invalid_arguments",
     "Unknown argument \"extra\": get_status takes no arguments."},
    {"test_connection", R"({"code":"123456"})", "invalid_connection_code", "Start a new connection test in Nimbrella Settings."},
    {"set_display_software_dimming", R"({"display_id":"$BUILTIN","enabled":true})", "unavailable",
     "Choose an unlocked, uncovered physical external display."},
    {"set_display_automatic_brightness", R"({"display_id":"$BUILTIN","enabled":true})", "display_not_found",
     "Choose a connected external display."},
    {"start_short_rest", R"({"minutes":7})", "invalid_arguments",
     "Argument \"minutes\" must be one of the integers 5, 15, 25."},
    {"extend_short_rest", "{}", "rest_unavailable", "No active short rest can be extended in the current session."},
    {"set_ambient_sound", R"({"enabled":false,"sound":"creek"})", "invalid_arguments",
     "\"sound\" goes only with \"enabled\" true."},
    {"set_display_rest", R"({"display_id":"GONE","enabled":true})", "display_not_found",
     "Choose a connected display ID from list_rest_displays."},
    {"set_presentation_protection", "{}", "invalid_arguments",
     "Missing the required argument \"enabled\" (true or false)."},
    {"set_rest_scope", R"({"display_ids":["GONE"]})", "display_not_found", "Choose connected display IDs from list_rest_displays."},
    {"set_work_display", R"({"enabled":true,"display_id":"GONE"})", "work_display_unavailable",
     "Choose a connected work display while at least two displays are available."},
    {"start_rest_scene", R"({"scene_id":"$UNKNOWN"})", "scene_unavailable", "Choose a saved scheme from list_rest_scenes."},
    {"list_rest_history", R"({"limit":3})", "invalid_arguments",
     "Unknown argument \"limit\": list_rest_history takes no arguments."},
    {"skip_next_rest_schedule", R"({"occurrence_token":"$UNKNOWN:819237600.0"})", "rest_schedule_skip_unavailable",
     "Read list_rest_schedules again. The selected rest occurrence changed or cannot be skipped now."},
    {"set_keep_awake_mode", R"({"mode":"keepMacAwake","only_on_ac":true})", "invalid_arguments",
     "\"only_on_ac\" needs \"at_launch\" true, given or already set."},
    {"set_clock_style", R"({"style":"flip","clock_font":"rounded"})", "invalid_arguments",
     "\"clock_font\" goes only with \"style\" \"digital\"."},
    {"set_clock_style", R"({"style":"analog"})", "invalid_arguments",
     "Argument \"style\" must be one of \"digital\", \"flip\"."},
    {"set_player_style", R"({"style":"album"})", "player_unavailable",
     "Show the player during an active rest session before changing its style."},
    {"snooze_reminder", "{}", "no_active_reminder", "No eligible Nimbrella reminder is available."},
    {"skip_reminder_today", R"({"reminder_id":"$UNKNOWN"})", "no_active_reminder", "No eligible Nimbrella reminder is available."},
    {"list_display_brightness", R"({"display_id":"GONE"})", "display_not_found", "The display is not connected."},
    {"set_display_brightness", R"({"display_id":"GONE","percent":50})", "display_not_found", "The display is not connected."},
    {"list_brightness_scenes", R"({"extra":1})", "invalid_arguments",
     "Unknown argument \"extra\": list_brightness_scenes takes no arguments."},
    {"change_brightness_scene", R"({"action":"restore","scene":"day"})", "invalid_arguments",
     "Choose save or apply with a day or night scene, or choose restore."},
    {"change_brightness_scene", R"({"action":"apply","scene":"day"})", "no_brightness_scene_targets",
     "No usable display targets are available for this action."},
    {"list_display_contrast", R"({"display_id":"GONE"})", "display_not_found", "The display is not connected."},
    {"set_display_contrast", R"({"display_id":"GONE","percent":10})", "display_not_found", "The display is not connected."},
    {"list_display_resolutions", R"({"display_id":"GONE"})", "unavailable", "No resolution information is available for this display."},
    {"set_automatic_brightness", "{}", "invalid_arguments",
     "Missing the required argument \"enabled\" (true or false)."},
    {"set_rest_mode", R"({"enabled":true,"scope":"some"})", "invalid_arguments",
     "Argument \"scope\" must be one of \"selected\", \"all\"."},
    {"set_operation_mode", R"({"mode":"party"})", "invalid_arguments",
     "Argument \"mode\" must be one of \"daily\", \"meeting\", \"black_screen\"."},
    {"set_overlay", R"({"overlay":"text","enabled":true,"scope":"global"})", "invalid_arguments",
     "\"scope\" goes only with the overlays \"calendar_events\", \"reminder_items\", \"player\", \"battery\", \"app_reminders\"."},
    {"set_style_overlay_visibility", R"({"style_id":"$UNKNOWN","overlay":"battery","visibility":"hide"})", "style_unavailable",
     "Choose a saved style from list_display_styles."},
    {"save_current_workplace", R"({"name":"   "})", "invalid_arguments",
     "Argument \"name\" must be a string of 1 to 48 characters, not only spaces."},
    {"set_workplace_icon", R"({"workplace_id":"$UNKNOWN","icon":"home"})", "workplace_unavailable",
     "Choose a saved display setup and leave protected rest or preview."},
    {"set_mode_rule", R"({"target":"$UNKNOWN","weekdays":[2],"minute_of_day":540})", "invalid_arguments",
     "Check the workplace or mode rule arguments. Argument \"target\" must be \"daily\" or a custom mode ID from "
     "list_rest_scenes, written as listed."},
    {"set_mode_rule", R"({"target":"daily","weekdays":[2],"minute_of_day":540,"workplace_id":"$UNKNOWN"})", "invalid_arguments",
     "Check the workplace or mode rule arguments. Argument \"workplace_id\" must be a display setup ID from list_workplaces."},
    {"set_mode_rule", R"({"target":"daily","weekdays":[2],"minute_of_day":540,"rule_id":"$UNKNOWN"})", "invalid_arguments",
     "Check the workplace or mode rule arguments. Argument \"rule_id\" must be a rule ID from list_mode_rules (leave it "
     "out to add a rule)."},
    {"set_idle_mode", R"({"minutes":7})", "invalid_arguments",
     "Argument \"minutes\" must be one of the integers 1, 5, 10, 15, 30, 60, 120, 360."},
    {"set_idle_mode", "{}", "invalid_arguments",
     "Check the workplace or mode rule arguments. Give at least one of \"enabled\", \"minutes\", \"target_mode_id\", "
     "\"clear_target\"."},
    {"set_idle_mode", R"({"target_mode_id":"$UNKNOWN"})", "invalid_arguments",
     "Check the workplace or mode rule arguments. Argument \"target_mode_id\" must be a custom mode ID from list_rest_scenes."},
    {"set_idle_mode", R"({"target_mode_id":"$UNKNOWN","clear_target":true})", "invalid_arguments",
     "Check the workplace or mode rule arguments. Give either \"target_mode_id\" or \"clear_target\" true, not both."},
    {"move_display_style", R"({"style_id":"$UNKNOWN","direction":"top"})", "style_unavailable",
     "Choose a saved style from list_display_styles."},
    {"set_display_style", "{}", "style_required", "Choose a named default style from list_display_styles."},
    {"set_menu_bar_icon", "{}", "invalid_arguments",
     "Missing the required argument \"enabled\" (true or false)."},
    {"set_appearance", R"({"restore_button_auto_hide":true,"style":"solid"})", "invalid_arguments",
     "Give \"restore_button_auto_hide\" alone, without other arguments."},
    {"set_random_appearance", R"({"enabled":true,"styles":["media"]})", "no_available_styles",
     "Select at least one available appearance before enabling randomization."},
    {"set_rest_schedules_enabled", "{}", "invalid_arguments",
     "Missing the required argument \"enabled\" (true or false)."},
    {"set_display_number", R"({"display_id":"$BUILTIN","number":10})", "invalid_arguments",
     "Argument \"number\" must be an integer from 1 to 9."},
    {"create_rest_schedule", R"({"at":"2020-01-01T00:00:00Z","scope":"all"})", "invalid_schedule", "Check the schedule time and options."},
    {"pause_system_action_schedules", R"({"extra":1})", "invalid_arguments",
     "Unknown argument \"extra\": pause_system_action_schedules takes no arguments."},
    {"set_rest_power_mode", "{}", "invalid_arguments", "Give \"mode\", \"shows_wake_interruptions\" or both."},
    {"set_battery_indicator", R"({"visibility":"never"})", "invalid_arguments",
     "Argument \"visibility\" must be one of \"always\", \"onBattery\"."},
    {"set_text", "{}", "invalid_arguments",
     "Missing the required argument \"text\" (a string of at most 512 characters)."},
    {"set_custom_reminder_body", R"({"reminder_id":"$STANDING","body":"x"})", "custom_reminder_not_found",
     "Choose a custom reminder from list_reminders."},
    {"set_health_reminder_text", R"({"reminder_id":"$REMINDER","title":"x"})", "health_reminder_not_found",
     "Choose a built-in health reminder from list_reminders."},
    {"set_reminder_delivery", R"({"delivery":"screenOverlay","reminder_id":"$UNKNOWN"})", "custom_reminder_not_found",
     "Choose a custom reminder ID from list_reminders."},
    {"set_reminder_backdrop", R"({"effect":"softBlur","dim_percent":40})", "invalid_arguments",
     "\"dim_percent\" and \"blur_percent\" go only with \"effect\" \"custom\"."},
    // Refused by the tools themselves, past the schema: still naming the argument.
    {"set_reminder_delivery", R"({"delivery":"floatingWindow","category":"health","reminder_id":"$REMINDER"})",
     "invalid_arguments", "Give either \"category\" or \"reminder_id\", not both."},
    {"set_rest_reminder_displays", R"({"mode":"specificDisplay"})", "invalid_arguments",
     "Argument \"display_id\" must be a display ID from list_rest_displays with \"mode\" \"specificDisplay\"."},
    {"set_player_displays", R"({"mode":"automatic","display_id":"$BUILTIN"})", "invalid_arguments",
     "\"display_id\" goes only with \"mode\" \"specificDisplay\"."},
    {"set_health_reminder_text", R"({"reminder_id":"$STANDING"})", "invalid_arguments",
     "Give \"title\", \"subtitle\" or both, each a string."},
    {"skip_next_rest_schedule", R"({"occurrence_token":""})", "invalid_arguments",
     "Argument \"occurrence_token\" must be the next_skip_token from list_rest_schedules."},
    {"set_rest_reminder_position", R"({"position":"bottomCenter"})", "invalid_arguments",
     "Argument \"position\" must be one of \"topLeft\", \"topRight\", \"bottomLeft\", \"bottomRight\"."},
    {"set_rest_reminder_displays", R"({"mode":"specificDisplay","display_id":"GONE"})", "unknown_display",
     "Choose a connected display ID from list_rest_displays."},
    {"set_player_displays", R"({"mode":"specificDisplay","display_id":"GONE"})", "unknown_display",
     "Choose a connected display ID from list_rest_displays."},
    {"set_overlay_card_position", R"({"card":"agenda","position":"topLeft","x":0.5,"y":0.5})", "invalid_arguments",
     "\"x\" and \"y\" go only with \"position\" \"custom\"."},
    {"set_overlay_card_position", R"({"card":"agenda","position":"custom","x":0.5})", "invalid_arguments",
     "\"x\" and \"y\" must both be numbers from 0 to 1."},
    {"dismiss_rest_reminder", "{}", "no_active_reminder", "No pending rest reminder matches that ID."},
    {"create_reminder", R"({"title":"Past","at":"2020-01-01T00:00:00Z"})", "date_in_past",
     "Choose a future time with update_reminder and its at argument."},
    {"update_reminder", R"({"reminder_id":"$UNKNOWN","title":"x"})", "reminder_not_found", "Choose a reminder from list_reminders."},
    {"update_reminder", R"({"reminder_id":"$STANDING","title":"x"})", "not_custom_reminder",
     "Use the app to edit a built-in reminder’s schedule, or set_health_reminder_text to edit its text."},
    {"set_reminder_enabled", R"({"reminder_id":"$UNKNOWN","enabled":true})", "reminder_not_found", "Choose a reminder from list_reminders."},
    {"postpone_reminder", R"({"reminder_id":"$REMINDER","at":"2020-01-01T00:00:00Z"})", "date_in_past",
     "Choose a future time with update_reminder and its at argument."},
    {"mute_reminders_today", R"({"extra":1})", "invalid_arguments",
     "Unknown argument \"extra\": mute_reminders_today takes no arguments."},
    {"resume_reminders", R"({"extra":1})", "invalid_arguments",
     "Unknown argument \"extra\": resume_reminders takes no arguments."},
    {"set_reminders_enabled", "{}", "invalid_arguments",
     "Missing the required argument \"enabled\" (true or false)."},
    {"set_work_display", R"({"enabled":false,"display_id":"$BUILTIN"})", "invalid_arguments",
     "\"display_id\" goes only with \"enabled\" true."},
    {"set_appearance", "{}", "invalid_arguments",
     "Give \"style\" (one of \"tidalGlow\", \"frosted\", \"ribbed\", \"solid\", \"media\"), or \"restore_button_auto_hide\" or "
     "\"rest_cursor_auto_hide\" alone."},
    {"set_appearance", R"({"style":"solid","media_sizing":"fit"})", "invalid_arguments", "\"media_sizing\" goes only with \"style\" \"media\"."},
    {"set_appearance", R"({"style":"solid","media_loop":true})", "invalid_arguments", "\"media_loop\" goes only with \"style\" \"media\"."},
    {"set_appearance", R"({"style":"solid","media_autoplay":false})", "invalid_arguments",
     "\"media_autoplay\" goes only with \"style\" \"media\"."},
    {"set_appearance", R"({"style":"frosted","ribbed_condensation_motion":true})", "invalid_arguments",
     "\"ribbed_condensation_motion\" goes only with \"style\" \"ribbed\"."},
    {"set_appearance", R"({"style":"frosted","ribbed_condensation_amount":50})", "invalid_arguments",
     "\"ribbed_condensation_amount\" goes only with \"style\" \"ribbed\"."},
    {"set_random_appearance", R"({"enabled":true,"all_available":true,"styles":["solid"]})", "invalid_arguments",
     "\"styles\" goes only with \"all_available\" false or left out."},
    {"set_battery_indicator", "{}", "invalid_arguments",
     "Give at least one of \"enabled\", \"shows_percentage\", \"shows_power_status\", \"visibility\"."},
};

// The value at a dotted path; array elements by index.
QJsonValue valueAt(QJsonValue value, const QString &path)
{
    // Replaces the value by one of its members for each part: "result.displays.1.id" goes through
    // result, displays and element 1 to id. A missing member gives undefined, which reads as an
    // empty object in the next round, so a path that breaks off early ends as undefined and needs
    // no check on the way.
    for (const QString &part : path.split(QLatin1Char('.'))) {
        bool index = false;
        const int i = part.toInt(&index);
        // A number counts as an index only where the value is an array. In an object the same text
        // is a key, so an ID made of digits would still be found under "result.outcomes". An index
        // past the end gives undefined.
        value = index && value.isArray() ? value.toArray().at(i) : value.toObject().value(part);
    }
    return value;
}

// A JSON text that may be a bare scalar.
QJsonValue parsed(const QString &text)
{
    // The brackets make a document of any value, as an array may hold what cannot stand alone at
    // the top: "true" is read as "[true]" and taken out again. Text that does not parse leaves an
    // empty array, hence undefined.
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

// Adds the tables' small language of marks and facts to the process that AutomationProcess starts.
// It starts nothing by itself: a test calls start() first and then works through call(), result()
// or settledCall(). GoogleTest builds a new fixture for each test, so names kept in one are
// unknown in the next.
class CatalogueProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    // A name that has not been kept stays in the text as written, so a mistyped mark shows up with
    // its $ in the failure's label.
    QString substituted(QString text) const
    {
        // Longer names first, so that $CARD_A is not read as $CARD.
        QStringList names = kept.keys();
        // Names of equal length may come in any order, as neither can be the beginning of the
        // other.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        // The names are replaced one after another in the same text, so a value put in early is
        // searched again for the shorter names. Kept values must therefore hold no $ marks of
        // their own.
        for (const QString &name : names)
            text.replace(QLatin1Char('$') + name, kept.value(name));
        return text;
    }
    // A call that waits out a restore still animating from the last one.
    QJsonObject settledCall(const QString &tool, const QJsonObject &arguments)
    {
        QJsonObject reply = call(tool, arguments);
        // Makes up to 50 further calls 100 ms apart, about 5 seconds besides the time of the calls
        // themselves. Any other error goes back at once for the caller to judge; if the transition
        // outlasts the tries, the caller gets the last "transition_pending" reply and its own
        // check reports it.
        for (int attempt = 0; attempt < 50 && valueAt(reply, "error.code") == QJsonValue("transition_pending"); ++attempt) {
            QThread::msleep(100);
            reply = call(tool, arguments);
        }
        return reply;
    }
    // Checks "path=json" (or a bare path) against `reply`; empty when it holds.
    QString mismatch(const QJsonObject &reply, const QString &fact) const
    {
        // The first "=" parts path and value, so the expected JSON may hold more of them. In a
        // bare path there is none: the index is -1, and left(-1) returns the whole text.
        const qsizetype equals = fact.indexOf(QLatin1Char('='));
        // Marks are filled in after the split, so a value with "=" in it cannot move the border.
        // The path may hold a mark too, as in "result.outcomes.$MONITOR"; the ID put in there must
        // have no dot, because valueAt would split it.
        const QString path = substituted(fact.left(equals));
        const QJsonValue actual = valueAt(reply, path);
        // A bare path asks for presence alone: false, 0 and an empty text pass, null and a missing
        // key do not. It serves for values that differ from run to run, such as
        // "result.muted_until".
        if (equals < 0)
            return actual.isNull() || actual.isUndefined() ? path + QStringLiteral(" is missing") : QString();
        // The right side keeps its JSON type: "result.percent=40" expects a number and would not
        // match the text "40", while the quotes in result.visibility="show" make it a string.
        const QJsonValue expected = parsed(substituted(fact.mid(equals + 1)));
        // Arrays are compared whole: "result.workplaces=[]" holds for an empty array, but not when
        // the key is missing.
        if (actual == expected)
            return {};
        // Both values are printed inside an array, since a document cannot be built from a bare
        // scalar: a text appears as ["show"], a number as [40]. The path is shown with its marks
        // already replaced.
        return QStringLiteral("%1 is %2, not %3")
            .arg(path, QString::fromUtf8(QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact)));
    }

    // From a name without its $ to the text that takes its place. Filled from the rows' "keep"
    // column and by the tests themselves; keeping a name again replaces its value, which $SOON1
    // and $SOON2 rely on.
    QHash<QString, QString> kept;
};

} // namespace

// Runs kRows against one program, so the state builds up from row to row, then compares the names
// used in both tables with the catalogue that the executable prints. The checks on a row do not
// end the test, but a row that fails to deliver a kept value usually takes the rows that use it
// down with it. Look at the first failure first.
TEST_F(CatalogueProcess, EveryToolPerformsItsOperation)
{
    // A mode to start, and a player on the session bus for the player card.
    prepareSettings = [](UserDefaults &settings) {
        // Has to be set before start(), so that the program finds the mode in its settings. Its ID
        // becomes $SCENE, which set_idle_mode and start_rest_scene need; without it
        // list_rest_scenes would not show "Quiet" as its first entry.
        NimboRestScene::save({NimboRestScene::make(QStringLiteral("Quiet"), {}, {}, NimboRestScene::Icon::generic)}, settings);
    };
    // The process ID gives each test process a name of its own, so two that run at once do not
    // claim the same one on the session bus. The player lives until the end of the test, as the
    // rows about its card come late.
    FakeMprisPlayer player(QStringLiteral("nimbrellatest.catalogue%1").arg(QCoreApplication::applicationPid()));
    // Without the player the rows about its card and style could not hold, so the test ends here
    // rather than with failures that point elsewhere.
    ASSERT_TRUE(player.isRegistered());
    FakeMprisPlayer::State playing;
    playing.metadata = FakeMprisPlayer::track(QStringLiteral("Tune"), QStringLiteral("Band"), QStringLiteral("/track/1"), 200'000'000);
    player.setState(playing);
    // The rows rest on these two displays: $BUILTIN is the first listed and must report 1440 ×
    // 900, get_status must count 2 connected, and set_rest_scope has one display to leave out.
    // Changing the sizes or their order means changing the rows.
    start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
          {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});

    const auto inUtc = [](int seconds) {
        // T and Z are quoted to stand as letters. The format cuts fractions of a second, so the
        // time comes up to one second early: asked at 12:00:00.9 for 2 seconds ahead, it gives
        // 12:00:02, which is 1.1 seconds away.
        return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    };
    // Worked out once, unlike $SOON1 and $SOON2: two hours ahead is still in the future when
    // postpone_reminder gets its turn.
    kept.insert(QStringLiteral("LATER"), inUtc(7200));
    QSet<QString> covered;
    for (const Row &row : kRows) {
        const QString tool = QString::fromLatin1(row.tool);
        // Noted before the call, whatever comes of it: a row that fails is reported by its own
        // checks and not a second time as a tool without a row.
        covered.insert(tool);
        // Worked out again for each row that names one, since times fixed at the start would be
        // past by then. Card A falls due about 2 seconds after its own row begins and Card B about
        // 3 seconds after its later one, so B comes after A. The rows that follow count on that
        // order: B is expected as the second pending reminder, and is the one left once A is
        // skipped.
        if (QString::fromLatin1(row.arguments).contains(QLatin1String("$SOON"))) {
            kept.insert(QStringLiteral("SOON1"), inUtc(2));
            kept.insert(QStringLiteral("SOON2"), inUtc(3));
        }
        const QString arguments = substituted(QString::fromUtf8(row.arguments));
        // Carries the arguments with the marks replaced, so a failure shows what was really sent.
        const std::string label = row.tool + std::string(" ") + arguments.toStdString();
        QJsonObject reply = settledCall(tool, QJsonDocument::fromJson(arguments.toUtf8()).object());
        QElapsedTimer waited;
        waited.start();
        // Calls again every 200 ms until the fact holds or 20 seconds have passed since the first
        // reply; the reply of the last call is the one judged below. A row may wait only if its
        // call can be repeated without changing the outcome: those marked so read a list or ask
        // for the same state again. create_reminder, for one, would make a new reminder each time.
        while (row.waits && !mismatch(reply, QString::fromUtf8(row.fact)).isEmpty() && waited.elapsed() < 20000) {
            QThread::msleep(200);
            reply = settledCall(tool, QJsonDocument::fromJson(arguments.toUtf8()).object());
        }
        const QString text = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        // This code and the sentence below are the signs of a tool that is listed but not carried
        // out. They are checked apart from the fact, so the failure names that cause. The sentence
        // is looked for in the whole reply, wherever it may stand.
        EXPECT_NE(valueAt(reply, "error.code"), QJsonValue("unknown_tool")) << label;
        EXPECT_FALSE(text.contains(QLatin1String("This action is not available."))) << label;
        const QString wrong = mismatch(reply, QString::fromUtf8(row.fact));
        EXPECT_TRUE(wrong.isEmpty()) << label << ": " << wrong.toStdString() << "\n" << text.toStdString();
        // One row may keep several values, parted by commas:
        // "STYLE=result.default_style_id,OTHER_STYLE=result.styles.1.id" keeps two. The empty
        // default yields no parts, so the loop does nothing.
        for (const QString &keep : QString::fromLatin1(row.keep).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = keep.split(QLatin1Char('='));
            // Only strings can be kept: toString() gives an empty text for a missing value or a
            // number. A later row would then send an empty ID and fail there, away from the cause.
            kept.insert(parts.at(0), valueAt(reply, parts.at(1)).toString());
        }
        // Comes after the values are kept, so the status fact can use a name from its own row. Its
        // path starts inside the result, as result() hands back that part alone: "text=true" here,
        // but "result.enabled=true" in the fact column.
        if (*row.status) {
            const QString status = mismatch(result(QStringLiteral("get_status")), QString::fromUtf8(row.status));
            EXPECT_TRUE(status.isEmpty()) << label << ", then get_status: " << status.toStdString();
        }
    }

    // The tables name every tool of the catalogue.
    QProcess help;
    help.setProcessEnvironment(environment);
    // The list of tools comes from the executable itself and not from a copy in the test, so a
    // tool added to the program without a row in either table fails the comparison below.
    help.start(QStringLiteral(NIMBRELLA_EXECUTABLE), {QStringLiteral("--automation"), QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    QSet<QString> catalogue;
    for (const QJsonValue &tool : QJsonDocument::fromJson(help.readAllStandardOutput()).object().value("tools").toArray())
        catalogue.insert(tool.toObject().value("name").toString());
    // test_connection needs the code the settings window shows: only its refusal is reachable here.
    for (const Refusal &refusal : kRefusals)
        covered.insert(QString::fromLatin1(refusal.tool));
    // The fixed number also catches help output that could not be read: the catalogue would then
    // be empty, and an empty set less the covered names passes the next check. It has to follow
    // each tool added or removed.
    EXPECT_EQ(catalogue.size(), 76);
    // Works one way: it finds tools without a row. A row whose tool is gone from the program is
    // not noticed here, but fails at its own call.
    EXPECT_EQ(catalogue - covered, QSet<QString>());
}

// An assistant's session through "nimbrella --mcp": the tools are listed
// under their published names, and a setter and the status snapshot answer
// as through the command line.
TEST_F(CatalogueProcess, ToolsAnswerThroughTheMCPBridge)
{
    // The application has to run before the bridge does, since the bridge passes the calls on to
    // it; the two displays are what the snapshot is compared with further down.
    start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
          {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    bridge.start(QStringLiteral(NIMBRELLA_EXECUTABLE), {QStringLiteral("--mcp")});
    ASSERT_TRUE(bridge.waitForStarted(10000));
    // The whole session is written at once, without waiting for answers. The notification has no
    // id and so gets no answer; the requests carry 1 to 4, by which their answers are found later.
    // set_text stands before get_status because the snapshot must already show the text as on. The
    // last call leaves "arguments" out, which has to work for a tool that takes none.
    bridge.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
                 R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                 R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"
                 R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nimbrella_set_text","arguments":{"text":"Breathe","enabled":true}}})" "\n"
                 R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"nimbrella_get_status"}})" "\n");
    // The end of input tells the bridge that the session is over; it is expected to answer what it
    // has read and then exit with 0.
    bridge.closeWriteChannel();
    ASSERT_TRUE(bridge.waitForFinished(30000));
    EXPECT_EQ(bridge.exitCode(), 0);
    QHash<int, QJsonObject> answers;
    // One answer per line. The newline after the last answer leaves an empty piece at the end of
    // the split, which is passed over.
    for (const QByteArray &line : bridge.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) {
            const QJsonObject answer = QJsonDocument::fromJson(line).object();
            // An answer that holds an error instead of a result is stored as an empty object, so
            // the checks on its values fail rather than pass unnoticed.
            answers.insert(answer.value("id").toInt(), answer.value("result").toObject());
        }

    const QJsonArray tools = answers.value(2).value("tools").toArray();
    // The same number as in the catalogue from the command line's help, so both tests have to
    // follow when a tool is added or removed.
    EXPECT_EQ(tools.size(), 76);
    for (const QJsonValue &tool : tools)
        EXPECT_TRUE(tool.toObject().value("name").toString().startsWith("nimbrella_")) << tool.toObject().value("name").toString().toStdString();

    const QJsonObject set = answers.value(3);
    // The key must be there and be false: a missing one gives undefined, which does not equal
    // false. An answer that never came fails here in the same way.
    EXPECT_EQ(set.value("isError"), QJsonValue(false));
    // "Breathe" has 7 characters, as "Look away" has 9 in the row for the same tool.
    EXPECT_EQ(valueAt(set, "structuredContent.result.characters"), QJsonValue(7));

    const QJsonObject status = answers.value(4);
    EXPECT_EQ(status.value("isError"), QJsonValue(false));
    const QJsonObject snapshot = valueAt(status, "structuredContent.result").toObject();
    // Counts the keys at the snapshot's top level, so a value added to get_status or dropped from
    // it shows up here, even one that no row reads.
    EXPECT_EQ(snapshot.keys().size(), 108);
    EXPECT_EQ(snapshot.value("connected_displays"), QJsonValue(2));
    // Shows that request 3 took effect in the application and was not merely answered: the value
    // is read back by request 4.
    EXPECT_EQ(snapshot.value("text"), QJsonValue(true));
    EXPECT_EQ(snapshot.value("effective_overlays").toArray().size(), 2);
    // The text part carries the same reply for clients without structured content.
    EXPECT_EQ(QJsonDocument::fromJson(valueAt(status, "content.0.text").toString().toUtf8()).object(),
              status.value("structuredContent").toObject());
}

// Sends the calls of kRefusals to a program started for this test, so nothing the first test set
// up can turn a refusal into a success. The IDs the rows need are gathered first, since they are
// known only once the program runs.
TEST_F(CatalogueProcess, MainRefusalsAnswerWithTheirCodesAndMessages)
{
    start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
          {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    // The paths here begin one step lower than in kRows, "displays.0.id" and not
    // "result.displays.0.id", because result() has already taken the outer object off.
    kept.insert(QStringLiteral("BUILTIN"), valueAt(result(QStringLiteral("list_rest_displays")), "displays.0.id").toString());
    kept.insert(QStringLiteral("UNKNOWN"), QString::fromLatin1(kUnknownID));
    kept.insert(QStringLiteral("STANDING"), valueAt(result(QStringLiteral("list_reminders")), "reminders.0.id").toString());
    // Some rows need a real custom reminder to get as far as the refusal they are about:
    // postpone_reminder must fail for its past date, not for an unknown reminder, and
    // set_health_reminder_text because the reminder is not a built-in one. $STANDING serves the
    // opposite cases.
    kept.insert(QStringLiteral("REMINDER"),
                valueAt(result(QStringLiteral("create_reminder"), {{"title", "Custom"}, {"interval_minutes", 30}}), "reminder.id").toString());
    for (const Refusal &refusal : kRefusals) {
        const QString arguments = substituted(QString::fromUtf8(refusal.arguments));
        // Called once, without settledCall: as the calls are meant to be refused, no cover goes up
        // whose removal would have to be waited out.
        const QJsonObject reply = call(QString::fromLatin1(refusal.tool), QJsonDocument::fromJson(arguments.toUtf8()).object());
        const QJsonObject expected{{"code", QString::fromLatin1(refusal.code)}, {"message", QString::fromUtf8(refusal.message)}};
        // Compares the whole error object, so an extra key fails just as a different code or
        // sentence does. A call that succeeds has no "error" and shows up as an empty object; the
        // full reply is printed beside it.
        EXPECT_EQ(reply.value("error").toObject(), expected)
            << refusal.tool << " " << arguments.toStdString() << ": " << QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
    }
}
