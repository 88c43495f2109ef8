// Scenario: a due rest schedule starts its rest through the due callback,
// is refused while the screen is locked, in meeting mode and during a
// preview, covers the displays it names, carries its appearance, text and
// overlays onto the covers and drops them when it ends; overlay changes
// during it stay with the rest unless they are meant globally.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/cards/NimboAgendaPreferences.h"
#include "main/cards/NimboAgendaStore.h"
#include "main/covers/CoverWindow.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <QScopeGuard>

namespace {

// The steps run against the live controller, so each one depends on the covers, modes and settings
// the step before it left behind. Clearing the covers between rests keeps one rest's look out of
// the next. Many mismatches are gathered in one flag instead of returning at once, so that the
// player setting is put back before the result is decided. The run starts with the defaults check
// and ends with the named style check, which uses the first connected display and goes on to
// create schedules through the automation calls.
QString shownText(const NimboTextConfiguration &text)
{
    // Custom text wins over the busy message whenever it is set, even if it is empty.
    if (text.customText)
        return *text.customText;
    return text.usesBusyMacMessage ? L("电脑正在忙") : L("遮罩默认文字");
}

// Names a single display and leaves the other fields at their defaults, so each step adds only the
// override it tests.
NimboRestScheduleTarget displayTarget(const QString &identifier)
{
    NimboRestScheduleTarget target;
    target.displayIdentifiers = {identifier};
    return target;
}

NimboRestScheduleText customScheduleText(const QString &text)
{
    return NimboRestScheduleText{NimboRestScheduleText::Kind::custom, text};
}

} // namespace

