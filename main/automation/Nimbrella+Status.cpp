// The "get_status" tool: one snapshot of the application's state, read from
// the members that own each value.
#include "main/Nimbrella.h"

#include "main/cards/NimboAgendaStore.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/displays/NimboAutomaticBrightness.h"
#include "main/displays/NimboAutomaticBrightnessMenu.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/rest/NimboRestWakeWarning.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboEnum.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/styles/OverlayEnumerations.h"
#include "main/styles/StyleEnumerations.h"
#include "main/updates/NimboUpdates.h"
#include "platform/Clock.h"
#include "platform/KeyboardGuard.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>

#include <cmath>

namespace {

// A JSON null marks a value that does not apply right now. The key is still inserted, so clients
// find the same set of keys in each snapshot.
const QJsonValue null(QJsonValue::Null);

// Missing and invalid dates both become null. Others are converted to UTC and written without
// fractions of a second: 14:30 at two hours ahead of UTC ends in "T12:30:00Z".
QJsonValue isoDate(const std::optional<QDateTime> &date)
{
    return date && date->isValid() ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : null;
}

QJsonValue isoReference(const std::optional<double> &seconds)
{
    // Rounds down to a whole second before converting, so 12.9 gives second 12, and a time before
    // the reference, such as -0.5, gives -1 and not 0.
    return seconds ? isoDate(Clock::fromReferenceSeconds(std::floor(*seconds))) : null;
}

QJsonValue orNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : null; }

// Identifiers of scenes leave in this one form, upper case and without braces, so that clients can
// compare them as plain text.
QString upperUuid(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The mode of the assertion a power controller holds; "system" without one.
QString heldPowerMode(const NimboRestPowerController &controller)
{
    // Reports what is held at this moment, not what is configured. A chosen mode therefore reads
    // as "system" here until its assertion is taken, and the status lists both values side by
    // side.
    const NimboRestPowerStatus &status = controller.status();
    return NimboRestPowerModes::rawValue(status.isHolding() ? status.mode : NimboRestPowerMode::system);
}

// Shown as far as its own window goes: attached, and neither it nor a parent hidden.
bool isShownInWindow(const QWidget *view)
{
    // isVisibleTo ignores whether the window itself is on screen. A caller that needs this must
    // test the window too, as showsBatteryCard does.
    return view && view->parentWidget() && view->isVisibleTo(view->window());
}

QString weightName(const std::optional<NimboTextWeight> &weight)
{
    // An unset weight is a choice of its own and is reported as "automatic", not as null.
    return weight ? NimboEnum::rawValue(*weight) : QStringLiteral("automatic");
}

bool hasVisibleAgendaCard(const CoverWindow *cover, NimboAgendaKind kind)
{
    // A display without a cover arrives here as a null pointer and counts as showing no card, as
    // does a cover for which no cards exist.
    const NimboCoverAgendaCards *cards = cover ? NimboCoverAgendaCards::existing(cover) : nullptr;
    return cards && isShownInWindow(reinterpret_cast<const QWidget *>(cards->view(kind)));
}

// The wake warning sits on the view hosting the cover's content: a running
// blur, else a running lift, else the content view.
bool showsWakeWarning(const CoverWindow *cover)
{
    // The cover itself must not be null; the caller passes pointers taken from the covers map.
    const QWidget *warning = reinterpret_cast<const QWidget *>(cover->wakeWarning.data());
    if (!cover->isVisible() || !warning)
        return false;
    // Follows the same precedence as the existing comment: blur before lift before plain content.
    // During a transition the warning sits on that transition's view, so testing the content view
    // alone would miss it.
    const QWidget *host = cover->blurTransition ? cover->blurTransition->container.data()
                          : cover->lift         ? cover->lift->clipView.data()
                                                : cover->contentView();
    // Without a host there is nothing to measure against, and only a warning that has no parent
    // either counts as shown.
    if (!host)
        return !warning->parentWidget();
    // The warning may sit directly on the host or deeper inside it. Visibility is measured up to
    // the host, so a hidden view between the two makes the answer false, while hiding above the
    // host does not.
    return (warning->parentWidget() == host || host->isAncestorOf(warning)) && warning->isVisibleTo(host);
}

// Needs a cover that is not null, which automationEffectiveOverlays checks first. The cover's own
// visibility is tested separately because isShownInWindow leaves it out.
bool showsBatteryCard(const CoverWindow *cover)
{
    return cover->isVisible() && isShownInWindow(cover->batteryOverlay);
}

} // namespace

