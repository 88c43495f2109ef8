// The automation tools of rests: short rests, the ambient sound, rest on
// the covers, the rest scope and the work display.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/shell/Localization.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// Converts to UTC before formatting, so 14:30 at two hours ahead of UTC comes out as a time of
// 12:30:00 with a trailing Z. ISODate carries whole seconds. A missing date becomes JSON null, so
// the key stays in the reply.
QJsonValue dateValue(const std::optional<QDateTime> &date)
{
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// A whole JSON number among `allowed`; anything else, null included, is refused.
std::optional<int> strictChoice(const QJsonValue &value, const QList<int> &allowed)
{
    // JSON numbers are doubles in Qt, so this refuses a quoted "15" before any conversion takes
    // place.
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    // With {5, 15, 25} allowed, 15 and 15.0 both give 15, 15.5 differs from its floor, and 10 is
    // whole but not in the list.
    if (n != std::floor(n) || !allowed.contains(int(n)) || double(int(n)) != n)
        return std::nullopt;
    return int(n);
}

// An argument that only an "enabled" true call may carry.
NimboAutomationResult onlyWhenEnabling(const QString &argument)
{
    return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("\"%1\" goes only with \"enabled\" true.").arg(argument));
}

// The message is read as Latin-1, so keep these literals to plain ASCII. Text shown to users in
// other languages goes through L() instead.
NimboAutomationResult restUnavailable(const char *message)
{
    return NimboAutomationResult::failure(QStringLiteral("rest_unavailable"), QString::fromLatin1(message));
}

} // namespace

// Maps a tool name to its handler. An empty optional means the name is not one of these tools,
// which differs from a failure result: that means the tool was recognised and refused the call.
std::optional<NimboAutomationResult> Nimbrella::automationRestTools(const NimboAutomationCall &call)
{
    if (call.tool == QLatin1String("start_short_rest"))
        return startShortRestFromAutomation(call.arguments);
    if (call.tool == QLatin1String("extend_short_rest"))
        return extendShortRestFromAutomation();
    if (call.tool == QLatin1String("set_ambient_sound"))
        return setAmbientSoundFromAutomation(call);
    // The presence of "enabled" is tested before it is dereferenced, since call.enabled is an
    // optional and a missing flag must not be read as false.
    if (call.tool == QLatin1String("set_rest_mode")) {
        if (!call.enabled)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
        // A missing or non-string scope falls back by direction: starting rest covers the selected
        // displays, while ending it clears all of them. A plain "enabled" false therefore also
        // ends rest outside the current selection.
        const QJsonValue scope = call.arguments.value(QStringLiteral("scope"));
        return setAutomationRest(*call.enabled, scope.isString() ? scope.toString()
                                                 : *call.enabled ? QStringLiteral("selected")
                                                                 : QStringLiteral("all"));
    }
    if (call.tool == QLatin1String("set_display_rest")) {
        // Read before the "enabled" check but judged after it, so a call that lacks both arguments
        // is told about "enabled" first.
        const QJsonValue displayID = call.arguments.value(QStringLiteral("display_id"));
        if (!call.enabled)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
        if (!displayID.isString())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("display_id"),
                                                             QStringLiteral("a connected display ID from list_rest_displays"));
        return setAutomationDisplayRest(*call.enabled, displayID.toString());
    }
    if (call.tool == QLatin1String("set_rest_scope"))
        return setRestScopeFromAutomation(call.arguments);
    if (call.tool == QLatin1String("set_work_display"))
        return setWorkDisplayFromAutomation(call);
    return std::nullopt;
}

