// Continuous-use sampling: a reminder that counts use of the computer
// becomes due after its interval of use without a 300 s break.

#include "main/reminders/HealthReminderScheduler.h"

#include "platform/Clock.h"
#include "platform/InputMonitor.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace {
// Reconciliation calls updateContinuousUseTimer, which keeps a repeating timer while at least one
// reminder is a candidate. A tick queues a sample that compares uptime with idle time and keeps,
// per reminder, the start of the current stretch of use. Once the stretch reaches the threshold
// and input is recent, the reminder goes to onPresentation first, and to a system notification
// only if that does not take it. m_lastPresented is shared with the dated reminders, so that one
// occurrence is not shown along two paths.
constexpr qint64 kSamplingIntervalMs = 10000;
constexpr double kBreak = 300.0;
constexpr double kRecentInput = 20.0;
} // namespace

QList<HealthReminder> HealthReminderScheduler::continuousUseCandidates(double now, bool systemAllowed) const
{
    QList<HealthReminder> candidates;
    if (!continuousUseEnvironmentAvailable())
        return candidates;
    if (m_state.pausedUntil && *m_state.pausedUntil > now)
        return candidates;
    const CalendarMath &cal = calendar();
    for (const HealthReminder &r : m_state.reminders) {
        const bool reachable = presentsInApp(r)
            || (systemAllowed && effectiveDelivery(r) == NimboReminderDelivery::systemNotification);
        if (!reachable || !r.canSchedule() || !r.countsContinuousUse())
            continue;
        // An entry here excludes the reminder whatever its time, while a postponed occurrence
        // below excludes it only until its target.
        if (m_state.snoozedUntil && m_state.snoozedUntil->contains(r.id))
            continue;
        if (m_state.postponedOccurrences && m_state.postponedOccurrences->contains(r.id)
            && (*m_state.postponedOccurrences)[r.id].target > now)
            continue;
        if (m_state.suppressedOnDate && m_state.suppressedOnDate->contains(r.id)
            && cal.isSameDay(m_state.suppressedOnDate->value(r.id), now))
            continue;
        if (!r.intervalWindowContaining(now, cal))
            continue;
        candidates.append(r);
    }
    return candidates;
}

void HealthReminderScheduler::updateContinuousUseTimer(bool allowed, double now)
{
    if ((!allowed && !presentsInApp()) || continuousUseCandidates(now, allowed).isEmpty()) {
        stopContinuousUseSampling();
        return;
    }
    // reconcile() comes here at the end of a full pass; keeping the running timer stops frequent
    // passes from pushing the next tick back.
    if (m_continuousUseTimer)
        return;
    m_continuousUseTimer = m_clock.createTimer();
    m_continuousUseTimer->setSingleShot(false);
    connect(m_continuousUseTimer.get(), &ClockTimer::timeout, this, &HealthReminderScheduler::requestContinuousUseSample);
    m_continuousUseTimer->start(kSamplingIntervalMs);
    requestContinuousUseSample();
}

void HealthReminderScheduler::requestContinuousUseSample()
{
    QPointer<HealthReminderScheduler> self(this);
    QMetaObject::invokeMethod(this, [self] { if (self) self->sampleContinuousUse(); }, Qt::QueuedConnection);
}

void HealthReminderScheduler::sampleContinuousUse()
{
    // 1.
    const double now = this->now();
    const bool systemAllowed = !m_suppressesSystemPresentation && systemAuthorized();
    const QList<HealthReminder> candidates = continuousUseCandidates(now, systemAllowed);
    // 2.
    if ((!systemAllowed && !presentsInApp()) || candidates.isEmpty()) {
        stopContinuousUseSampling();
        refresh();
        return;
    }
    // 3.
    QSet<QUuid> ids;
    for (const HealthReminder &r : candidates)
        ids.insert(r.id);
    // A reminder that drops out, for instance by being snoozed, loses its session and counts from
    // zero when it returns.
    m_continuousUseSessions.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); });
    // 4. One reading of each for the whole sample.
    const double uptime = m_clock.uptime();
    // NaN stands for an unknown idle time; the finite check in the loop turns it into a session
    // reset.
    const double idle = m_input ? m_input->idleSeconds().value_or(std::numeric_limits<double>::quiet_NaN())
                                : std::numeric_limits<double>::quiet_NaN();
    // 5.
    for (const HealthReminder &reminder : candidates) {
        const double threshold = double(reminder.intervalMinutes) * 60.0;
        ContinuousUseSession &session = m_continuousUseSessions[reminder.id];
        if (!std::isfinite(uptime) || !std::isfinite(idle) || idle < 0 || threshold <= 0) {
            session = ContinuousUseSession();
            continue;
        }
        // An uptime that ran backwards, or 300 s without a sample, leaves a stretch nobody
        // observed, so it cannot count as use.
        bool gap = session.lastSample && (*session.lastSample > uptime || uptime - *session.lastSample >= kBreak);
        const double inputAt = std::max(0.0, uptime - idle);
        const std::optional<double> previousInput = session.lastInput;
        session.lastSample = uptime;
        session.lastInput = inputAt;
        if (idle >= kBreak) {
            session.startedAt.reset();
            continue;
        }
        // Catches a break that ended between two samples: idle 295 at uptime 1295 puts the input
        // at 1000, idle 2 at 1305 puts it at 1303, and 303 s lie between them.
        if (previousInput && inputAt - *previousInput >= kBreak)
            gap = true;
        if (gap)
            session.startedAt = inputAt;
        else if (!session.startedAt)
            session.startedAt = uptime;
        if (uptime - *session.startedAt < threshold)
            continue;
        // startedAt stays, so a reminder that is due while idle is 25 s waits for a later sample
        // that finds input within 20 s.
        if (idle > kRecentInput)
            continue;
        // Restarted before the presentation, so the next full threshold counts from here even if
        // nothing takes the reminder.
        session.startedAt = uptime;

        // Presentation of the due reminder.
        if (!continuousUseEnvironmentAvailable())
            continue;
        const double stamp = occurrenceStamp(now);
        if (m_lastPresented.contains(reminder.id) && m_lastPresented.value(reminder.id) == stamp)
            continue;
        m_lastPresented.insert(reminder.id, stamp);
        if (presentsInApp(reminder) && onPresentation && onPresentation(reminder))
            continue;
        if (systemAllowed && effectiveDelivery(reminder) == NimboReminderDelivery::systemNotification)
            sendSystemFallback(reminder, now, false, [self = QPointer(this)](bool failed) {
                if (failed && self)
                    self->noteImmediateFailure();
            });
    }
}
