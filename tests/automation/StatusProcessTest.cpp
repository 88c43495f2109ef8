// "get_status" through the real executable on the fake platform with two
// displays: the key set, the nulls of an idle program, and what setters and a
// protected rest change in it.
#include "support/AutomationProcess.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Compared as a set, so the order here is free. A new status key needs an entry here and a new
// count in both tests that expect 108.
const QStringList statusKeys{
    "resting", "previewing", "covered_displays", "rest_target_displays", "rest_waiting_displays",
    "automatic_brightness_enabled", "automatic_brightness_source_readable", "selected_displays", "connected_displays",
    "keep_work_display_enabled", "work_display_id", "verification_pending", "restore_verification_method",
    "meeting_mode", "mode", "active_rest_scene_id", "black_screen_mode", "rest_cursor_auto_hide",
    "restore_button_auto_hide", "black_screen_power_holding", "appearance", "current_appearance", "media_sizing", "text",
    "media_loop", "media_autoplay", "ribbed_condensation", "ribbed_condensation_motion", "ribbed_condensation_amount",
    "random_appearance", "rest_schedules_enabled", "rest_schedules_paused_for_meeting",
    "system_schedules_paused_for_meeting", "reminders_paused_for_meeting", "reminders_paused_for_black_screen",
    "rest_schedules_paused_for_black_screen", "non_wifi_system_schedules_paused_for_black_screen",
    "mode_switch_rules_paused_for_meeting", "mode_switch_rules_paused_for_black_screen", "active_custom_mode",
    "effective_mode_reminders_paused", "effective_mode_timed_rest_paused", "effective_mode_system_plans",
    "presentation_protection_enabled", "presentation_protection_active", "screen_mirroring_active",
    "custom_mode_keeps_mac_awake", "next_rest_start", "next_rest_summary", "last_rest_skip_reason", "last_rest_skip_at",
    "short_rest_ends_at", "short_rest_remaining_seconds", "short_rest_default_sound", "ambient_sound",
    "ambient_volume_percent", "ambient_sound_selection", "ambient_duration_minutes", "ambient_ends_at",
    "short_rest_complete", "standing_continuous_use", "rest_power_mode", "rest_power_effective_mode",
    "rest_power_warnings_enabled", "rest_power_warning_visible", "battery_indicator_enabled",
    "battery_indicator_visible", "effective_overlays", "keep_awake_mode", "keep_awake_at_launch",
    "keep_awake_only_on_ac", "keep_awake_holding", "keep_awake_enabled_scope_count", "keep_awake_menu_scope",
    "keep_awake_effective_mode", "keyboard_protection_enabled", "keyboard_accessibility_granted",
    "menu_bar_icon_enabled", "update_channel", "update_configured", "automatic_update_downloads", "clock",
    "clock_style", "clock_shows_date", "clock_font", "clock_weight", "date_weight", "agenda", "calendar_events",
    "reminder_items", "player", "app_reminder_cards", "reminders_enabled", "reminders_muted_today",
    "reminder_delivery", "reminder_deliveries", "reminder_backdrop", "reminder_backdrop_effective",
    "reminder_backdrop_dim_percent", "reminder_backdrop_blur_percent", "rest_reminder_position",
    "rest_reminder_display_mode", "rest_reminder_display_id", "player_display_mode", "player_display_id",
    "player_position", "player_style", "agenda_position"};

// Test bodies are classes derived from this fixture, so they can use the protected
// AutomationProcess members directly, such as result, refusal and prepareSettings.
class StatusProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    // Called by each test and not from SetUp, so that a test can fill prepareSettings before the
    // program starts.
    void launch()
    {
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    }
    // A setter that waits out a restore still animating from the last one.
    QJsonObject settled(const QString &tool, const QJsonObject &arguments)
    {
        // Starting with the retry code makes the loop body run at least once.
        QString code = QStringLiteral("transition_pending");
        // Up to 50 attempts with 49 pauses of 100 ms give a restore about 4.9 seconds, plus the
        // time of the calls. Any other code, or the empty one that means accepted, ends the loop
        // at once.
        for (int attempt = 0; attempt < 50 && code == QLatin1String("transition_pending"); ++attempt) {
            if (attempt)
                QThread::msleep(100);
            // This is the setter call itself, not a query made ahead of it: once the code comes
            // back empty the change has been made, and it must not be sent again.
            code = refusal(tool, arguments);
        }
        EXPECT_TRUE(code.isEmpty()) << tool.toStdString() << ": " << code.toStdString();
        // Returns a status read after the change, not the reply of the setter.
        return result("get_status");
    }
    // Keeps the order of the reply, which the overlay check relies on when it matches entries by
    // index.
    QStringList displayIDs()
    {
        QStringList ids;
        for (const QJsonValue &row : result("list_rest_displays").value("displays").toArray())
            ids.append(row.toObject().value("id").toString());
        return ids;
    }
};

} // namespace

