/*
 * Runs a real scheduler on fakes, so that tests control time, idle state and notifications. A test
 * calls make(), adds followSession() if it needs system events, switches a reminder on and moves
 * the clock with advance(). Queued work is drained by settle() after each of these steps that can
 * cause some, so results can be read at once from presented, changes and the notification centre.
 * The scheduler pointer is null until make() has run.
 */
#pragma once

#include "ReminderTestSupport.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/HealthReminderState.h"
#include "main/reminders/SystemHealthReminderNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeInputMonitor.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakeSessionMonitor.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

// A scheduler over a fake clock (Monday 2026-01-05 10:00 in Berlin), a fake
// notification centre and a fake idle time; the presentation handler records
// what it is handed.
class SchedulerTest : public ::testing::Test
{
protected:
    // The order of the members matters: the centre takes the clock and the transport takes the
    // centre, and the scheduler, declared after them all, is destroyed before the objects it
    // refers to.
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone("Europe/Berlin"))};
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    FakeNotificationCenter center{clock};
    SystemHealthReminderNotifications transport{center};
    FakeInputMonitor input;
    FakeSessionMonitor session;
    std::unique_ptr<HealthReminderScheduler> scheduler;
    QList<QUuid> presented;
    // The answer the presentation handler gives the scheduler; a test sets it to false to play a
    // presentation that is turned down.
    bool accepts = true;
    int changes = 0;

    static const HealthReminder &builtIn(int i) { return HealthReminderState::builtInReminders().at(i); }
    static QUuid waterID() { return builtIn(1).id; }
    double now() const { return Clock::referenceSeconds(clock.now()); }

    // With false the scheduler is built but not started. A second call models a restart on the
    // same defaults; the new scheduler is constructed before the assignment destroys the old one.
    void make(bool startIt = true)
    {
        scheduler = std::make_unique<HealthReminderScheduler>(*defaults, transport, &center, clock, &input);
        scheduler->setCalendarProvider([] { return berlin(); });
        // The callbacks are set before start(), so whatever starting causes is already recorded.
        scheduler->onChange = [this] { ++changes; };
        scheduler->onPresentation = [this](const HealthReminder &r) {
            presented.append(r.id);
            return accepts;
        };
        if (startIt) {
            scheduler->start();
            settle();
        }
    }

    // Sleep, wake, clock and zone changes reach the centre and the scheduler
    // as they do in the program (the platform and the controller wire them).
    void followSession()
    {
        center.followSession(session);
        using Event = HealthReminderScheduler::EnvironmentEvent;
        // The lambdas read the scheduler pointer when a signal arrives, so they keep working after
        // another make() has replaced it.
        const auto tell = [this](Event event) { return [this, event] { scheduler->presentationEnvironmentChanged(event); }; };
        QObject::connect(&session, &SessionMonitor::systemWillSleep, &center, tell(Event::willSleep));
        QObject::connect(&session, &SessionMonitor::systemDidWake, &center, tell(Event::didWake));
        const auto changed = [this] { scheduler->refreshAfterSystemChange(); };
        QObject::connect(&session, &SessionMonitor::clockChanged, &center, changed);
        QObject::connect(&session, &SessionMonitor::timeZoneChanged, &center, changed);
    }

    // Runs queued work (the refresh worker, sampling, delivery tasks).
    void settle()
    {
        // Delivers queued calls only; timers do not fire here. The rounds are bounded, so work
        // that keeps queueing more cannot hang a test.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    void advance(double seconds, double step = 1.0)
    {
        // Moves in small steps so the scheduler can react at the moments in between, not just at
        // the end. The last step is shortened: 2.5 seconds become 1, 1 and 0.5. A step must be
        // greater than zero or the loop does not end.
        for (double done = 0; done < seconds; done += step) {
            clock.advance(std::min(step, seconds - done));
            settle();
        }
    }

    // The water reminder on every day, delivered by system notification.
    void enableWater(NimboReminderDelivery delivery = NimboReminderDelivery::systemNotification)
    {
        NimboReminderDeliveries d;
        d.health = delivery;
        scheduler->setDeliveries(d, true);
        // Changes a copy of the list and hands it back through update(), so the scheduler sees the
        // change as an edit. Clearing the weekdays means every day.
        QList<HealthReminder> list = scheduler->state().reminders;
        for (HealthReminder &r : list)
            if (r.id == waterID()) {
                r.enabled = true;
                r.storedWeekdays.reset();
            }
        scheduler->update(list);
        settle();
    }

    // Identifiers are matched by their ending, so requests with different prefixes are all found
    // for one reminder.
    QList<NotificationRequest> pendingFor(const QUuid &id) const
    {
        QList<NotificationRequest> found;
        for (const NotificationRequest &r : center.pendingRequests())
            if (r.identifier.endsWith(uuidText(id)))
                found.append(r);
        return found;
    }
};
