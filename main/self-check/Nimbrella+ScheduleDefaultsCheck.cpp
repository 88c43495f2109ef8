// Check: fresh rest schedule stores, reminder schedulers, system schedule
// stores and rest power preferences start from their defaults, keep the
// shown order of rest schedules apart from the stored one, plan reminders
// with skips, snoozes and one-time dates, and read back what was changed.
// Everything lives in a throw-away suite and folder; the controller's own
// stores are not touched.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/reminders/SystemHealthReminderNotifications.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/rest/NimboRestPower.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "main/settings/NimboWeekdayPicker.h"
#include "main/shell/Localization.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/CalendarMath.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeNotificationCenter.h"

#include <QDir>
#include <QScopeGuard>
#include <QUuid>

namespace {

// Every step works on one throw-away suite and folder, with local store and scheduler objects
// built on them. Two factory lambdas build further objects on the same suite, which is how the
// code tells a value that was really stored from one that only lives in memory. The parts depend
// on their order: A and B compare untouched defaults, C and D change rules and reminders, and E
// reads back, through new objects, what D and E wrote. The first mismatch ends the run with false,
// and a scope guard removes the suite and folder on the way out.
NimboRestScheduleRule scheduleDefaultsRule(const QString &name, double now)
{
    NimboRestScheduleRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.isEnabled = true;
    rule.frequency = NimboRestScheduleRule::Repeat::once;
    rule.scope = NimboRestScheduleScope::selected;
    rule.date = now + 3600;
    // Counted from midnight, 1080 is 18:00 (18 * 60).
    rule.minuteOfDay = 1080;
    rule.days = NimboRestScheduleRule::weekdays();
    return rule;
}

} // namespace