// Gives one entry for each ordered display, covered or not. The values tell what is on screen now,
// unlike the settings of similar name in automationStatus: a card can be enabled there and false
// here.
QJsonArray Nimbrella::automationEffectiveOverlays() const
{
    QJsonArray overlays;
    for (const NimboDisplay &display : orderedDisplays()) {
        // Covers are keyed by displayID, but player panels and toasts by identifier; with the
        // wrong key a lookup finds nothing. A missing entry yields null, and each test below turns
        // that into false.
        const CoverWindow *cover = covers.value(display.displayID);
        const NimboPlayerPanel *player = nimboPlayerPanels.value(display.identifier);
        const NimboReminderToast *toast = reminderToasts.value(display.identifier);
        overlays.append(QJsonObject{
            {QStringLiteral("display_id"), display.identifier},
            {QStringLiteral("calendar_events"), hasVisibleAgendaCard(cover, NimboAgendaKind::events)},
            {QStringLiteral("reminder_items"), hasVisibleAgendaCard(cover, NimboAgendaKind::reminders)},
            {QStringLiteral("player"), player && player->didShow()},
            {QStringLiteral("app_reminders"), toast && !toast->items.isEmpty()},
            {QStringLiteral("battery"), cover && showsBatteryCard(cover)},
        });
    }
    return overlays;
}