bool Nimbrella::testScheduledRest()
{
    // 1.
    if (!testScheduleAndReminderDefaults())
        return false;
    const bool wasRunning = automationRunning;
    // Runs on every return below, so a failed step leaves no covers up and the automation flag as
    // it was found.
    const auto restore = qScopeGuard([&] {
        automationRunning = wasRunning;
        clearNimbos(std::nullopt);
    });
    // Covers are keyed by display ID, so the keys alone tell which displays are covered.
    auto coveredSet = [this] { return QSet<quint32>(covers.keyBegin(), covers.keyEnd()); };
    auto displayIDs = [](const QList<NimboDisplay> &displays) {
        QSet<quint32> ids;
        for (const NimboDisplay &display : displays)
            ids << display.displayID;
        return ids;
    };
    // Black screen mode wins over everything. Otherwise the preview or session look applies,
    // depending on the mode, and the general style fills in when that look names none.
    auto effectiveStyle = [this] {
        if (operationMode == OperationMode::blackScreen)
            return NimboStyle::solid;
        const std::optional<NimboStyle> shown = mode == NimboMode::preview ? coverLook.previewAppearance : coverLook.sessionAppearance;
        return shown.value_or(nimboStyle);
    };
    auto text = [this] { return presentedText(defaultDisplayStyle(), std::nullopt); };
    // Collected with |=, so a mismatch is remembered while the later steps still run. It is judged
    // only after the player setting has been put back.
    bool observedFault = false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    clearNimbos(std::nullopt);
    // The lock flag is raised for this one call and lowered before the comparison, so a failure
    // here cannot leave the controller believing that the screen is locked.
    screenIsLocked = true;
    startScheduledRest(NimboRestScheduleTarget::all());
    screenIsLocked = false;
    if (!covers.isEmpty())
        return false;
    // 3.
    setOperationMode(OperationMode::meeting, true, false);
    startScheduledRest(NimboRestScheduleTarget::all());
    // Noted before the mode changes back to daily, so the result reflects the attempt made in
    // meeting mode.
    observedFault |= !covers.isEmpty();
    setOperationMode(OperationMode::daily, true, false);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4.
    preview(false, std::nullopt);
    const QSet<quint32> previewed = coveredSet();
    startScheduledRest(NimboRestScheduleTarget::all());
    // A refused start must leave the preview fully alone: same mode and same covered displays.
    observedFault |= mode != NimboMode::preview || coveredSet() != previewed;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 5.
    clearNimbos(std::nullopt);
    startScheduledRest(NimboRestScheduleTarget::selected());
    // The test for emptiness matters, because two empty sets would compare as equal and hide a
    // rest that never started.
    observedFault |= covers.isEmpty() || coveredSet() != displayIDs(targetDisplays());
    if (NimboPreviewStop::requested(*this))
        return false;
    // 6.
    clearNimbos(std::nullopt);
    startScheduledRest(NimboRestScheduleTarget::all());
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
    observedFault |= covers.isEmpty() || coveredSet() != displayIDs(connected);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 7.
    clearNimbos(std::nullopt);
    // Taking the first entry of an empty list is not allowed, and the remaining steps all need a
    // real display.
    if (connected.isEmpty())
        return false;
    const NimboDisplay d = connected.first();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 8.
    NimboRestScheduleTarget absent = displayTarget(QStringLiteral("not-connected"));
    absent.appearance = NimboStyle::solid;
    absent.textOverride = customScheduleText(QStringLiteral("Unused"));
    startScheduledRest(absent);
    // With no matching display nothing may be covered, and the target's text must not stay behind
    // in the look, where a later rest could pick it up.
    if (!covers.isEmpty() || coverLook.scheduledRestText)
        return false;
    // 9.
    NimboRestScheduleTarget textTarget = displayTarget(d.identifier);
    textTarget.appearance = NimboStyle::solid;
    textTarget.textOverride = customScheduleText(QStringLiteral("Schedule test"));
    startScheduledRest(textTarget);
    observedFault |= coveredSet() != QSet<quint32>{d.displayID} || effectiveStyle() != NimboStyle::solid || !text().enabled
        || shownText(text()) != QLatin1String("Schedule test");
    if (NimboPreviewStop::requested(*this))
        return false;
    // 10, 11.
    toggleNimboText();
    // The toggle must hide the schedule's text while the rest is running. Step 23 then compares
    // the presented text with the general configuration again.
    observedFault |= text().enabled;
    clearNimbos(std::nullopt);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 12-14.
    const bool clockShown = nimboClock.enabled;
    const bool playerShown = defaults.boolValue(QStringLiteral("nimboPlayerEnabled"));
    const NimboAgendaPreferences agendaBefore = agenda().preferences();
    automationRunning = true;
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    NimboRestScheduleTarget overlayTarget = displayTarget(d.identifier);
    NimboRestScheduleOverlays overlays;
    // The clock and player overrides are the opposite of the current settings, so they cannot be
    // mistaken for them. If the clock is on in general, the rest starts with it off.
    overlays.clock = !clockShown;
    overlays.events = true;
    overlays.player = !playerShown;
    overlayTarget.overlayOverrides = overlays;
    startScheduledRest(overlayTarget);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 15, 16.
    tools.performAutomation(QStringLiteral("set_overlay"), {{QStringLiteral("overlay"), QStringLiteral("clock")},
                                                             {QStringLiteral("enabled"), clockShown}});
    tools.performAutomation(QStringLiteral("set_overlay"), {{QStringLiteral("overlay"), QStringLiteral("player")},
                                                             {QStringLiteral("enabled"), playerShown}});
    dismissAgendaCard(NimboAgendaKind::events, d.identifier);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 17.
    const std::optional<NimboRestScheduleOverlays> running = coverLook.scheduledRestOverlays;
    // Two things are compared: the rest's own overrides must have taken the changes, and the
    // general clock, player and agenda settings must read as they did before the rest.
    observedFault |= !running || running->clock != clockShown
        || presentedClock(defaultDisplayStyle(), std::nullopt).enabled != clockShown || running->player != playerShown
        || running->events != false || nimboClock.enabled != clockShown
        || defaults.boolValue(QStringLiteral("nimboPlayerEnabled")) != playerShown
        || agenda().preferences().showEvents != agendaBefore.showEvents;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 18, 19.
    const NimboAutomationResult global = tools.performAutomation(
        QStringLiteral("set_overlay"), {{QStringLiteral("overlay"), QStringLiteral("player")},
                                        {QStringLiteral("enabled"), !playerShown},
                                        {QStringLiteral("scope"), QStringLiteral("global")}});
    // Evaluated now, because the next step puts the setting back and ends the rest, after which
    // neither half could be observed.
    const bool globalChanged = defaults.boolValue(QStringLiteral("nimboPlayerEnabled")) == !playerShown
        && coverLook.scheduledRestOverlays && coverLook.scheduledRestOverlays->player == playerShown;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 20, 21.
    setNimboPlayerEnabled(playerShown);
    clearNimbos(std::nullopt);
    if (!global.isSuccess() || !globalChanged || observedFault)
        return false;
    // 23.
    const NimboTextConfiguration after = text();
    if (after.enabled != nimboText.enabled || shownText(after) != shownText(nimboText))
        return false;
    // 24.
    return testScheduledNamedStyle(d);
}

