// Check: a rest, its display leaving and its end, recorded into the rest
// history, come back through the automation tool, which refuses while the
// screen is locked.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboScenarioTools.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QJsonArray>

// Feeds three observations of one made-up rest into the history, reads them back through
// list_rest_history and repeats the request with the lock flag set. A fresh session identifier
// ties the two halves together, as it picks this rest's events out of the full list.
bool Nimbrella::testRestHistoryAutomation()
{
    // 1-4.
    const QUuid session = QUuid::createUuid();
    const QString display = QStringLiteral("history-test-display");
    NimboRestHistory &history = restHistory();
    Clock &clock = m_platform.clock();
    // Each call describes the present state, and the history derives the events: first the rest
    // with its display, then the same rest with no display connected, then no rest at all. That
    // makes three events, with the disconnection in the middle.
    history.observe(session, {display}, {{display, QStringLiteral("Fixture Display")}}, clock.now());
    history.observe(session, {display}, {}, clock.now());
    history.observe(std::nullopt, {}, {}, clock.now());

    if (NimboPreviewStop::requested(*this))
        return false;
    // 5. Only this check's rest counts: the suite keeps the history of
    // earlier runs.
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    const NimboAutomationResult listed = tools.performAutomation(QStringLiteral("list_rest_history"), {});
    const QJsonValue events = listed.result().value(QStringLiteral("events"));
    if (!listed.isSuccess() || !events.isArray())
        return false;
    QList<QJsonObject> ours;
    for (const QJsonValue &event : events.toArray()) {
        if (!event.isObject())
            return false;
        if (event.toObject().value(QStringLiteral("session_id")) == QJsonValue(uuidText(session)))
            ours << event.toObject();
    }
    // Also guards the access to index 1 below.
    if (ours.size() != 3)
        return false;
    const QJsonObject disconnect = ours.at(1);
    // The reason must be present and null; a missing key fails.
    if (disconnect.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("disconnected"))
        || !disconnect.contains(QStringLiteral("reason")) || !disconnect.value(QStringLiteral("reason")).isNull())
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 6.
    const bool wasLocked = screenIsLocked;
    screenIsLocked = true;
    const NimboAutomationResult locked = tools.performAutomation(QStringLiteral("list_rest_history"), {});
    // Put back before the result is examined, so that no return leaves the flag set.
    screenIsLocked = wasLocked;
    return NimboScenarioTools::failsWith(locked, "rest_history_unavailable");
}
