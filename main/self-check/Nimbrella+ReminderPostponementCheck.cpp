// Check: due dates of reminders moved by the person. A one-time reminder's
// time of day carried to the next day, snoozed and then moved to a date; the
// next occurrence of a daily reminder moved past the following one; a
// workday interval reminder and a continuous-use reminder moved to a
// Saturday. Every instant is passed explicitly; the engine's list and switch
// are put back afterwards.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QScopeGuard>

namespace {

std::optional<double> plannedDate(const HealthReminderState::Dates &dates, const QUuid &id)
{
    const auto found = dates.constFind(id);
    return found == dates.cend() ? std::nullopt : std::optional(*found);
}

} // namespace

bool Nimbrella::testReminderDatePostponement()
{
    HealthReminderScheduler &engine = healthReminders();
    const QList<HealthReminder> savedReminders = engine.state().reminders;
    const bool wasEnabled = engine.isEnabled();
    const auto restore = qScopeGuard([&] {
        engine.update(savedReminders);
        engine.setEnabled(wasEnabled);
    });
    engine.setEnabled(true);
    Clock &clock = m_platform.clock();
    auto current = [&clock] { return Clock::referenceSeconds(clock.now()); };
    const CalendarMath eastEight(QStringLiteral("GMT+08:00"));
    const CalendarMath calendar;
    const double now = current();
    auto persisted = [this](const QUuid &id) -> std::optional<HealthReminder> {
        const HealthReminderState state = HealthReminderState::load(defaults);
        const HealthReminder *found = state.reminder(id);
        return found ? std::optional(*found) : std::nullopt;
    };

    // A one-time reminder, snoozed, then moved to tomorrow at its own time.
    HealthReminder once = NimboReminderFixtures::custom(QStringLiteral("One-time check"), HealthReminderSchedule::once, now + 3600);
    once.storedIcon = QStringLiteral("task");
    once.setDeliveryOverride(NimboReminderDelivery::floatingWindow);
    if (!once.setCustomBody(QStringLiteral("保留这段正文")))
        return false;
    const std::optional<double> tm = once.tomorrowAtReminderTime(now, eastEight);
    const std::optional<double> tomorrow = eastEight.addingDays(now, 1);
    if (!tm || !tomorrow || !eastEight.isSameDay(*tm, *tomorrow)
        || eastEight.components(*tm).hour != eastEight.components(once.date).hour
        || eastEight.components(*tm).minute != eastEight.components(once.date).minute)
        return false;
    const CalendarMath::Components halfHourAway = calendar.components(now + 1800);
    HealthReminder daily = NimboReminderFixtures::custom(QStringLiteral("周期检查"), HealthReminderSchedule::daily, current() + 3600);
    daily.hour = halfHourAway.hour;
    daily.minute = halfHourAway.minute;
    engine.update(QList<HealthReminder>{once, daily} + savedReminders);
    if (!engine.snooze(once.id, 10) || engine.postponeOneTimeReminder(once.id, now, now)
        || engine.postponeOneTimeReminder(daily.id, *tm, now) || !engine.postponeOneTimeReminder(once.id, *tm, now))
        return false;
    HealthReminder movedOnce = once;
    movedOnce.date = *tm;
    if (persisted(once.id) != movedOnce || persisted(daily.id) != daily)
        return false;
    // The new date supersedes the snooze.
    if (plannedDate(engine.state().nextDates, once.id) != tm || engine.pendingInAppOneTimeDate(movedOnce) != tm)
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // The daily reminder's next occurrence moved to five minutes before the
    // one after the following.
    const std::optional<double> n2 = plannedDate(engine.state().nextDates, daily.id);
    const std::optional<double> nextDay = n2 ? calendar.addingDays(*n2, 1) : std::nullopt;
    const std::optional<double> dayAfter = n2 ? calendar.addingDays(*n2, 2) : std::nullopt;
    if (!n2 || !nextDay || !dayAfter)
        return false;
    const double target = *dayAfter - 300;
    if (engine.postponeNextReminder(daily.id, now, now) || !engine.postponeNextReminder(daily.id, target, now)
        || !engine.pendingPostponementIDs(now).contains(daily.id))
        return false;
    // A second move waits until the first is over, also past the moved occurrence.
    if (engine.postponeNextReminder(daily.id, target + 60, now) || engine.postponeNextReminder(daily.id, target + 60, *n2 + 1)
        || engine.pendingPostponementIDs(target + 1).contains(daily.id))
        return false;
    if (persisted(daily.id) != daily)
        return false;
    HealthReminderState afterDaily = HealthReminderState::load(defaults);
    if (plannedDate(afterDaily.plan(now, calendar, {}), daily.id) != nextDay
        || plannedDate(afterDaily.plan(*nextDay + 1, calendar, {}), daily.id) != target)
        return false;
    const std::optional<double> saturday = calendar.nextDate(now, 12, 0, 0, QSet<int>{7});
    if (!saturday)
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // A workday interval reminder and a continuous-use one moved to Saturday noon.
    HealthReminder workdays = NimboReminderFixtures::custom(QStringLiteral("Workday interval"), HealthReminderSchedule::interval, current() + 3600);
    workdays.storedWeekdays = HealthReminder::workdays();
    HealthReminder continuous = HealthReminderState::builtInReminders().constFirst();
    continuous.enabled = true;
    continuous.setCountsContinuousUse(true);
    QList<HealthReminder> list{continuous, workdays};
    for (const HealthReminder &reminder : engine.state().reminders)
        if (reminder.id != continuous.id)
            list << reminder;
    engine.update(list);
    if (!engine.postponeNextReminder(workdays.id, *saturday, now) || !engine.postponeNextReminder(continuous.id, *saturday, now))
        return false;
    const HealthReminderState afterWeekend = HealthReminderState::load(defaults);
    HealthReminderState before = afterWeekend;
    HealthReminderState after = afterWeekend;
    const HealthReminderState::Dates planA = before.plan(*saturday - 60, calendar, {});
    const HealthReminderState::Dates planB = after.plan(*saturday + 9, calendar, {});
    if (plannedDate(planA, workdays.id) != saturday || plannedDate(planA, continuous.id) != saturday)
        return false;
    // Continuous use has no calendar due date after its moved occurrence.
    if (plannedDate(planB, continuous.id))
        return false;
    const std::optional<double> nextWorkday = plannedDate(planB, workdays.id);
    return nextWorkday && HealthReminder::workdays().contains(calendar.weekday(*nextWorkday));
}