// Checks that a style named for one display beats the target's general look there, in a preview
// and in a real rest, and then that automation can store a schedule with that style. The guard
// removes the fixture and restores the settings on every return.
bool Nimbrella::testScheduledNamedStyle(const NimboDisplay &display)
{
    NimboDisplayStyle fixture(QStringLiteral("Schedule style fixture"));
    fixture.id = QUuid::createUuid();
    fixture.background = NimboStyle::ribbed;
    fixture.usesLegacyRandomBackground = false;
    fixture.appearance = NimboAppearance();
    fixture.appearance.ribbedWidth = 20;
    fixture.text = NimboTextConfiguration();
    fixture.text.enabled = true;
    fixture.text.customText = QStringLiteral("Named schedule");
    fixture.clock = NimboClockConfiguration();
    fixture.clock.enabled = true;
    fixture.clock.style = NimboClockStyle::digital;
    fixture.showsEvents = true;

    // The general part contradicts the fixture on purpose: solid instead of ribbed, text hidden
    // instead of shown, clock off instead of on. Whatever the named display shows therefore
    // reveals which side won.
    NimboRestScheduleTarget target;
    target.includesAllDisplays = true;
    target.appearance = NimboStyle::solid;
    target.textOverride = NimboRestScheduleText{NimboRestScheduleText::Kind::hidden, QString()};
    NimboRestScheduleOverlays noClock;
    noClock.clock = false;
    target.overlayOverrides = noClock;
    // Only this display gets the fixture; any others have to follow the general part above.
    target.stylePlans = {NimboRestScheduleStylePlan{NimboRestScheduleScope::specific, {display.identifier}, fixture.id}};

    const QUuid requestKey = QUuid::createUuid();
    // Identifiers travel in upper case.
    const QString styleID = fixture.id.toString(QUuid::WithoutBraces).toUpper();
    QJsonObject request{{QStringLiteral("time"), QStringLiteral("18:00")},
                        {QStringLiteral("style_id"), styleID},
                        {QStringLiteral("idempotency_key"), requestKey.toString(QUuid::WithoutBraces).toUpper()}};
    const QString schedulesKey = QStringLiteral("nimboRestSchedules");
    auto nowSeconds = [this] { return Clock::referenceSeconds(m_platform.clock().now()); };

    // 1, 2.
    const NimboAgendaPreferences agendaBefore = agenda().preferences();
    const bool wasRunning = automationRunning;
    // Two levels are needed. The outer one says whether a snapshot was taken at all, the inner one
    // whether the key had a stored value. Without the outer level, an early return would look like
    // "nothing stored" and delete the user's schedules.
    std::optional<std::optional<QVariant>> savedSchedules;
    const auto restore = qScopeGuard([&] {
        if (savedSchedules) {
            automationRunning = wasRunning;
            if (*savedSchedules)
                defaults.setValue(schedulesKey, **savedSchedules);
            else
                defaults.remove(schedulesKey);
            // The store keeps its rules in memory, so it has to read the restored value and plan
            // again, or it would go on using the rules made here.
            restSchedule().load();
            restSchedule().reschedule(nowSeconds());
        }
        clearNimbos(std::nullopt);
        displayStyles().remove(fixture.id);
        agenda().setPreferences(agendaBefore);
    });
    // The agenda is switched off although the fixture asks for events, so that the later steps can
    // show that a style alone does not bring the card up.
    NimboAgendaPreferences agendaOff = agendaBefore;
    agendaOff.enabled = false;
    agenda().setPreferences(agendaOff);
    displayStyles().save(fixture);

    // True only if the named display has the fixture's background, width, text and clock, and
    // every other covered display is solid. With a single display the last loop has nothing to
    // compare.
    auto usesNamedStyle = [&] {
        const CoverWindow *cover = covers.value(display.displayID);
        if (!cover || cover->appliedStyle != NimboStyle::ribbed)
            return false;
        if (surfacePresentation(display.identifier).second.ribbedWidth != 20)
            return false;
        const std::optional<NimboDisplayStyle> assigned = assignedPresentation(display.identifier);
        if (!assigned || assigned->id != fixture.id)
            return false;
        if (presentedText(assigned, display.identifier).text() != fixture.text.text()
            || !presentedClock(assigned, display.identifier).enabled)
            return false;
        for (const CoverWindow *other : std::as_const(covers))
            if (other->displayIdentifier != display.identifier && other->appliedStyle != NimboStyle::solid)
                return false;
        return true;
    };

    if (NimboPreviewStop::requested(*this))
        return false;
    // 3-5.
    if (previewScheduledRest(target, std::nullopt, true) || !usesNamedStyle())
        return false;
    clearNimbos(std::nullopt);
    if (!coverLook.scheduledStyleIDs.isEmpty())
        return false;
    // 6-9.
    if (startScheduledRest(target) || !usesNamedStyle())
        return false;
    // Asked while the rest is still running, since clearing the covers would end the situation
    // being tested.
    const bool agendaShown = presentsAgendaCard(NimboAgendaKind::events, display, display.identifier);
    clearNimbos(std::nullopt);
    if (agendaShown || !coverLook.scheduledStyleIDs.isEmpty())
        return false;
    // 10.
    savedSchedules = defaults.containsPersistent(schedulesKey) ? std::optional(defaults.value(schedulesKey)) : std::nullopt;
    automationRunning = true;
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 11.
    if (!tools.performAutomation(QStringLiteral("set_overlay"), {{QStringLiteral("overlay"), QStringLiteral("calendar_events")},
                                                                 {QStringLiteral("enabled"), true}})
             .isSuccess()
        || agenda().preferences().enabled || !agenda().preferences().showEvents)
        return false;
    // 12.
    const qsizetype rulesBefore = restSchedule().state().rules.size();
    const NimboAutomationResult created = tools.performAutomation(QStringLiteral("create_rest_schedule"), request);
    const QJsonValue schedule = created.result().value(QStringLiteral("schedule"));
    const QJsonValue scheduleID = schedule.toObject().value(QStringLiteral("id"));
    if (!created.isSuccess() || created.result().value(QStringLiteral("created")) != QJsonValue(true) || !schedule.isObject()
        || schedule.toObject().value(QStringLiteral("style_id")) != QJsonValue(styleID) || !scheduleID.isString())
        return false;
    // 13.
    restSchedule().load();
    restSchedule().reschedule(nowSeconds());
    const QList<NimboRestScheduleRule> &rules = restSchedule().state().rules;
    if (rules.isEmpty() || rules.constLast().styleID != fixture.id || rules.constLast().automationRequestID != requestKey)
        return false;
    // 14.
    const NimboAutomationResult replayed = tools.performAutomation(QStringLiteral("create_rest_schedule"), request);
    // Sending the identical request again must succeed without creating anything: it returns the
    // ID of the first schedule, and the list has grown by one in total.
    if (!replayed.isSuccess() || replayed.result().value(QStringLiteral("created")) != QJsonValue(false)
        || replayed.result().value(QStringLiteral("schedule")).toObject().value(QStringLiteral("id")) != scheduleID
        || restSchedule().state().rules.size() != rulesBefore + 1)
        return false;
    // 15.
    request[QStringLiteral("time")] = QStringLiteral("18:01");
    // The same key with a different time, 18:01 instead of 18:00, is no repeat and must be
    // refused, not answered with the earlier schedule.
    if (tools.performAutomation(QStringLiteral("create_rest_schedule"), request).code() != QLatin1String("idempotency_conflict"))
        return false;
    // 16.
    return tools.performAutomation(QStringLiteral("create_rest_schedule"),
                                   {{QStringLiteral("time"), QStringLiteral("18:00")},
                                    {QStringLiteral("style_id"), styleID},
                                    {QStringLiteral("show_clock"), false}})
               .code()
        == QLatin1String("conflicting_style_options");
}