// Validates both arguments before anything changes, then starts the session, stores the sound
// choice and reports the resulting state. Without "minutes" the rest lasts the five-minute
// default; without "sound" the stored preference is used and left as it is.
NimboAutomationResult Nimbrella::startShortRestFromAutomation(const QJsonObject &arguments)
{
    // 1.
    NimboRestDuration duration = NimboRestDuration::five;
    if (arguments.contains(QStringLiteral("minutes"))) {
        const std::optional<int> minutes = strictChoice(arguments.value(QStringLiteral("minutes")), {5, 15, 25});
        if (!minutes)
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("start_short_rest"), QStringLiteral("minutes"));
        duration = NimboRestDurations::fromMinutes(*minutes);
    }
    // 2.
    const bool soundGiven = arguments.contains(QStringLiteral("sound"));
    // Holds the choice by name, which may be "random" or "mute" and not a concrete sound. This
    // name is what gets stored and returned as sound_selection; the sound picked from it is kept
    // separately.
    QString selection = preferredShortRestSound();
    if (soundGiven) {
        const QJsonValue value = arguments.value(QStringLiteral("sound"));
        if (!value.isString())
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("start_short_rest"), QStringLiteral("sound"));
        selection = value.toString();
        if (!NimboRestSounds::selections().contains(selection))
            return NimboAutomationResult::failure(QStringLiteral("invalid_rest_sound"),
                                                  QStringLiteral("Choose mute, random, or a sound listed in the tool schema."));
    }
    // 3, 4.
    const std::optional<NimboRestSound> sound = NimboRestSounds::resolve(selection, std::nullopt, randomDraw());
    // Starting comes before storing the preference, so a refused start leaves the user's earlier
    // sound choice in place.
    if (!startRestSession(duration, sound))
        return restUnavailable("No short rest can start in the current display or session state.");
    // 5.
    if (soundGiven)
        setPreferredShortRestSound(selection);
    // 6.
    NimboRestSoundPlayer &player = restSounds();
    // Reports what the player is really playing, not what was asked for. The source check keeps an
    // ambient sound from being reported as the sound of this rest; in that case, or with nothing
    // active, "sound" is null.
    const std::optional<NimboRestSound> playing =
        player.source() == NimboRestSoundPlayer::Source::rest ? player.activeSound() : std::nullopt;
    return NimboAutomationResult::success(
        {{QStringLiteral("resting"), true},
         {QStringLiteral("ends_at"), dateValue(timedRest ? std::optional(timedRest->deadline) : std::nullopt)},
         {QStringLiteral("sound_selection"), selection},
         {QStringLiteral("sound"), playing ? QJsonValue(NimboRestSounds::rawValue(*playing)) : QJsonValue(QJsonValue::Null)}});
}

// Takes no arguments. The clock is read once, and the same instant serves both the extension and
// remaining_seconds, so the two figures in the reply agree with each other.
NimboAutomationResult Nimbrella::extendShortRestFromAutomation()
{
    const QDateTime now = m_platform.clock().now();
    // The call extends the rest as a side effect, so it has to come first. The second test then
    // guards the reads of timedRest below.
    if (!extendTimedRest(now) || !timedRest)
        return restUnavailable("No active short rest can be extended in the current session.");
    return NimboAutomationResult::success({{QStringLiteral("ends_at"), dateValue(timedRest->deadline)},
                                           {QStringLiteral("remaining_seconds"), timedRest->secondsRemaining(now)}});
}

// Turns ambient sound on or off and adjusts it. Availability is checked before the arguments, so a
// malformed call made while sound cannot be controlled gets the availability error.
NimboAutomationResult Nimbrella::setAmbientSoundFromAutomation(const NimboAutomationCall &call)
{
    // 1.
    if (!canControlAmbientSound())
        return NimboAutomationResult::failure(QStringLiteral("ambient_sound_unavailable"),
                                              QStringLiteral("Unlock the computer and end protected rest before changing ambient sound."));
    // 2.
    if (!call.enabled)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
    const bool enabled = *call.enabled;
    const QJsonObject &arguments = call.arguments;
    // 3–5. With "enabled" false none of the three may be given.
    std::optional<QString> selection;
    // Empty means "not given". Both stay empty when the call omits them, which lets
    // changeAmbientSound tell an omitted value from a chosen one.
    std::optional<int> volume, minutes;
    // Tests for presence and not for value, so even a null "sound" is refused when turning off. If
    // several are given, the first in this list is the one named in the error.
    for (const char *key : {"sound", "volume_percent", "duration_minutes"})
        if (!enabled && arguments.contains(QLatin1String(key)))
            return onlyWhenEnabling(QLatin1String(key));
    if (enabled) {
        // Enabling without "sound" falls back to the stored choice, so selection has a value on
        // each enabling call and is empty on each disabling one. That difference is how
        // changeAmbientSound learns the direction.
        selection = preferredAmbientSound();
        if (arguments.contains(QStringLiteral("sound"))) {
            const QJsonValue value = arguments.value(QStringLiteral("sound"));
            if (!value.isString() || !NimboRestSounds::ambientSelections().contains(value.toString()))
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("sound"));
            selection = value.toString();
        }
        if (arguments.contains(QStringLiteral("volume_percent"))) {
            volume = strictChoice(arguments.value(QStringLiteral("volume_percent")), NimboRestSounds::ambientVolumeLevels);
            if (!volume)
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("volume_percent"));
        }
        if (arguments.contains(QStringLiteral("duration_minutes"))) {
            minutes = strictChoice(arguments.value(QStringLiteral("duration_minutes")), NimboRestSounds::ambientDurations);
            if (!minutes)
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("duration_minutes"));
        }
    }
    // 6, 7.
    if (changeAmbientSound(selection, volume, minutes))
        return NimboAutomationResult::failure(QStringLiteral("ambient_sound_playback_failed"),
                                              QStringLiteral("The ambient sound could not play on the current audio output."));
    // 8.
    NimboRestSoundPlayer &player = restSounds();
    // The player is shared with short rests, so its active sound counts here only while the source
    // is ambient.
    const bool ambient = player.source() == NimboRestSoundPlayer::Source::ambient;
    const std::optional<NimboRestSound> sound = ambient ? player.activeSound() : std::nullopt;
    // Selection, volume and duration are read back after the change instead of being echoed from
    // the arguments, so a call that left some out still gets the full current settings.
    return NimboAutomationResult::success(
        {{QStringLiteral("playing"), ambient && sound.has_value()},
         {QStringLiteral("sound"), sound ? QJsonValue(NimboRestSounds::rawValue(*sound)) : QJsonValue(QJsonValue::Null)},
         {QStringLiteral("sound_selection"), preferredAmbientSound()},
         {QStringLiteral("volume_percent"), ambientVolume()},
         {QStringLiteral("duration_minutes"), ambientDuration()},
         {QStringLiteral("ends_at"), dateValue(player.ambientEndsAt())}});
}

