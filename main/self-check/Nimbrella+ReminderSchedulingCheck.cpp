// Check: custom reminders made, edited and switched through the tools: a
// weekly reminder at a time of day, a repeated request under the same key,
// renaming, a move to a date, switching off and on, and the refusal of past
// dates. Its caller saves and restores the reminder list.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QJsonArray>

#include <cstdio>

namespace {

// A missing key yields an undefined value, which is not a string, so it fails here even when the
// expected text is empty.
bool hasString(const QJsonObject &object, const QString &key, const QString &expected)
{
    const QJsonValue value = object.value(key);
    return value.isString() && value.toString() == expected;
}

// The type test matters most when false is expected: toBool() also returns false for a missing key
// or a value of another type, which would then pass.
bool hasBool(const QJsonObject &object, const QString &key, bool expected)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool() == expected;
}

// JSON numbers are read as doubles, so the expected integer is converted and compared exactly;
// small values such as hour 9 or minute 30 have no rounding.
bool hasInt(const QJsonObject &object, const QString &key, qint64 expected)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() && value.toDouble() == double(expected);
}

// Arrays compare element by element, so the order of the days counts: 2, 4 does not equal 4, 2.
bool hasWeekdays(const QJsonObject &object, const QJsonArray &expected)
{
    const QJsonValue value = object.value(QStringLiteral("weekdays"));
    return value.isArray() && value.toArray() == expected;
}