// Collects the snapshot section by section into one flat object. Clients address values by these
// key strings, so renaming a key breaks them even though the code still compiles.
QJsonObject Nimbrella::automationStatus()
{
    // Taken once, so that the remaining rest time and the mute test further down refer to the same
    // instant.
    const QDateTime now = m_platform.clock().now();
    const bool previewing = mode == NimboMode::preview;
    // Both flags come from the single operationMode, so at most one is true, and so at most one
    // group of the "paused for" keys below.
    const bool meeting = operationMode == OperationMode::meeting;
    const bool blackScreen = operationMode == OperationMode::blackScreen;
    QJsonObject status;

    // Rest and displays.
    const std::optional<QString> workDisplay = keepsWorkDisplay() ? workDisplayID() : std::nullopt;
    const bool verifies = defaults.boolValue(QStringLiteral("verifyRestore"));
    status.insert(QStringLiteral("resting"), hasRestSession());
    status.insert(QStringLiteral("previewing"), previewing);
    // Covers opened for a preview are not a rest, so with two of them open the count is still 0.
    status.insert(QStringLiteral("covered_displays"), previewing ? 0 : int(covers.size()));
    // Counts what the session aims at, which can differ from the covers present; without a session
    // it is 0.
    status.insert(QStringLiteral("rest_target_displays"), restDisplaySession ? int(restDisplaySession->targets.size()) : 0);
    status.insert(QStringLiteral("rest_waiting_displays"), waitingRestDisplayCount());
    status.insert(QStringLiteral("automatic_brightness_enabled"), automaticBrightnessMenu().isEnabled());
    status.insert(QStringLiteral("automatic_brightness_source_readable"), automaticBrightnessDriver().hasReadableSource());
    status.insert(QStringLiteral("selected_displays"), int(targetDisplays().size()));
    status.insert(QStringLiteral("connected_displays"), int(restDisplays().size()));
    status.insert(QStringLiteral("keep_work_display_enabled"), keepsWorkDisplay());
    status.insert(QStringLiteral("work_display_id"), orNull(workDisplay));
    status.insert(QStringLiteral("verification_pending"), restoreAuthentication().isPending());
    // The switch is decided first: with verification off the answer is "off" even if a PIN length
    // is set. With it on, a set PIN length selects "nimbrella_pin", and otherwise "macos" is
    // reported.
    status.insert(QStringLiteral("restore_verification_method"), !verifies             ? QStringLiteral("off")
                                                                 : restorePINLength() ? QStringLiteral("nimbrella_pin")
                                                                                      : QStringLiteral("macos"));

    // Operation mode and cover behaviour.
    const bool sceneInForce = activeRestScene && isRestSceneActive(*activeRestScene);
    status.insert(QStringLiteral("meeting_mode"), meeting);
    status.insert(QStringLiteral("mode"), operationModeName(operationMode));
    // Given only while the scene is in force. active_custom_mode further down needs no more than a
    // scene being set, so it can name a scene while this key is null.
    status.insert(QStringLiteral("active_rest_scene_id"), sceneInForce ? QJsonValue(upperUuid(activeRestScene->id)) : null);
    status.insert(QStringLiteral("black_screen_mode"), blackScreen);
    status.insert(QStringLiteral("rest_cursor_auto_hide"), defaults.boolValue(QStringLiteral("hidePointerInBlackScreen")));
    status.insert(QStringLiteral("restore_button_auto_hide"), RestoreButtonPositions::autoHides(defaults));
    // The optional holds the assertion itself, so its presence is the proof that power is being
    // held, whatever the settings say.
    status.insert(QStringLiteral("black_screen_power_holding"), blackScreenPowerAssertion.has_value());

    // Cover look: the default style's, else the global one.
    const std::optional<NimboDisplayStyle> baseStyle = defaultDisplayStyle();
    const NimboStyle baseKind = baseStyle ? baseStyle->background : nimboStyle;
    // May refer into baseStyle, a local, so the reference must not be kept beyond this function.
    const NimboAppearance &appearance = baseStyle ? baseStyle->appearance : nimboAppearance;
    // A preview and a rest session each keep their own look, and the one belonging to the current
    // mode is read. It may be empty, for instance before a look has been set.
    const std::optional<NimboStyle> shown = previewing ? coverLook.previewAppearance : coverLook.sessionAppearance;
    status.insert(QStringLiteral("appearance"), NimboEnum::rawValue(baseKind));
    // Black screen mode comes first and reads as solid whatever style is chosen. Otherwise the
    // look in use counts, and without one the global style.
    status.insert(QStringLiteral("current_appearance"), NimboEnum::rawValue(blackScreen ? NimboStyle::solid : shown.value_or(nimboStyle)));
    status.insert(QStringLiteral("media_sizing"), NimboMediaSizingName::rawValue(appearance.mediaSizing));
    status.insert(QStringLiteral("text"), presentedNimboText().enabled);
    status.insert(QStringLiteral("media_loop"), appearance.mediaLoops());
    status.insert(QStringLiteral("media_autoplay"), appearance.mediaAutoPlay);
    status.insert(QStringLiteral("ribbed_condensation"), appearance.ribbedCondensation);
    status.insert(QStringLiteral("ribbed_condensation_motion"), appearance.ribbedCondensationMotion);
    // Stored as a fraction and reported as a percentage. Rounding matters: 0.29 * 100 is slightly
    // below 29 in floating point and would be cut to 28 without it.
    status.insert(QStringLiteral("ribbed_condensation_amount"), int(std::lround(appearance.ribbedCondensationAmount * 100)));
    status.insert(QStringLiteral("random_appearance"), NimboRandomAppearance::fromDefaults(defaults).enabled);

    // Schedules, pauses and protection.
    NimboRestScheduleStore &schedules = restSchedule();
    // Read once, so the reason and the time reported below belong to the same skip.
    const std::optional<NimboRestScheduleSkip> lastSkip = schedules.lastSkip();
    status.insert(QStringLiteral("rest_schedules_enabled"), schedules.isEnabled());
    // Separate keys that share one value: in meeting mode all four are true, and otherwise all
    // four are false.
    for (const char *key : {"rest_schedules_paused_for_meeting", "system_schedules_paused_for_meeting",
                            "reminders_paused_for_meeting", "mode_switch_rules_paused_for_meeting"})
        status.insert(QLatin1String(key), meeting);
    for (const char *key : {"reminders_paused_for_black_screen", "rest_schedules_paused_for_black_screen",
                            "mode_switch_rules_paused_for_black_screen"})
        status.insert(QLatin1String(key), blackScreen);
    status.insert(QStringLiteral("non_wifi_system_schedules_paused_for_black_screen"), false);
    status.insert(QStringLiteral("active_custom_mode"),
                  activeRestScene ? QJsonValue(QJsonObject{{QStringLiteral("id"), upperUuid(activeRestScene->id)},
                                                           {QStringLiteral("name"), activeRestScene->name},
                                                           {QStringLiteral("icon"), NimboRestScene::rawValue(activeRestScene->icon())}})
                                  : null);
    status.insert(QStringLiteral("effective_mode_reminders_paused"), pausesReminderPresentation());
    status.insert(QStringLiteral("effective_mode_timed_rest_paused"), pausesScheduledRest());
    // Either cause is enough: active presentation protection gives "paused" even when the mode's
    // own policy leaves system plans running.
    status.insert(QStringLiteral("effective_mode_system_plans"),
                  presentationProtection.isActive() || systemPlansMode() == NimboRestScene::Policy::SystemPlans::paused
                      ? QStringLiteral("paused")
                      : QStringLiteral("normal"));
    status.insert(QStringLiteral("presentation_protection_enabled"), presentationProtectionEnabled());
    status.insert(QStringLiteral("presentation_protection_active"), presentationProtection.isActive());
    status.insert(QStringLiteral("screen_mirroring_active"), presentationIsMirrored);
    status.insert(QStringLiteral("custom_mode_keeps_mac_awake"), customModePowerAssertion.has_value());
    // Null while scheduled rests are paused, even if the store still has a next run, so that
    // clients do not announce a rest that the pause holds back.
    status.insert(QStringLiteral("next_rest_start"), pausesScheduledRest() ? null : isoReference(schedules.nextRun()));
    status.insert(QStringLiteral("next_rest_summary"), schedules.upcomingSummary());
    status.insert(QStringLiteral("last_rest_skip_reason"),
                  lastSkip ? QJsonValue(NimboRestScheduleSkipReasons::rawValue(lastSkip->reason)) : null);
    // The occurrence is in reference seconds and is cut to whole seconds by isoReference; null
    // when nothing has been skipped.
    status.insert(QStringLiteral("last_rest_skip_at"), lastSkip ? isoReference(lastSkip->occurrence) : null);

    // Short rest and ambient sound.
    NimboRestSoundPlayer &sounds = restSounds();
    // Needs both an ambient source and an active sound, so a short rest's sound is not reported as
    // ambient. It also guards the dereference of activeSound() below.
    const bool ambientPlays = sounds.source() == NimboRestSoundPlayer::Source::ambient && sounds.activeSound();
    status.insert(QStringLiteral("short_rest_ends_at"), timedRest ? isoDate(timedRest->deadline) : null);
    // Measured against the instant taken at the top. Null means that no short rest exists, which
    // is different from one with 0 seconds left.
    status.insert(QStringLiteral("short_rest_remaining_seconds"), timedRest ? QJsonValue(timedRest->secondsRemaining(now)) : null);
    status.insert(QStringLiteral("short_rest_default_sound"), preferredShortRestSound());
    status.insert(QStringLiteral("ambient_sound"), ambientPlays ? QJsonValue(NimboRestSounds::rawValue(*sounds.activeSound())) : null);
    status.insert(QStringLiteral("ambient_volume_percent"), ambientVolume());
    status.insert(QStringLiteral("ambient_sound_selection"), preferredAmbientSound());
    status.insert(QStringLiteral("ambient_duration_minutes"), ambientDuration());
    status.insert(QStringLiteral("ambient_ends_at"), isoDate(sounds.ambientEndsAt()));
    // A finished short rest can still be present, and only then is this true; no short rest at all
    // gives false.
    status.insert(QStringLiteral("short_rest_complete"), timedRest && timedRest->isComplete);
    const QList<HealthReminder> &reminders = healthReminders().state().reminders;
    // True if at least one reminder meets all the conditions: enabled, not mindfulness, of the
    // standing kind, on an interval schedule and with continuous use set. A reminder that never
    // stored the last setting counts as not using it, and an empty list gives false.
    status.insert(QStringLiteral("standing_continuous_use"),
                  std::any_of(reminders.begin(), reminders.end(), [](const HealthReminder &reminder) {
                      return reminder.enabled && !reminder.isMindfulness() && reminder.storedKind == HealthReminderKind::standing
                             && reminder.schedule == HealthReminderSchedule::interval && reminder.storedContinuousUse.value_or(false);
                  }));

    // Power, keep-awake and input protection.
    const QList<CoverWindow *> coverWindows = covers.values();
    // Its presence alone means "keep awake at launch"; the restriction to mains power is a detail
    // inside it and reads as false without it.
    const std::optional<NimboKeepAwakeStartup> startup = NimboKeepAwakeStartup::load(defaults);
    const std::optional<KeepAwakeMenuScope> menuScope = keepAwakeMenuScope();
    const KeyboardGuard *guard = m_platform.keyboardGuard();
    status.insert(QStringLiteral("rest_power_mode"), NimboRestPowerModes::rawValue(restPower().preferences().mode));
    // Paired with the line above: first the preferred mode, then the one in effect, which is
    // "system" while nothing is held.
    status.insert(QStringLiteral("rest_power_effective_mode"), heldPowerMode(restPower()));
    status.insert(QStringLiteral("rest_power_warnings_enabled"), restPower().preferences().showsWakeInterruptions());
    // One cover showing the warning is enough, and without covers the answer is false. Unlike
    // covered_displays, this does not depend on whether a preview is open.
    status.insert(QStringLiteral("rest_power_warning_visible"), std::any_of(coverWindows.begin(), coverWindows.end(), showsWakeWarning));
    status.insert(QStringLiteral("battery_indicator_enabled"), batteryDisplayPreferences().enabled);
    status.insert(QStringLiteral("battery_indicator_visible"), std::any_of(coverWindows.begin(), coverWindows.end(), showsBatteryCard));
    // Withheld as null during a protected rest or while the screen is locked. An empty array would
    // instead mean that there are no displays to list.
    status.insert(QStringLiteral("effective_overlays"),
                  hasProtectedRest() || screenIsLocked ? null : QJsonValue(automationEffectiveOverlays()));
    status.insert(QStringLiteral("keep_awake_mode"), NimboRestPowerModes::rawValue(keepAwake().preferences().mode));
    status.insert(QStringLiteral("keep_awake_at_launch"), startup.has_value());
    status.insert(QStringLiteral("keep_awake_only_on_ac"), startup && startup->onlyOnAC);
    status.insert(QStringLiteral("keep_awake_holding"), keepAwake().status().isHolding());
    status.insert(QStringLiteral("keep_awake_enabled_scope_count"), configuredKeepAwakeScopes());
    // Three outcomes: null without a menu scope, "global" for the global one and "rest" for any
    // other.
    status.insert(QStringLiteral("keep_awake_menu_scope"),
                  !menuScope ? null
                             : QJsonValue(*menuScope == KeepAwakeMenuScope::global ? QStringLiteral("global") : QStringLiteral("rest")));
    status.insert(QStringLiteral("keep_awake_effective_mode"), heldPowerMode(keepAwake()));
    status.insert(QStringLiteral("keyboard_protection_enabled"), keyboardProtectionEnabled());
    // The guard pointer may be null, in which case the key is false, the same as when the guard is
    // there but not available.
    status.insert(QStringLiteral("keyboard_accessibility_granted"), guard && guard->isAvailable());
    status.insert(QStringLiteral("menu_bar_icon_enabled"), NimboStatusItem::showsMenuBarIcon(defaults));

    // Updates, clock and cards.
    NimboUpdates &updater = updates();
    // The clock follows the cover look above: the default style's configuration if there is such a
    // style, else the global one. The style, date, font and weight keys below are read from it.
    const NimboClockConfiguration clock = baseStyle ? baseStyle->clock : nimboClock;
    const NimboClockStyleOptions options = clock.options();
    const bool flip = clock.style == NimboClockStyle::flip;
    const NimboAgendaPreferences agendaPreferences = agenda().preferences();
    status.insert(QStringLiteral("update_channel"), nimboUpdateChannelName(updater.channel));
    status.insert(QStringLiteral("update_configured"), updater.isConfigured());
    // The updater is tested first, so without one the answer is false and the download setting is
    // not asked for.
    status.insert(QStringLiteral("automatic_update_downloads"), updater.updater() && updater.automaticallyDownloadsUpdates());
    // Whether the clock is on comes from the clock as presented, not from the configuration copied
    // above.
    status.insert(QStringLiteral("clock"), presentedNimboClock().enabled);
    status.insert(QStringLiteral("clock_style"), flip ? QStringLiteral("flip") : QStringLiteral("digital"));
    status.insert(QStringLiteral("clock_shows_date"), options.showsDate);
    // Null for the flip clock, so clients do not take the stored typeface for one that is in use.
    // The weights are reported for both styles.
    status.insert(QStringLiteral("clock_font"), flip ? null : QJsonValue(NimboEnum::rawValue(options.typeface)));
    status.insert(QStringLiteral("clock_weight"), weightName(options.clockWeight));
    status.insert(QStringLiteral("date_weight"), weightName(options.dateWeight));
    status.insert(QStringLiteral("agenda"), agendaPreferences.enabled);
    // The agenda switch outranks its parts: with the agenda off and showEvents on, this is false.
    // The same holds for reminder_items.
    status.insert(QStringLiteral("calendar_events"), agendaPreferences.enabled && agendaPreferences.showEvents);
    status.insert(QStringLiteral("reminder_items"), agendaPreferences.enabled && agendaPreferences.showReminders);
    status.insert(QStringLiteral("player"), defaults.boolValue(QStringLiteral("nimboPlayerEnabled")));
    status.insert(QStringLiteral("app_reminder_cards"), showsAppReminderCards());

    // Reminders and card placement.
    HealthReminderScheduler &engine = healthReminders();
    // Computed once: the whole object goes out as reminder_deliveries, and its "health" entry is
    // repeated as reminder_delivery, so the two cannot disagree.
    const QJsonObject deliveries = automationReminderDeliveries();
    const NimboReminderBackdrop backdrop = reminderBackdrop();
    // Read once and passed to the effect, dim and blur calls, so that all three describe the same
    // transparency setting.
    const bool reduce = reducesTransparency();
    const NimboRestReminderDisplayTarget reminderTarget = restReminderDisplayTarget();
    const NimboRestReminderDisplayTarget playerTarget = nimboPlayerDisplayTarget();
    status.insert(QStringLiteral("reminders_enabled"), engine.isEnabled());
    // A pause that was never set counts as minus infinity and so lies in the past. The comparison
    // is strict: a pause ending exactly now no longer mutes.
    status.insert(QStringLiteral("reminders_muted_today"),
                  engine.state().pausedUntil.value_or(-std::numeric_limits<double>::infinity()) > Clock::referenceSeconds(now));
    status.insert(QStringLiteral("reminder_delivery"), deliveries.value(QStringLiteral("health")));
    status.insert(QStringLiteral("reminder_deliveries"), deliveries);
    status.insert(QStringLiteral("reminder_backdrop"), NimboEnum::rawValue(backdrop.effect));
    // The key before this holds the effect as chosen; this one holds what remains of the choice
    // once reduced transparency is taken into account. Dim and blur are likewise the adjusted
    // figures.
    status.insert(QStringLiteral("reminder_backdrop_effective"), NimboEnum::rawValue(backdrop.effectiveEffect(reduce)));
    status.insert(QStringLiteral("reminder_backdrop_dim_percent"), backdrop.dimPercent(reduce));
    status.insert(QStringLiteral("reminder_backdrop_blur_percent"), backdrop.blurPercent(reduce));
    status.insert(QStringLiteral("rest_reminder_position"), NimboEnum::rawValue(restReminderPosition()));
    status.insert(QStringLiteral("rest_reminder_display_mode"), NimboRestReminderDisplayTarget::rawValue(reminderTarget.mode));
    // The identifier is optional: a target that stores none gives null, and the mode reported
    // beside it tells how the display is picked.
    status.insert(QStringLiteral("rest_reminder_display_id"), orNull(reminderTarget.displayID));
    status.insert(QStringLiteral("player_display_mode"), NimboRestReminderDisplayTarget::rawValue(playerTarget.mode));
    status.insert(QStringLiteral("player_display_id"), orNull(playerTarget.displayID));
    status.insert(QStringLiteral("player_position"), NimboEnum::rawValue(overlayCardPosition(OverlayCard::player)));
    // Only the album presentation is named; any other value is reported as "compact", so a new
    // presentation needs its own case here.
    status.insert(QStringLiteral("player_style"),
                  playerPresentation == NimboPlayerPresentation::album ? QStringLiteral("album") : QStringLiteral("compact"));
    status.insert(QStringLiteral("agenda_position"), NimboEnum::rawValue(overlayCardPosition(OverlayCard::agenda)));
    return status;
}

// One of the branches tried by dispatch. Returning nullopt for other tools passes the call on to
// the next branch, whereas a failure result would end the search.
std::optional<NimboAutomationResult> Nimbrella::automationStatusTools(const NimboAutomationCall &call)
{
    if (call.tool != QLatin1String("get_status"))
        return std::nullopt;
    // The call's arguments play no part here; the snapshot is built anew for each call, so nothing
    // in it is cached between requests.
    return NimboAutomationResult::success(automationStatus());
}