// ---- Rest on the covers, rest scope and work display ------------------------------------------

namespace {

const QString kRestState = QStringLiteral("state");

NimboAutomationResult automationFailure(const char *code, const char *message)
{
    return NimboAutomationResult::failure(QString::fromLatin1(code), QString::fromLatin1(message));
}

} // namespace

// Names a restore that is still under way. Waiting for verification takes precedence over the
// button transition when both hold. Callers use it twice: beforehand to avoid acting in the middle
// of a change, and afterwards to report that a restore has not finished.
std::optional<QString> Nimbrella::automationPendingRestState() const
{
    if (restoreAuthenticationPending())
        return QStringLiteral("awaiting_verification");
    if (restoreButtonTransition)
        return QStringLiteral("transitioning");
    return std::nullopt;
}

// A pending state overrides the covered flag. The flag speaks for the scope, but covered_displays
// counts all covers, so a reply can say "clear" for the selected scope and still count one cover
// on another display.
NimboAutomationResult Nimbrella::automationRestResult(bool covered, const QString &scope) const
{
    return NimboAutomationResult::success(
        {{kRestState, automationPendingRestState().value_or(covered ? QStringLiteral("covered") : QStringLiteral("clear"))},
         {QStringLiteral("scope"), scope},
         {QStringLiteral("covered_displays"), int(covers.size())}});
}