// Flushed at once, because output to a pipe or file is buffered and a line could be lost if the
// process ended abruptly.
void reportSchedulingLine(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

// Follows one reminder through creation, a repeated request, renaming, a refused date, a move and
// switching, then tries to enable a second one that is already over. Later steps need the state
// left by earlier ones, so their order is fixed. A failed stage prints its own line and returns
// false; a requested stop returns false without one.
bool Nimbrella::testAutomationReminderScheduling()
{
    auto tool = [this](const char *name, const QJsonObject &arguments) {
        return NimboPreviewStop::tool(*this, QLatin1String(name), arguments);
    };
    // Sent as the idempotency key and afterwards as the reminder_id, so every later call relies on
    // the created reminder taking this key as its identifier.
    const QString key = uuidText(QUuid::createUuid());
    // Days are numbered from Sunday as 1, which makes Monday 2 and Wednesday 4.
    const QJsonArray mondayAndWednesday{2, 4};
    const QJsonObject weekly{{QStringLiteral("title"), QStringLiteral("QA weekly")},
                             {QStringLiteral("time"), QStringLiteral("09:30")},
                             {QStringLiteral("weekdays"), mondayAndWednesday},
                             {QStringLiteral("idempotency_key"), key}};
    const QJsonObject switchOff{{QStringLiteral("reminder_id"), key}, {QStringLiteral("enabled"), false}};
    const QJsonObject switchOn{{QStringLiteral("reminder_id"), key}, {QStringLiteral("enabled"), true}};

    // A weekly reminder, and the same request again.
    const auto weeklyCreation = [&] {
        // A weekly reminder is reported with the schedule "daily" plus its weekdays; there is no
        // separate weekly kind in the answer, and 09:30 comes back split into hour 9 and minute
        // 30.
        const auto first = tool("create_reminder", weekly);
        const QJsonObject reminder = first.result().value(QStringLiteral("reminder")).toObject();
        if (!first.isSuccess() || !first.result().value(QStringLiteral("reminder")).isObject()
            || !hasString(reminder, QStringLiteral("schedule"), QStringLiteral("daily")) || !hasWeekdays(reminder, mondayAndWednesday)
            || !hasInt(reminder, QStringLiteral("hour"), 9) || !hasInt(reminder, QStringLiteral("minute"), 30))
            return false;
        // The retry has to succeed and not be an error, but with created false, which tells the
        // client that no second reminder was made.
        const auto again = tool("create_reminder", weekly);
        return again.isSuccess() && hasBool(again.result(), QStringLiteral("created"), false);
    };
    if (!weeklyCreation()) {
        reportSchedulingLine("reminderAutomation weekly creation or retry failed");
        return false;
    }

    // Editing and switching.
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // ISO text in this format drops fractions of a second; a whole day of distance keeps both
    // dates clearly on their side of now.
    const QString future = Clock::fromReferenceSeconds(now + 86400).toUTC().toString(Qt::ISODate);
    const QString past = Clock::fromReferenceSeconds(now - 86400).toUTC().toString(Qt::ISODate);
    const auto editing = [&] {
        // Switched off before renaming, so that the rename can be seen to leave both the switch
        // and the weekdays alone.
        auto off = tool("set_reminder_enabled", switchOff);
        if (!off.isSuccess() || !hasBool(off.result(), QStringLiteral("enabled"), false))
            return false;
        const auto renamed = tool("update_reminder", {{QStringLiteral("reminder_id"), key}, {QStringLiteral("title"), QStringLiteral("QA renamed")}});
        if (!renamed.isSuccess() || !hasString(renamed.result(), QStringLiteral("title"), QStringLiteral("QA renamed"))
            || !hasBool(renamed.result(), QStringLiteral("enabled"), false) || !hasWeekdays(renamed.result(), mondayAndWednesday))
            return false;
        const auto backwards = tool("update_reminder", {{QStringLiteral("reminder_id"), key}, {QStringLiteral("at"), past}});
        if (backwards.isSuccess() || backwards.code() != QLatin1String("date_in_past"))
            return false;
        // A move to a date does more than a rename: it turns the weekly reminder into a one-time
        // one and switches it on again, although it was off.
        const auto moved = tool("update_reminder", {{QStringLiteral("reminder_id"), key}, {QStringLiteral("at"), future}});
        if (!moved.isSuccess() || !hasBool(moved.result(), QStringLiteral("enabled"), true)
            || !hasString(moved.result(), QStringLiteral("schedule"), QStringLiteral("once")))
            return false;
        off = tool("set_reminder_enabled", switchOff);
        if (!off.isSuccess() || !hasBool(off.result(), QStringLiteral("enabled"), false))
            return false;
        // Enabling works here because the one-time date is still a day ahead; the expired reminder
        // below is the opposite case.
        const auto on = tool("set_reminder_enabled", switchOn);
        return on.isSuccess() && hasBool(on.result(), QStringLiteral("enabled"), true);
    };
    if (!editing()) {
        reportSchedulingLine("reminderAutomation editing or enabling failed");
        return false;
    }

    if (NimboPreviewStop::requested(*this))
        return false;
    // A one-time reminder whose time has passed stays off.
    const HealthReminder expired = NimboReminderFixtures::custom(
        QStringLiteral("QA expired"), HealthReminderSchedule::once, Clock::referenceSeconds(m_platform.clock().now()) - 3600, false);
    HealthReminderScheduler &engine = healthReminders();
    // Added to the engine directly, since update_reminder refuses past dates as shown above;
    // appending keeps the reminders already in the list.
    engine.update(engine.state().reminders + QList<HealthReminder>{expired});
    const auto refused = tool("set_reminder_enabled", {{QStringLiteral("reminder_id"), uuidText(expired.id)}, {QStringLiteral("enabled"), true}});
    // Read back from the saved settings, so the refusal is checked against what was stored and not
    // only against the tool's answer.
    const HealthReminderState stored = HealthReminderState::load(defaults);
    const HealthReminder *kept = stored.reminder(expired.id);
    // The error code alone is not enough: the reminder must also still exist in the saved list and
    // still be off.
    if (!refused.isSuccess() && refused.code() == QLatin1String("date_in_past") && kept && !kept->enabled) {
        reportSchedulingLine("reminderAutomation=true");
        return true;
    }
    reportSchedulingLine("reminderAutomation expired reminder was enabled");
    return false;
}
