// The automation tools that list system-action schedules and their history
// and pause them.
#include "main/Nimbrella.h"

#include "main/system-schedules/NimboSystemScheduleLoop.h"
#include "platform/Platform.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// Cuts to whole seconds and writes UTC: 90.7 becomes 2001-01-01T00:01:30Z. A missing instant
// becomes JSON null, so the key stays in the object.
QJsonValue isoDate(std::optional<double> instant)
{
    if (!instant)
        return QJsonValue::Null;
    return Clock::fromReferenceSeconds(std::floor(*instant)).toUTC().toString(Qt::ISODate);
}

QJsonValue uuidValue(const std::optional<QUuid> &id)
{
    return id ? QJsonValue(id->toString(QUuid::WithoutBraces).toUpper()) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<NimboAutomationResult> Nimbrella::automationSystemScheduleTools(const NimboAutomationCall &call)
{
    // An empty result tells the caller that the tool is not one of these three, which differs from
    // a failure of one of them.
    if (call.tool != QLatin1String("list_system_action_schedules") && call.tool != QLatin1String("list_system_action_history")
        && call.tool != QLatin1String("pause_system_action_schedules"))
        return std::nullopt;
    return performSystemScheduleAutomation(call.tool, nullptr);
}

// A given store replaces the application's own for the snapshot. The wake status is then left
// null, because the wake client's reservations are not tied to that store.
NimboAutomationResult Nimbrella::performSystemScheduleAutomation(const QString &tool, NimboSystemScheduleStore *given)
{
    NimboSystemScheduleStore &store = given ? *given : systemSchedules();
    const auto unavailable = [](const QString &message) {
        return NimboAutomationResult::failure(QStringLiteral("system_actions_unavailable"), message);
    };
    NimboSystemScheduleSnapshot snapshot;
    // The snapshot is read before the tool is chosen, so an unreadable schedule file makes the
    // pause tool fail too, before it changes anything.
    try {
        snapshot = store.snapshot();
    } catch (const NimboSystemFailure &e) {
        return unavailable(e.description());
    }

    if (tool == QLatin1String("list_system_action_history")) {
        QJsonArray history;
        for (const NimboSystemHistory &record : std::as_const(snapshot.records))
            history.append(QJsonObject{{QStringLiteral("action"), NimboEnum::rawValue(record.action)},
                                       {QStringLiteral("outcome"), NimboEnum::rawValue(record.outcome)},
                                       {QStringLiteral("rule_id"), uuidValue(record.ruleID)},
                                       {QStringLiteral("at"), isoDate(record.executedAt)},
                                       {QStringLiteral("scheduled_at"), isoDate(record.scheduledAt)}});
        return NimboAutomationResult::success({{QStringLiteral("history"), history}});
    }

    // The history has been dealt with above, so whatever is not the list is the pause. It only
    // ever pauses; no tool here resumes.
    if (tool != QLatin1String("list_system_action_schedules")) {
        // Asked before anything is applied, so a refusal leaves the schedules as they were and
        // gives its own message instead of a store error.
        if (!canSetSystemSchedulesPaused(true))
            return unavailable(QStringLiteral("Pause schedules after unlocking the computer or finishing restore verification."));
        try {
            applySystemSchedulesPaused(true);
        } catch (const NimboSystemFailure &e) {
            return unavailable(e.description());
        }
        return NimboAutomationResult::success({{QStringLiteral("paused"), true}});
    }

    // One instant serves every rule and the wake status, so the entries of one answer agree with
    // each other even if a minute turns over meanwhile.
    const double now = systemScheduleNow();
    const CalendarMath calendar = snapshot.calendar();
    const NimboRestScene::Policy::SystemPlans plans = systemPlansMode();
    const bool wakeSwitch = snapshot.wakeBeforeExecution();
    // The first match wins, so the order is part of the answer: the rule's own state, then the
    // states that stop all rules, then the occurrence. A disabled rule reports disabled even while
    // the schedules are paused, and a missing occurrence is named only when none of the earlier
    // reasons holds.
    const auto blockingReason = [&](const NimboSystemRule &rule,
                                    const std::optional<NimboSystemOccurrence> &occurrence) -> std::optional<QString> {
        if (rule.importedFromMorvit)
            return QStringLiteral("morvit_takeover_required");
        if (!rule.enabled)
            return QStringLiteral("disabled");
        if (snapshot.paused)
            return QStringLiteral("master_paused");
        if (presentationProtection.isActive())
            return QStringLiteral("presentation_protection");
        // The same pause is reported under two names, so that a client can tell a meeting from
        // other modes that hold the schedules back.
        if (plans == NimboRestScene::Policy::SystemPlans::paused)
            return operationMode == OperationMode::meeting ? QStringLiteral("meeting_mode") : QStringLiteral("mode_paused");
        if (m_systemScheduleLoop->sleeping || systemScheduleTerminating)
            return QStringLiteral("scheduler_inactive");
        if (!occurrence)
            return QStringLiteral("no_upcoming_occurrence");
        const auto opposite = NimboSystemActions::opposite(rule.action);
        for (const NimboSystemRule &other : std::as_const(snapshot.rules)) {
            if (!opposite || other.id == rule.id || other.action != *opposite)
                continue;
            // The search starts a second early so that an occurrence at the very same instant is
            // found: for 1000 it looks after 999. Only an equal date is a conflict; the opposite
            // action at 1060 blocks nothing.
            const auto theirs = snapshot.nextOccurrence(other, occurrence->date - 1);
            if (theirs && theirs->date == occurrence->date)
                return QStringLiteral("wifi_conflict");
        }
        return std::nullopt;
    };

    // A rule without a wake state: the feature is missing, or the daemon's
    // service needs enabling, or nothing to say.
    NimboWakemond &client = wakemond();
    // The client answers from the reservations of its last refresh, not from this snapshot. A rule
    // it has no reservation for gets null while the service is on or still being checked.
    const auto wakeReservationStatus = [&](const QUuid &ruleID) -> QJsonValue {
        if (const auto status = client.status(ruleID, now))
            return NimboEnum::rawValue(*status);
        if (!client.isSupported())
            return NimboEnum::rawValue(NimboWakemondStatus::unavailable);
        if (client.serviceEnabled() || client.serviceChecking())
            return QJsonValue::Null;
        return NimboEnum::rawValue(NimboWakemondStatus::needsAuthorization);
    };

    QJsonArray schedules;
    for (const NimboSystemRule &rule : std::as_const(snapshot.rules)) {
        const auto occurrence = snapshot.nextOccurrence(rule, now);
        const std::optional<QString> reason = blockingReason(rule, occurrence);
        // Worked out without regard to the blocking reason. A blocked rule therefore has a null
        // next_at, while scheduled_next_at can still show when its own timetable would come round.
        std::optional<double> scheduled = rule.trigger(now, true, calendar);
        QList<int> weekdays(rule.weekdays.cbegin(), rule.weekdays.cend());
        // Sorted so that the days come out in ascending order, whatever order the rule's container
        // yields them in.
        std::sort(weekdays.begin(), weekdays.end());
        QJsonArray days;
        for (int day : weekdays)
            days.append(day);
        // Null whenever the rule would not run anyway or the wake switch is off, so a status
        // appears only where a wake-up matters.
        const QJsonValue wakeStatus = reason || given || !wakeSwitch ? QJsonValue(QJsonValue::Null) : wakeReservationStatus(rule.id);
        // The wake flag here combines the switch with the rule's own state only: it stays true for
        // an enabled rule that is held back by a pause or a meeting, while its reservation status
        // is null.
        schedules.append(QJsonObject{
            {QStringLiteral("id"), uuidValue(rule.id)},
            {QStringLiteral("action"), NimboEnum::rawValue(rule.action)},
            {QStringLiteral("enabled"), rule.enabled},
            {QStringLiteral("requires_morvit_takeover"), rule.importedFromMorvit},
            {QStringLiteral("hour"), rule.hour},
            {QStringLiteral("minute"), rule.minute},
            {QStringLiteral("weekdays"), days},
            {QStringLiteral("next_at"), isoDate(!reason && occurrence ? std::optional(occurrence->date) : std::nullopt)},
            {QStringLiteral("scheduled_next_at"), isoDate(scheduled)},
            {QStringLiteral("blocking_reason"), reason ? QJsonValue(*reason) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("wake_mac_before_execution"), wakeSwitch && rule.enabled && !rule.importedFromMorvit},
            {QStringLiteral("wake_reservation_status"), wakeStatus},
            {QStringLiteral("one_time_at"), isoDate(rule.oneTimeOccurrence(calendar))},
            {QStringLiteral("advance_notice_minutes"),
             rule.advanceNoticeMinutes ? QJsonValue(*rule.advanceNoticeMinutes) : QJsonValue(QJsonValue::Null)},
        });
    }
    // The stored pause and the meeting are separate flags and can both be true; ending the meeting
    // does not lift the stored pause. The wake flag at this level is the bare switch, before any
    // rule's state is taken into account.
    return NimboAutomationResult::success({
        {QStringLiteral("paused"), snapshot.paused},
        {QStringLiteral("paused_for_meeting"), operationMode == OperationMode::meeting},
        {QStringLiteral("wake_mac_before_execution"), wakeSwitch},
        {QStringLiteral("non_wifi_schedules_paused_for_black_screen"), false},
        {QStringLiteral("notices_suppressed_for_black_screen"), operationMode == OperationMode::blackScreen},
        {QStringLiteral("requires_running_app"), true},
        {QStringLiteral("schedules"), schedules},
    });
}