// Brings a scope of displays to the wanted state and reports what was reached. The steps run from
// the special modes to the general case, and most return early, so their order decides which rule
// applies. Asking for a state that already holds succeeds without changing anything.
NimboAutomationResult Nimbrella::setAutomationRest(bool enabled, const QString &scope)
{
    // 1.
    if (enabled && screenIsLocked)
        return automationFailure("screen_locked", "Unlock the computer first.");
    // Like the lock check, this applies to starting only; a request to end rest goes on to the
    // steps below.
    if (enabled && operationMode == OperationMode::meeting)
        return automationFailure("meeting_mode", "Select Daily Mode in the menu bar before starting rest.");
    // 2, 3.
    if (const std::optional<QString> pending = automationPendingRestState())
        return NimboAutomationResult::success({{kRestState, *pending}});
    // 4.
    if (operationMode == OperationMode::blackScreen) {
        if (!enabled && scope != QLatin1String("all"))
            return automationFailure("black_screen_mode", "Use scope all to exit Black Screen Mode.");
        if (!enabled)
            restoreFromPanel();
        return automationRestResult(operationMode == OperationMode::blackScreen, scope);
    }
    // 5.
    if (mode == NimboMode::preview) {
        if (enabled)
            return automationFailure("preview_active", "Close the preview before starting rest mode.");
        // Ending a preview does not finish the call: it goes on, and any session or covers still
        // present are handled by the later steps.
        finishPreview();
    }
    // 6.
    if (!enabled && scope == QLatin1String("all") && (restDisplaySession || activeRestScene)) {
        restore();
        return automationRestResult(hasRestSession(), scope);
    }
    // 7.
    if (!enabled && scope == QLatin1String("selected") && restDisplaySession) {
        // The selected range comes from the session's own work display scope if there is one, then
        // from the current work display targets, then from the selected displays, and lastly from
        // all targets of the session.
        QSet<QString> range;
        if (workDisplaySessionScope) {
            range = *workDisplaySessionScope;
        } else if (keepsWorkDisplay()) {
            const QStringList ids = NimboDisplay::identifiers(targetDisplays());
            range = QSet<QString>(ids.begin(), ids.end());
        } else {
            range = selectedDisplays().value_or(restDisplaySession->targets);
        }
        const QSet<QString> targets = restDisplaySession->targets;
        // Limits the range to displays this session covers. With a range of {A, B} and targets {B,
        // C}, only B is restored and C stays covered. An empty overlap restores nothing and
        // reports "clear".
        range &= targets;
        if (!range.isEmpty()) {
            // A QSet has no fixed order, so the IDs are sorted to give the same list each time.
            // The callback captures its own copy and does not depend on this function still
            // running.
            QStringList ids(range.begin(), range.end());
            ids.sort();
            restoreCovers(ids, L("恢复显示验证原因"), [ids](Nimbrella &c) { c.setDisplayNimbos(ids, false); });
        }
        // The session is tested again because the restore above may have ended it, and
        // dereferencing the earlier value would then be invalid.
        const bool covered = restDisplaySession && !range.isEmpty() && restDisplaySession->targets.intersects(range);
        return automationRestResult(covered, scope);
    }
    // 8.
    const bool all = scope == QLatin1String("all");
    // Reached by enabling calls and by disabling calls that no earlier step settled. From here on,
    // a scope other than "all" is treated as the selected one.
    const QList<NimboDisplay> inScope = all ? restDisplays() : targetDisplays();
    if (inScope.isEmpty()) {
        // Tells an unusable work display apart from having no displays: the first error is given
        // when displays exist but the work display setting leaves none to cover.
        if (!all && keepsWorkDisplay() && !restDisplays().isEmpty())
            return automationFailure("work_display_unavailable",
                                     "Choose a connected work display while at least two displays are available.");
        return automationFailure("no_displays", "There are no connected displays in that scope.");
    }
    // 9.
    QStringList changing;
    // Collects the displays whose state differs from the wanted one. Enabling with A covered and B
    // clear gives just B, so A's cover is not touched.
    for (const NimboDisplay &display : inScope)
        if (isNimboVisible(display) != enabled)
            changing.append(display.identifier);
    // 10, 11, 12.
    if (!changing.isEmpty()) {
        if (enabled) {
            // With verification on, a running rest cannot be widened from here; the displays have
            // to be restored first. Starting a new rest is still allowed.
            if (mode != NimboMode::preview && defaults.boolValue(QStringLiteral("verifyRestore")) && restDisplaySession)
                return automationFailure("protected_rest", "Restore the displays before expanding protected rest via automation.");
            if (!canStartCoveringDisplays())
                return automationFailure("display_unavailable", "The display is currently unavailable for rest.");
            // toggleCover flips the state, so it is used solely when no session exists and some
            // display still needs covering. With a session running, the displays are added by ID
            // instead.
            if (!all && keepsWorkDisplay() && !restDisplaySession)
                toggleCover();
            else
                setDisplayNimbos(changing, true);
        } else if (all) {
            restoreFromPanel();
        } else {
            restoreCovers(changing, L("恢复显示验证原因"), [changing](Nimbrella &c) { c.setDisplayNimbos(changing, false); });
        }
    }
    // 13.
    const bool covered = std::all_of(inScope.begin(), inScope.end(), [this](const NimboDisplay &d) { return isNimboVisible(d); });
    return automationRestResult(covered, scope);
}