TEST_F(StatusProcess, AnswersEveryKeyWithNullsForWhatIsMissing)
{
    launch();
    const QJsonObject status = result("get_status");
    // A name entered twice in the list would vanish in the set comparison below; the count catches
    // it.
    EXPECT_EQ(statusKeys.size(), 108);
    const QStringList keys = status.keys();
    // Equality works both ways: a key missing from the reply fails, and so does one that is not
    // listed.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(statusKeys.begin(), statusKeys.end()));

    // An absent key reads as undefined, for which isNull is false, so these keys must be present
    // and hold null.
    for (const char *key : {"short_rest_ends_at", "short_rest_remaining_seconds", "active_rest_scene_id",
                            "active_custom_mode", "ambient_sound", "ambient_ends_at", "last_rest_skip_reason",
                            "last_rest_skip_at", "work_display_id"})
        EXPECT_TRUE(status.value(key).isNull()) << key;
    // Comparing with QJsonValue(false) also checks the type; toBool would turn null or a missing
    // key into false and pass.
    EXPECT_EQ(status.value("resting"), QJsonValue(false));
    EXPECT_EQ(status.value("short_rest_complete"), QJsonValue(false));
    // The fallback of -1 keeps a missing or non-numeric value from passing as zero.
    EXPECT_EQ(status.value("covered_displays").toInt(-1), 0);
    EXPECT_EQ(status.value("rest_target_displays").toInt(-1), 0);
    EXPECT_EQ(status.value("connected_displays").toInt(), 2);
    EXPECT_EQ(status.value("mode").toString(), "daily");
    EXPECT_EQ(status.value("restore_verification_method").toString(), "off");
    EXPECT_EQ(status.value("effective_mode_system_plans").toString(), "normal");
    const QJsonObject deliveries = status.value("reminder_deliveries").toObject();
    // QJsonObject returns its keys sorted, so this list is exact and does not depend on the order
    // in which the program adds them.
    EXPECT_EQ(deliveries.keys(), (QStringList{"custom", "health"}));
    // The single value repeats the "health" entry of the per-kind object, so the two have to
    // change together.
    EXPECT_EQ(status.value("reminder_delivery"), deliveries.value("health"));

    // One entry per connected display, in display order, nothing shown yet.
    const QJsonArray overlays = status.value("effective_overlays").toArray();
    const QStringList ids = displayIDs();
    // Fatal on purpose: at(i) in the loop is only valid for entries that exist.
    ASSERT_EQ(overlays.size(), 2);
    for (int i = 0; i < overlays.size(); ++i) {
        const QJsonObject entry = overlays.at(i).toObject();
        // value(i) gives an empty string past the end, so a short id list shows up as a mismatch
        // and not as an invalid access.
        EXPECT_EQ(entry.value("display_id").toString(), ids.value(i));
        for (const char *key : {"calendar_events", "reminder_items", "player", "app_reminders", "battery"})
            EXPECT_EQ(entry.value(key), QJsonValue(false)) << key;
    }
}

// The steps build on one another in a single program run: rest, end of rest, black screen, daily,
// meeting, then the clock style. Reordering them changes the state that the later checks start
// from.
TEST_F(StatusProcess, ShowsWhatTheSettersChanged)
{
    launch();
    result("start_short_rest", {{"minutes", 5}, {"sound", "mute"}});
    const QJsonObject resting = result("get_status");
    EXPECT_EQ(resting.value("resting"), QJsonValue(true));
    EXPECT_EQ(resting.value("covered_displays").toInt(), 2);
    EXPECT_EQ(resting.value("rest_target_displays").toInt(), 2);
    const int remaining = resting.value("short_rest_remaining_seconds").toInt(-1);
    // Five minutes are 300 seconds at most; the lower bound leaves a slow machine about 49 seconds
    // between the two calls.
    EXPECT_GT(remaining, 250);
    EXPECT_LE(remaining, 300);
    // The end is given in UTC with whole seconds; a fraction or a numeric offset instead of Z does
    // not match.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(resting.value("short_rest_ends_at").toString())
                    .hasMatch())
        << resting.value("short_rest_ends_at").toString().toStdString();
    // Ending the rest can leave a restore under way, during which a mode change is refused with
    // transition_pending. That is why the mode changes from here on go through settled.
    result("set_rest_mode", {{"enabled", false}});

    const QJsonObject black = settled("set_operation_mode", {{"mode", "black_screen"}});
    EXPECT_EQ(black.value("mode").toString(), "black_screen");
    EXPECT_EQ(black.value("current_appearance").toString(), "solid");
    for (const char *key : {"black_screen_mode", "reminders_paused_for_black_screen",
                            "rest_schedules_paused_for_black_screen", "mode_switch_rules_paused_for_black_screen"})
        EXPECT_EQ(black.value(key), QJsonValue(true)) << key;
    // Black screen pauses reminders, rest schedules and mode switch rules, but this flag stays
    // false; it must not simply follow black_screen_mode.
    EXPECT_EQ(black.value("non_wifi_system_schedules_paused_for_black_screen"), QJsonValue(false));
    EXPECT_EQ(black.value("meeting_mode"), QJsonValue(false));

    // Returns to daily first, so the meeting flags are checked from the ordinary mode and not on
    // top of black screen.
    settled("set_operation_mode", {{"mode", "daily"}});
    const QJsonObject meeting = settled("set_operation_mode", {{"mode", "meeting"}});
    for (const char *key : {"meeting_mode", "rest_schedules_paused_for_meeting", "system_schedules_paused_for_meeting",
                            "reminders_paused_for_meeting", "mode_switch_rules_paused_for_meeting"})
        EXPECT_EQ(meeting.value(key), QJsonValue(true)) << key;
    // The same key reads "normal" in an idle program, so this shows the effect of the mode and not
    // a fixed value.
    EXPECT_EQ(meeting.value("effective_mode_system_plans").toString(), "paused");

    result("set_clock_style", {{"style", "flip"}});
    const QJsonObject flip = result("get_status");
    EXPECT_EQ(flip.value("clock_style").toString(), "flip");
    // With the flip style the font is reported as null, while the key itself stays in the reply.
    EXPECT_TRUE(flip.value("clock_font").isNull());
}