bool Nimbrella::testScheduleAndReminderDefaults()
{
    Clock &clock = m_platform.clock();
    // Reads the clock again at each call, so later steps compare against the current time and not
    // the time the check began.
    auto now = [&clock] { return Clock::referenceSeconds(clock.now()); };
    // The random part gives each run its own domain and folder, so nothing left by another run can
    // pass for a default.
    const QString name = QStringLiteral("local.prototype.nimbrella.schedule-defaults-test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = QDir(QDir::tempPath()).filePath(name);
    if (!QDir().mkpath(folder))
        return false;
    UserDefaults suite(name, folder);
    // Declared after the suite but before the stores, so on return the stores are destroyed first,
    // then this guard runs while the suite is still alive.
    const auto cleanUp = qScopeGuard([&] {
        suite.removePersistentDomain(name);
        QDir(folder).removeRecursively();
    });
    // The reminders of this check never reach the user's notifications.
    FakeNotificationCenter center(clock);
    SystemHealthReminderNotifications transport(center);
    auto makeScheduler = [&] { return std::make_unique<HealthReminderScheduler>(suite, transport, &center, clock); };
    // The start callback does nothing and returns nullopt, so a rule that came due here would
    // cover no display.
    auto makeStore = [&] {
        return std::make_unique<NimboRestScheduleStore>(suite, clock, nullptr,
                                                        [](const NimboRestScheduleTarget &) { return std::nullopt; });
    };
    std::unique_ptr<NimboRestScheduleStore> store = makeStore();
    std::unique_ptr<HealthReminderScheduler> scheduler = makeScheduler();
    NimboSystemScheduleStore systemStore(folder);
    const CalendarMath calendar;

    // A.
    const QString separator = QStringLiteral(" · ");
    if (NimboWeekdayPicker::summary(NimboRestScheduleRule::everyDay(), separator) != L("每天")
        || NimboWeekdayPicker::summary(NimboRestScheduleRule::weekdays(), separator) != L("工作日")
        || NimboWeekdayPicker::summary(NimboRestScheduleRule::weekend(), separator) != L("周末"))
        return false;
    // The expected text is built in the picker's own day order, so it holds whichever day the week
    // begins with. Day numbers start at 1 and the names at index 0: day 2 takes name 1, day 4
    // takes name 3.
    QStringList twoDays;
    for (int day : NimboWeekdayPicker::dayOrder())
        if (day == 2 || day == 4)
            twoDays << NimboWeekdayPicker::dayNames().value(day - 1);
    if (NimboWeekdayPicker::summary({2, 4}, separator) != twoDays.join(separator))
        return false;
    // A requested stop returns the same false as a failed comparison, and the guard still cleans
    // up.
    if (NimboPreviewStop::requested(*this))
        return false;
    // B.
    if (store->state().isEnabled || scheduler->snoozeMinutes() != 9
        || scheduler->deliveries().health != NimboReminderDelivery::screenOverlay
        || scheduler->deliveries().custom != NimboReminderDelivery::floatingWindow || !systemStore.snapshot().paused
        || !scheduler->isEnabled())
        return false;
    // The scheduler as a whole starts switched on while each reminder in it starts off. D1 relies
    // on this when it expects an empty plan.
    for (const HealthReminder &reminder : scheduler->state().reminders)
        if (reminder.enabled)
            return false;
    if (NimboRestPowerPreferences::fromDefaults(suite).maximumMinutes != 0)
        return false;
    if (NimboPreviewStop::requested(*this))
        return false;
    // C.
    const NimboRestScheduleRule first = scheduleDefaultsRule(QStringLiteral("QA first plan"), now());
    const NimboRestScheduleRule second = scheduleDefaultsRule(QStringLiteral("QA second plan"), now());
    store->saveRule(first);
    store->saveRule(second);
    // The first rule is already at the top, so moving it up by one must leave the order as it was.
    store->moveDisplayedRule(first.id, -1);
    if (NimboReminderFixtures::ids(store->displayedRules()) != QList<QUuid>{first.id, second.id})
        return false;
    // This move does change something: first, second becomes second, first. Loading afterwards
    // takes the order from the suite instead of from memory.
    store->moveDisplayedRule(second.id, -1);
    store->load();
    store->reschedule(now());
    // The stored list must still read first, second while the shown one reads second, first. Both
    // rules are enabled and dated an hour ahead, yet there is no next run, because the store
    // itself is off.
    if (store->state().isEnabled || store->nextRun() || NimboReminderFixtures::ids(store->state().rules) != QList<QUuid>{first.id, second.id}
        || NimboReminderFixtures::ids(store->displayedRules()) != QList<QUuid>{second.id, first.id})
        return false;
    if (NimboPreviewStop::requested(*this))
        return false;
    // D1.
    if (!HealthReminderState(scheduler->state()).plan(now(), calendar, {}).isEmpty())
        return false;
    // D2, D3.
    scheduler->setEnabled(false);
    if (makeScheduler()->isEnabled())
        return false;
    // Resetting must bring the switch back on both in this object and in one built afterwards.
    scheduler->reset();
    if (!scheduler->isEnabled() || !makeScheduler()->isEnabled())
        return false;
    if (NimboPreviewStop::requested(*this))
        return false;
    // D4.
    if (!store->state().isEnabled) {
        // The saved switch is what the new store in E4 has to find.
        store->setEnabled(true);
        store->save();
        store->reschedule(now());
    }
    // D5.
    suite.setValue(QStringLiteral("healthReminderSnoozeMinutes"), qint64(17));
    if (scheduler->onChange)
        scheduler->onChange();
    if (NimboPreviewStop::requested(*this))
        return false;
    // D6.
    const HealthReminder skipped = NimboReminderFixtures::custom(QStringLiteral("Skip today"), HealthReminderSchedule::daily, now() + 3600);
    const HealthReminder other = NimboReminderFixtures::custom(QStringLiteral("Other reminder"), HealthReminderSchedule::daily, now() + 3600);
    scheduler->update({skipped, other});
    scheduler->suppressToday(skipped.id);
    const double today = calendar.startOfDay(now());
    // Planning from midnight instead of now keeps today's times ahead of the planning moment, so
    // only the skip can push a reminder to tomorrow. The second reminder is the control: it must
    // still fall on today.
    const HealthReminderState::Dates planned = HealthReminderState(scheduler->state()).plan(today, calendar, {});
    const std::optional<double> tomorrow = calendar.addingDays(today, 1);
    if (!planned.contains(skipped.id) || !planned.contains(other.id) || !tomorrow
        || !calendar.isSameDay(planned.value(skipped.id), *tomorrow) || !calendar.isSameDay(planned.value(other.id), today))
        return false;
    // D7.
    const HealthReminder deferred = NimboReminderFixtures::custom(QStringLiteral("Keep deferred once"), HealthReminderSchedule::once, now() + 60);
    scheduler->update({deferred});
    scheduler->setEnabled(true);
    if (!scheduler->snooze(deferred.id, 9) || !scheduler->state().nextDates.contains(deferred.id))
        return false;
    const double w = scheduler->state().nextDates.value(deferred.id);
    if (w <= now())
        return false;
    if (NimboPreviewStop::requested(*this))
        return false;
    // D8.
    HealthReminderState loaded = HealthReminderState::load(suite);
    // Planned a minute after the snoozed date, with the reminder named in the last argument, the
    // loaded state must still give exactly that date. A missing entry yields -1 and fails as well.
    if (loaded.plan(w + 60, calendar, {deferred.id}).value(deferred.id, -1) != w)
        return false;
    const HealthReminder *kept = loaded.reminder(deferred.id);
    // Snoozing moves only the next date: the reminder stays enabled and keeps the date it was
    // created with.
    if (!kept || !kept->enabled || kept->date != deferred.date)
        return false;
    // D9.
    scheduler->suppressToday(deferred.id);
    // For a one-time reminder, skipping today leaves no later day to move to, so the stored state
    // must plan nothing for it and have it disabled.
    loaded = HealthReminderState::load(suite);
    if (loaded.plan(w + 60, calendar, {deferred.id}).contains(deferred.id))
        return false;
    // Must be looked up again, because the state the earlier pointer led into has just been
    // replaced.
    kept = loaded.reminder(deferred.id);
    if (!kept || kept->enabled)
        return false;
    if (NimboPreviewStop::requested(*this))
        return false;
    // E1-E3.
    suite.setValue(QStringLiteral("healthReminderDelivery"), QStringLiteral("systemNotification"));
    suite.setValue(QStringLiteral("healthReminderHealthDelivery"), QStringLiteral("floatingWindow"));
    systemStore.setPaused(false);
    NimboRestPowerPreferences power;
    power.mode = NimboRestPowerMode::keepDisplayAwake;
    power.onlyOnAC = false;
    power.lowBatteryPercent = 20;
    power.maximumMinutes = 120;
    suite.setValue(NimboRestPowerPreferences::defaultsKey, power.encoded());
    if (NimboPreviewStop::requested(*this))
        return false;
    // E4.
    const auto freshScheduler = makeScheduler();
    // The enabled switch comes from D4, the 17 minutes from D5 and the deliveries from E1 and E2.
    // New objects are used because the old ones could answer from memory.
    if (!makeStore()->state().isEnabled || freshScheduler->snoozeMinutes() != 17
        || freshScheduler->deliveries().health != NimboReminderDelivery::floatingWindow
        || freshScheduler->deliveries().custom != NimboReminderDelivery::systemNotification)
        return false;
    // E5, E6.
    if (NimboRestPowerPreferences::fromDefaults(suite).maximumMinutes != 120)
        return false;
    // A second store on the same folder must find the unpaused state, which differs from the
    // paused default.
    return !NimboSystemScheduleStore(folder).snapshot().paused;
}