// Covers or clears a single display. Unlike setAutomationRest, the lock and mode checks apply in
// both directions, and an unknown ID is reported before any of them.
NimboAutomationResult Nimbrella::setAutomationDisplayRest(bool enabled, const QString &displayID)
{
    // 1.
    const QList<NimboDisplay> displays = restDisplays();
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const NimboDisplay &d) { return d.identifier == displayID; });
    if (found == displays.end())
        return automationFailure("display_not_found", "Choose a connected display ID from list_rest_displays.");
    // 2-5.
    if (screenIsLocked)
        return automationFailure("screen_locked", "Unlock the computer first.");
    if (operationMode == OperationMode::meeting)
        return automationFailure("meeting_mode", "Select Daily Mode before controlling individual displays.");
    if (operationMode == OperationMode::blackScreen)
        return automationFailure("black_screen_mode", "Exit Black Screen Mode before controlling an individual display.");
    if (mode == NimboMode::preview)
        return automationFailure("preview_active", "Close the preview first.");
    // 6.
    if (const std::optional<QString> pending = automationPendingRestState())
        return NimboAutomationResult::success({{QStringLiteral("display_id"), displayID}, {kRestState, *pending}});
    // 7.
    const NimboDisplay display = *found;
    // toggleNimbos flips the display, so it may run only when the current state differs from the
    // wanted one; otherwise a repeated call would undo the first.
    if (isNimboVisible(display) != enabled) {
        if (enabled && !canStartCoveringDisplays())
            return automationFailure("display_unavailable", "The display is currently unavailable for rest.");
        toggleNimbos({display});
    }
    // 8.
    const std::optional<QString> pending = automationPendingRestState();
    return NimboAutomationResult::success(
        {{QStringLiteral("display_id"), displayID},
         {kRestState, pending.value_or(isNimboVisible(display) ? QStringLiteral("covered") : QStringLiteral("clear"))},
         {QStringLiteral("covered_displays"), int(covers.size())}});
}

NimboAutomationResult Nimbrella::setRestScopeFromAutomation(const QJsonObject &arguments)
{
    // 1.
    if (!canChangeRestScope())
        return automationFailure("rest_active", "Change the rest scope while Nimbrella is idle and the screen is unlocked.");
    // 2. Anything but an array of strings means all displays.
    std::optional<QSet<QString>> scope;
    const QJsonValue given = arguments.value(QStringLiteral("display_ids"));
    if (given.isArray()) {
        const QJsonArray array = given.toArray();
        QSet<QString> set;
        bool strings = true;
        // For ["A", 7] the second item turns the flag off and the whole set is dropped, "A"
        // included, so the scope becomes all displays. Repeated IDs collapse in the set.
        for (const QJsonValue &v : array) {
            strings = strings && v.isString();
            set.insert(v.toString());
        }
        if (strings)
            scope = set;
    }
    // 3.
    const QStringList connected = NimboDisplay::identifiers(NimboDisplay::connected(m_platform.displays()));
    if (scope && !std::all_of(scope->begin(), scope->end(), [&](const QString &id) { return connected.contains(id); }))
        return automationFailure("display_not_found", "Choose connected display IDs from list_rest_displays.");
    // 4.
    applyRestScope(scope);
    // 5.
    QStringList ids = scope ? QStringList(scope->begin(), scope->end()) : connected;
    // The reply lists the connected displays when no scope is set, sorted so that the order does
    // not depend on the set.
    ids.sort();
    return NimboAutomationResult::success(
        {{QStringLiteral("all_displays"), !scope.has_value()}, {QStringLiteral("display_ids"), QJsonArray::fromStringList(ids)}});
}

// Turns the work display setting on or off while nothing is covered, previewed or awaiting
// verification. A display ID is required when enabling and refused when disabling.
NimboAutomationResult Nimbrella::setWorkDisplayFromAutomation(const NimboAutomationCall &call)
{
    // 1.
    if (!call.enabled)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
    // 2.
    if (mode != NimboMode::clear || !covers.isEmpty() || restoreAuthenticationPending())
        return automationFailure("rest_active", "End rest or preview before changing the rest scope.");
    const QJsonValue given = call.arguments.value(QStringLiteral("display_id"));
    std::optional<QString> displayID;
    if (!*call.enabled) {
        // 3.
        if (call.arguments.contains(QStringLiteral("display_id")))
            return onlyWhenEnabling(QStringLiteral("display_id"));
    } else {
        // 4.
        if (!given.isString()
            || NimboWorkDisplay::targets(NimboDisplay::connected(m_platform.displays()), given.toString()).isEmpty())
            return automationFailure("work_display_unavailable",
                                     "Choose a connected work display while at least two displays are available.");
        displayID = given.toString();
    }
    // 5.
    setWorkDisplayMode(*call.enabled, displayID);
    // 6.
    return NimboAutomationResult::success(
        {{QStringLiteral("enabled"), keepsWorkDisplay()},
         {QStringLiteral("display_id"), displayID ? QJsonValue(*displayID) : QJsonValue(QJsonValue::Null)}});
}
