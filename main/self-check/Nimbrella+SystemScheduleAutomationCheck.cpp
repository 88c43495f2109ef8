// Check: how the automation interface reports scheduled system actions (next
// run, why a rule is held back, the run history), on a throw-away store in a
// temporary folder so that the user's schedules are never touched.
#include "main/Nimbrella.h"
#include "main/self-check/NimboPreviewStop.h"

#include "main/system-schedules/NimboSystemRule.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>

// The reasons for holding a rule back are raised one at a time, each removed before the next, so
// that every answer has a single expected cause. The tool is given the temporary store by pointer,
// but the operation mode, presentation protection and rest scene are this object's own members, so
// they are changed here and put back by the guard.
bool Nimbrella::testSystemScheduleAutomation()
{
    // 1.
    const QString folder = QDir(QDir::tempPath()).filePath(
        QStringLiteral("nimbrella-system-mcp-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    NimboSystemScheduleStore store(folder);
    const OperationMode savedMode = operationMode;
    const NimboPresentationProtection savedProtection = presentationProtection;
    const std::optional<NimboRestScene> savedScene = activeRestScene;
    const auto restore = qScopeGuard([&] {
        operationMode = savedMode;
        presentationProtection = savedProtection;
        activeRestScene = savedScene;
        QDir(folder).removeRecursively();
    });
    auto rule = [](NimboSystemAction action, int hour, int minute, bool enabled, bool imported) {
        NimboSystemRule made;
        made.id = QUuid::createUuid();
        made.action = action;
        made.hour = hour;
        made.minute = minute;
        // With all seven weekdays set, an enabled rule has a coming run whatever day the test is
        // started.
        made.weekdays = {1, 2, 3, 4, 5, 6, 7};
        made.enabled = enabled;
        made.importedFromMorvit = imported;
        return made;
    };
    const NimboSystemRule r1 = rule(NimboSystemAction::connectWifi, 23, 59, true, false);
    // Same minute as r1 with the opposite action. It is saved only in step 12, because r1 would be
    // held back by the conflict from the start.
    const NimboSystemRule r2 = rule(NimboSystemAction::disconnectWifi, 23, 59, true, false);
    const NimboSystemRule r3 = rule(NimboSystemAction::lockScreen, 20, 9, false, false);
    // Both disabled and imported, so two reasons apply and step 7 can tell which one is reported.
    const NimboSystemRule r4 = rule(NimboSystemAction::shutdown, 20, 10, false, true);
    NimboRestScene pausing;
    pausing.id = QUuid::createUuid();
    pausing.name = QStringLiteral("System MCP test");
    pausing.savedPolicy = NimboRestScene::Policy{false, false, NimboRestScene::Policy::SystemPlans::paused, false};

    if (NimboPreviewStop::requested(*this))
        return false;
    // The rule's row as the tool lists it on the throw-away store.
    auto read = [&](const NimboSystemRule &wanted) -> std::optional<QJsonObject> {
        const NimboAutomationResult listed =
            performSystemScheduleAutomation(QStringLiteral("list_system_action_schedules"), &store);
        const QJsonValue rows = listed.result().value(QStringLiteral("schedules"));
        if (!listed.isSuccess() || !rows.isArray())
            return std::nullopt;
        for (const QJsonValue &row : rows.toArray())
            if (row.isObject() && row.toObject().value(QStringLiteral("id")) == QJsonValue(uuidText(wanted.id)))
                return row.toObject();
        return std::nullopt;
    };
    auto blockedBy = [&](const NimboSystemRule &wanted, const char *reason) {
        const std::optional<QJsonObject> row = read(wanted);
        return row && row->value(QStringLiteral("blocking_reason")) == QJsonValue(QLatin1String(reason));
    };
    auto nextAtIsDate = [](const std::optional<QJsonObject> &row) {
        return row && row->value(QStringLiteral("next_at")).isString();
    };
    const QString detail = NimboSystemScheduleError(NimboSystemScheduleError::Kind::invalidRule).description();
    // Asks for the time at each use, so a claim and its finish each get their own moment.
    auto at = [this] { return systemScheduleNow(); };

    // A store call that throws NimboSystemFailure ends the check as not passed, and the guard
    // still restores the state.
    try {
        // 2, 3.
        operationMode = OperationMode::daily;
        presentationProtection = NimboPresentationProtection();
        activeRestScene = std::nullopt;
        store.save(r1, false);
        store.save(r3, false);
        store.save(r4, false);
        // 4. A store without a file starts paused.
        std::optional<QJsonObject> row = read(r1);
        // Two times are reported: scheduled_next_at says when the rule is planned, next_at when it
        // will really run. While the store is paused the first is filled and the second null.
        if (!row || row->isEmpty() || !row->value(QStringLiteral("scheduled_next_at")).isString()
            || !row->value(QStringLiteral("next_at")).isNull() || !blockedBy(r1, "master_paused"))
            return false;
        // 5.
        store.setPaused(false);
        row = read(r1);
        // Once nothing holds the rule back, next_at is filled and the reason becomes null.
        if (!nextAtIsDate(row) || !row->value(QStringLiteral("blocking_reason")).isNull())
            return false;
        // 6, 7. Imported from Morvit goes before disabled.
        if (!blockedBy(r3, "disabled") || !blockedBy(r4, "morvit_takeover_required"))
            return false;
        // 8, 9. Meeting mode holds system actions back; black screen does not.
        operationMode = OperationMode::meeting;
        if (!blockedBy(r1, "meeting_mode"))
            return false;
        operationMode = OperationMode::blackScreen;
        if (!nextAtIsDate(read(r1)))
            return false;
        // 10, 11.
        operationMode = OperationMode::daily;
        presentationProtection.update(true, true, m_platform.clock().now());
        if (!blockedBy(r1, "presentation_protection"))
            return false;
        // Ends the protection before the pausing scene is set; otherwise two reasons would apply
        // at once.
        presentationProtection.update(false, true, m_platform.clock().now());
        activeRestScene = pausing;
        if (!blockedBy(r1, "mode_paused"))
            return false;
        // 12. Wi-Fi on and off at the same minute.
        activeRestScene = std::nullopt;
        store.save(r2, false);
        row = read(r1);
        // r1 itself has not changed: saving its opposite at 23:59 is enough to take away its next
        // run.
        if (!row || !row->value(QStringLiteral("next_at")).isNull() || !blockedBy(r1, "wifi_conflict"))
            return false;
        // 13-16. One run that succeeded, one that failed.
        const std::optional<NimboSystemClaim> claim1 = store.claimManual(r1.id, NimboSystemAction::connectWifi, at());
        if (!claim1)
            return false;
        if (claim1->action != NimboSystemAction::connectWifi) {
            // The claim is closed as failed before returning, so it is not left open in the store.
            store.finish(*claim1, NimboMorvitExecutionOutcome::failed, detail, at());
            return false;
        }
        store.finish(*claim1, NimboMorvitExecutionOutcome::success, std::nullopt, at());
        const std::optional<NimboSystemClaim> claim2 = store.claimManual(r2.id, NimboSystemAction::disconnectWifi, at());
        if (!claim2)
            return false;
        // The failed run carries a description as its detail, while the successful one passes
        // none.
        store.finish(*claim2, NimboMorvitExecutionOutcome::failed, detail, at());
    } catch (const NimboSystemFailure &) {
        return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 17-19.
    const NimboAutomationResult history = performSystemScheduleAutomation(QStringLiteral("list_system_action_history"), &store);
    const QJsonValue records = history.result().value(QStringLiteral("history"));
    if (!history.isSuccess() || !records.isArray())
        return false;
    auto recorded = [&](const NimboSystemRule &wanted, const char *outcome) {
        const QJsonArray list = records.toArray();
        return std::any_of(list.begin(), list.end(), [&](const QJsonValue &record) {
            // Rule and outcome must match in the same record, so one rule's success cannot stand
            // in for the other's.
            return record.toObject().value(QStringLiteral("rule_id")) == QJsonValue(uuidText(wanted.id))
                && record.toObject().value(QStringLiteral("outcome")) == QJsonValue(QLatin1String(outcome));
        });
    };
    return recorded(r1, "success") && recorded(r2, "failed");
}