TEST_F(StatusProcess, StaysReadableDuringAProtectedRestWithoutTheOverlays)
{
    // Has to be set before launch, because the stored settings are prepared for the program's
    // start.
    prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("verifyRestore"), true); };
    launch();
    result("set_rest_mode", {{"enabled", true}, {"scope", "all"}});
    // During a protected rest this tool is refused, while get_status right after it still answers.
    EXPECT_EQ(refusal("list_rest_displays"), "protected_rest");
    const QJsonObject status = result("get_status");
    EXPECT_EQ(status.value("resting"), QJsonValue(true));
    EXPECT_EQ(status.value("restore_verification_method").toString(), "macos");
    // Null, not an empty array: an idle program with the same two displays lists two entries here.
    EXPECT_TRUE(status.value("effective_overlays").isNull());
    // Withheld values become null and their keys stay, so a caller sees the same 108 keys in both
    // states.
    EXPECT_EQ(status.keys().size(), 108);
}

// The agenda switch reaches the cards and the status, and a later change of
// one card keeps it as it was set.
TEST_F(StatusProcess, TheAgendaSwitchTakesEffectAndStays)
{
    launch();
    EXPECT_EQ(result("get_status").value("agenda"), QJsonValue(true));
    result("set_overlay", {{"overlay", "agenda"}, {"enabled", false}});
    EXPECT_EQ(result("get_status").value("agenda"), QJsonValue(false));
    // Changes a different card, and with a scope given. If this wrote back a stale or default set
    // of cards, the agenda would come on again, which the next check would show.
    result("set_overlay", {{"overlay", "reminder_items"}, {"enabled", false}, {"scope", "global"}});
    const QJsonObject later = result("get_status");
    EXPECT_EQ(later.value("agenda"), QJsonValue(false));
    EXPECT_EQ(later.value("reminder_items"), QJsonValue(false));
    // The switch must also work in the other direction after the unrelated change.
    result("set_overlay", {{"overlay", "agenda"}, {"enabled", true}});
    EXPECT_EQ(result("get_status").value("agenda"), QJsonValue(true));
}

// Sixteen bridges at once, four times the callers the program serves at
// once: every one is answered.
TEST_F(StatusProcess, SixteenBridgesAtOnceAreAllAnswered)
{
    launch();
    int failed = 0;
    // The second round shows that the first one left nothing occupied in the program.
    for (int round = 0; round < 2; ++round) {
        // QProcess can be neither copied nor moved, so the vector holds pointers. They are
        // destroyed at the end of each round, which kills any bridge still running.
        std::vector<std::unique_ptr<QProcess>> bridges;
        for (int i = 0; i < 16; ++i) {
            bridges.push_back(std::make_unique<QProcess>());
            bridges.back()->setProcessEnvironment(environment);
            // start does not wait for the process, so all sixteen can overlap; waiting inside this
            // loop would run them one after another.
            bridges.back()->start(executable(), {QStringLiteral("--automation"), QStringLiteral(R"({"tool":"get_status"})")});
        }
        for (const auto &bridge : bridges) {
            // The result of the wait is not checked here because a bridge without output is caught
            // below: empty text parses to an empty object, whose "ok" is undefined and so counts
            // as failed.
            bridge->waitForFinished(20000);
            const QJsonObject reply = QJsonDocument::fromJson(bridge->readAllStandardOutput().trimmed()).object();
            if (reply.value("ok") != QJsonValue(true)) {
                ++failed;
                ADD_FAILURE() << QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
            }
        }
    }
    EXPECT_EQ(failed, 0);
}
