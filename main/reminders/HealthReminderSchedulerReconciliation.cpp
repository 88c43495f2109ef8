// The reconciliation pass and the in-app presentation of due reminders.

#include "main/reminders/HealthReminderScheduler.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// One pass of reconcile() presents what is due, plans the next dates and brings the transport's
// pending requests in line with the plan. A planned date ends up either in m_overlayDates, for
// presentation in the app, or as a dated system request, not as both. presentDueReminders works on
// the overlay dates left by the previous pass, so it runs before planning. Transport calls and
// handlers can lead to other changes, hence the repeated comparison of m_revision, after which an
// overtaken pass stops. Stamps older than this age in seconds are dropped from the two maps that
// prevent repeats.
constexpr double kBookkeepingAge = 120.0;

} // namespace

void HealthReminderScheduler::saveState()
{
    m_defaults.setValue(QString::fromLatin1(HealthReminderState::kDefaultsKey), m_state.toJson());
}

// True means the pending request can stay as it is; false makes the caller add a new one under the
// same identifier.
bool HealthReminderScheduler::reusesPendingRequest(const NotificationRequest &pending, const HealthReminder &reminder,
                                                   double date) const
{
    const QVariantMap &info = pending.content.userInfo;
    // 1. Origin.
    const QVariant session = info.value(QStringLiteral("session"));
    // A request from another session can be kept if date, kind and text agree, so a restart need
    // not replace it. Within this session a changed generation rules it out.
    if (session.typeId() == QMetaType::QString && session.toString() == m_notificationSessionID) {
        const QVariant generation = info.value(QStringLiteral("generation"));
        const int type = generation.typeId();
        if ((type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt
             && type != QMetaType::ULongLong)
            || generation.toLongLong() != m_disableGeneration)
            return false;
    } else if (m_hasPausedPresentation) {
        return false;
    }
    // 2. Date, exactly.
    const QVariant due = info.value(QStringLiteral("due"));
    // Exact comparison of doubles holds because request() stored the same sum of the same two
    // values.
    if (due.typeId() != QMetaType::Double || due.toDouble() != date + kUnixOffset)
        return false;
    // 3. Continuous use.
    const QVariant continuous = info.value(QStringLiteral("continuousUse"));
    // A request without the flag counts as one for a reminder that does not count use.
    if (continuous.typeId() == QMetaType::Bool ? continuous.toBool() != reminder.countsContinuousUse()
                                                : reminder.countsContinuousUse())
        return false;
    // 4. Text.
    return pending.content.title == reminder.displayTitle() && pending.content.body == reminder.presentationBody(false);
}

// A dated request is answered before add returns. Should an answer come
// later all the same, a refusal counts like a refused immediate notification.
bool HealthReminderScheduler::addScheduledRequest(const NotificationRequest &request)
{
    struct Answer
    {
        bool returned = false;
        std::optional<QString> error;
    };
    // Shared with the callback, which may outlive this call and then still needs to read returned.
    const auto answer = std::make_shared<Answer>();
    QPointer<HealthReminderScheduler> self(this);
    const int generation = m_disableGeneration;
    m_transport.add(request, [answer, self, generation](const QString &error) {
        if (!answer->returned)
            answer->error = error;
        else if (!error.isEmpty() && self && self->m_disableGeneration == generation)
            self->noteImmediateFailure();
    });
    answer->returned = true;
    // No answer by now counts as accepted.
    return !answer->error || answer->error->isEmpty();
}

// Paused and disabled passes only remove requests and end early, leaving m_state, the overlay
// dates and the timers untouched.
void HealthReminderScheduler::reconcile()
{
    const QString regularPrefix = QString::fromLatin1(kRegularPrefix);
    const QString fallbackPrefix = QString::fromLatin1(kFallbackPrefix);

    // 1. Authorisation.
    const int readGeneration = m_authorizationReadGeneration;
    const NotificationAuthorizationStatus status = m_transport.fetchAuthorizationStatus();
    // The status was read for a generation that has since been replaced, so it is dropped without
    // being stored.
    if (m_authorizationReadGeneration != readGeneration)
        return;
    const bool statusChanged = !m_authorizationStatusGeneration || *m_authorizationStatusGeneration != readGeneration
        || m_authorizationStatus != status;
    m_authorizationStatus = status;
    m_authorizationStatusGeneration = readGeneration;
    if (statusChanged && onChange)
        onChange();

    // 2. Pending requests.
    const QList<NotificationRequest> pending = m_transport.pendingRequests();

    // 3. Paused presentation: only purge.
    if (m_presentationPaused) {
        QStringList ids;
        // Fallbacks go too, since their identifiers share the regular prefix. Mode rule prompts do
        // not match and stay pending.
        for (const NotificationRequest &r : pending)
            if (r.identifier.startsWith(regularPrefix) || r.identifier.startsWith(QLatin1String("nimbrella.health-preview"))
                || r.identifier.startsWith(QLatin1String(kSummaryPrefix)))
                ids << r.identifier;
        if (!ids.isEmpty())
            m_transport.remove(ids);
        return;
    }

    // 4. Own requests and snapshot.
    QList<NotificationRequest> own;
    for (const NotificationRequest &r : pending)
        if (r.identifier.startsWith(regularPrefix))
            own.append(r);
    // Taken before presentation and planning, so saving and the final onChange happen only on a
    // real difference.
    const HealthReminderState stateBefore = m_state;
    const bool errorBefore = m_hasSchedulingError;
    const QSet<QUuid> scheduledBefore = m_scheduledIDs;

    // 5. Disabled.
    if (!m_isEnabled) {
        QStringList ids;
        for (const NotificationRequest &r : std::as_const(own))
            ids << r.identifier;
        if (!ids.isEmpty())
            m_transport.remove(ids);
        return;
    }

    // 6. Due presentation.
    QHash<QString, NotificationRequest> pendingByIdentifier;
    // Fallbacks are left out because they have no planned date and would be removed as stale in
    // step 13. Of several requests with one identifier the first counts.
    for (const NotificationRequest &r : std::as_const(own))
        if (!r.identifier.startsWith(fallbackPrefix) && !pendingByIdentifier.contains(r.identifier))
            pendingByIdentifier.insert(r.identifier, r);
    const double now = this->now();
    const bool systemAllowed = !m_suppressesSystemPresentation && systemAuthorized();
    const int revision = m_revision;
    // Overlay dates are checked against m_state.nextDates, which must still be as the previous
    // pass left them; so this comes before plan().
    bool errorFlag = presentDueReminders(now, systemAllowed);

    // 7. Obsolete pass.
    if (m_revision != revision)
        return;

    // 8. Plan.
    const QList<QUuid> retainedList = inAppOneTimeDates(m_state).keys();
    const QSet<QUuid> retained(retainedList.cbegin(), retainedList.cend());
    const HealthReminderState::Dates planned = m_state.plan(now, calendar(), retained);

    // 9. Save.
    if (m_state != stateBefore)
        saveState();

    // 10. Sets.
    QSet<QUuid> sleepingIntervalIDs, systemIDs, inAppIDs;
    for (const HealthReminder &r : std::as_const(m_state.reminders)) {
        // While the system sleeps, interval reminders get no upcoming date, so their pending
        // requests turn stale and are withdrawn below.
        if (!m_systemAwake && r.schedule == HealthReminderSchedule::interval)
            sleepingIntervalIDs.insert(r.id);
        const bool systemDelivered = effectiveDelivery(r) == NimboReminderDelivery::systemNotification;
        if (systemAllowed && systemDelivered)
            systemIDs.insert(r.id);
        // During an active Nimbo presentation a reminder with system delivery is shown in the app
        // as well, so an id can be in both sets.
        if (presentsInApp() && (m_nimboPresentationActive || !systemDelivered))
            inAppIDs.insert(r.id);
    }
    HealthReminderState::Dates upcomingDates;
    for (auto it = planned.cbegin(); it != planned.cend(); ++it)
        if (it.value() > now && !sleepingIntervalIDs.contains(it.key())
            && (systemIDs.contains(it.key()) || inAppIDs.contains(it.key())))
            upcomingDates.insert(it.key(), it.value());
    QMap<QUuid, double> keptOverlayDates;
    // An overlay date that moved is not kept; the reminder has to qualify again as a candidate in
    // step 11.
    for (auto it = m_overlayDates.cbegin(); it != m_overlayDates.cend(); ++it)
        if (inAppIDs.contains(it.key()) && upcomingDates.contains(it.key())
            && upcomingDates.value(it.key()) == it.value())
            keptOverlayDates.insert(it.key(), it.value());

    // 11. In-app additions.
    if (presentsInApp()) {
        QList<std::pair<QUuid, double>> candidates;
        for (auto it = upcomingDates.cbegin(); it != upcomingDates.cend(); ++it) {
            if (!inAppIDs.contains(it.key()) || keptOverlayDates.contains(it.key()))
                continue;
            // Within 3 s of its date a pending system request keeps the reminder: at 1000, a date
            // of 1002.5 stays with the system and 1005 moves into the app.
            if (systemIDs.contains(it.key()) && pendingByIdentifier.contains(regularIdentifier(it.key()))
                && !(it.value() > this->now() + 3.0))
                continue;
            candidates.append({it.key(), it.value()});
        }
        QStringList conflicting;
        for (const auto &[id, date] : std::as_const(candidates))
            if (pendingByIdentifier.contains(regularIdentifier(id)))
                conflicting << regularIdentifier(id);
        if (!conflicting.isEmpty()) {
            m_transport.remove(conflicting);
            // Read again to see whether the removal took effect. A reminder whose request is still
            // listed does not get an overlay date, as it would be shown twice.
            const QList<NotificationRequest> again = m_transport.pendingRequests();
            if (m_revision != revision)
                return;
            for (const QString &identifier : std::as_const(conflicting)) {
                const bool stillListed = std::any_of(again.cbegin(), again.cend(), [&](const NotificationRequest &r) {
                    return r.identifier == identifier;
                });
                if (!stillListed)
                    pendingByIdentifier.remove(identifier);
            }
        }
        for (const auto &[id, date] : std::as_const(candidates))
            if (!pendingByIdentifier.contains(regularIdentifier(id)) && date > this->now())
                keptOverlayDates.insert(id, date);
    }

    // 12. In-app dates.
    m_overlayDates = keptOverlayDates;

    // 13. Stale requests.
    QSet<QString> wanted;
    // Overlay dates are excluded, so a system request left over for one of them becomes stale.
    for (auto it = upcomingDates.cbegin(); it != upcomingDates.cend(); ++it)
        if (systemIDs.contains(it.key()) && !keptOverlayDates.contains(it.key()))
            wanted.insert(regularIdentifier(it.key()));
    QStringList stale;
    for (auto it = pendingByIdentifier.cbegin(); it != pendingByIdentifier.cend(); ++it)
        if (!wanted.contains(it.key()))
            stale << it.key();
    if (!stale.isEmpty()) {
        // The identifiers come out of a hash in no fixed order; sorting makes the removal
        // repeatable.
        std::sort(stale.begin(), stale.end());
        m_transport.remove(stale);
    }

    // 14. System requests.
    QSet<QUuid> scheduled;
    for (auto it = keptOverlayDates.cbegin(); it != keptOverlayDates.cend(); ++it)
        scheduled.insert(it.key());
    const QList<HealthReminder> reminders = m_state.reminders;
    for (const HealthReminder &reminder : reminders) {
        if (!systemIDs.contains(reminder.id) || keptOverlayDates.contains(reminder.id)
            || !upcomingDates.contains(reminder.id))
            continue;
        const double date = upcomingDates.value(reminder.id);
        // The date passed while this pass was running; it is left to another pass instead of being
        // requested for the past.
        if (!(date > this->now())) {
            m_needsRefresh = true;
            continue;
        }
        const QString identifier = regularIdentifier(reminder.id);
        if (const auto it = pendingByIdentifier.constFind(identifier);
            it != pendingByIdentifier.constEnd() && reusesPendingRequest(*it, reminder, date)) {
            scheduled.insert(reminder.id);
            continue;
        }
        if (addScheduledRequest(request(reminder, date, false, false))) {
            // The request just added rests on an outdated plan, so it is taken back before the
            // pass gives way.
            if (m_revision != revision) {
                m_transport.remove({identifier});
                return;
            }
            scheduled.insert(reminder.id);
        } else {
            if (m_revision != revision)
                return;
            errorFlag = true;
        }
    }

    // 15. Finish.
    errorFlag = std::exchange(m_lateDeliveryFailure, false) || errorFlag;
    m_scheduledIDs = scheduled;
    // A late failure was merged in above. The exchange stands first there because || would skip it
    // after an earlier error and leave the flag set for the next pass.
    m_hasSchedulingError = errorFlag;
    armTimer(systemIDs, now);
    updateContinuousUseTimer(systemAllowed, now);
    if ((m_state != stateBefore || errorFlag != errorBefore || scheduled != scheduledBefore) && onChange)
        onChange();
}

// ---- in-app presentation ------------------------------------------------------

bool HealthReminderScheduler::recordPresentation(const QUuid &id, double date)
{
    const double stamp = occurrenceStamp(date);
    if (m_lastPresented.contains(id) && m_lastPresented.value(id) == stamp)
        return false;
    m_lastPresented.insert(id, stamp);
    return true;
}

bool HealthReminderScheduler::presentDueReminders(double now, bool allowed)
{
    // 1. Pruning.
    const double now1970 = now + kUnixOffset;
    const auto prune = [now1970](QMap<QUuid, double> &map) {
        // With a stamp of 1000, the entry stays at 1119 and goes at 1120. The negated comparison
        // also drops a NaN.
        map.removeIf([now1970](const auto &entry) { return !(now1970 - entry.value() < kBookkeepingAge); });
    };
    prune(m_lastPresented);
    prune(m_lastSystemFallbacks);

    // 2. One-time dates, once for the whole pass.
    const HealthReminderState::Dates oneTime = inAppOneTimeDates(m_state);

    // 3. Due in-app dates.
    QMap<QUuid, double> due;
    for (auto it = m_overlayDates.cbegin(); it != m_overlayDates.cend(); ++it)
        if (it.value() <= now && !oneTime.contains(it.key()))
            due.insert(it.key(), it.value());

    // 4. Due one-time reminders.
    if (presentsInApp() && (!m_state.pausedUntil || *m_state.pausedUntil <= now)) {
        for (auto it = oneTime.cbegin(); it != oneTime.cend(); ++it) {
            const auto shown = m_presentedOneTimeDates.constFind(it.key());
            // A one-time reminder is remembered with its date, so the same date is not shown again
            // but a new one is.
            if (it.value() <= now && (shown == m_presentedOneTimeDates.constEnd() || *shown != it.value()))
                due.insert(it.key(), it.value());
        }
    }

    // 5. Order: due date, then identifier text.
    QList<std::pair<QUuid, double>> order;
    for (auto it = due.cbegin(); it != due.cend(); ++it)
        order.append({it.key(), it.value()});
    // The identifier text settles equal dates, so reminders due together appear in a stable order.
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second < b.second;
        return uuidText(a.first) < uuidText(b.first);
    });

    // 6. Hand-over. The service may answer a notification after this returns;
    //    such a refusal is reported on its own.
    struct HandOver
    {
        bool finished = false;
        bool failed = false;
    };
    // The flags are shared because a refusal may arrive after the pass. Until finished is set it
    // goes into the return value, later to noteImmediateFailure.
    const auto handOver = std::make_shared<HandOver>();
    for (const auto &[id, dueDate] : std::as_const(order)) {
        // Removed before the checks and the handler, so a date is used up whether or not it is
        // presented.
        m_overlayDates.remove(id);
        if (!oneTime.contains(id)) {
            if (!m_isEnabled || m_presentationPaused)
                continue;
            const auto planned = m_state.nextDates.constFind(id);
            // The plan changed after the overlay date was set, so the old date must not fire.
            if (planned == m_state.nextDates.constEnd() || *planned != dueDate)
                continue;
            if (now - dueDate > HealthReminderState::kLateness)
                continue;
            const HealthReminder *found = m_state.reminder(id);
            if (!found)
                continue;
            // A copy, because onPresentation may change m_state while found points into it.
            const HealthReminder reminder = *found;
            // recordPresentation comes last because it stores the stamp; a reminder refused by the
            // interval check must not count as shown.
            if (!allowsIntervalPresentation(reminder, dueDate, now) || !recordPresentation(id, dueDate))
                continue;
            if (presentsInApp(reminder) && onPresentation && onPresentation(reminder))
                continue;
            if (allowed && effectiveDelivery(reminder) == NimboReminderDelivery::systemNotification)
                sendSystemFallback(reminder, dueDate, false, [handOver, self = QPointer(this)](bool refused) {
                    if (!refused)
                        return;
                    if (!handOver->finished)
                        handOver->failed = true;
                    else if (self)
                        self->noteImmediateFailure();
                });
        } else {
            const HealthReminder *found = m_state.reminder(id);
            if (!found)
                continue;
            const HealthReminder reminder = *found;
            if (!presentsInApp(reminder))
                continue;
            // Entered before the handler runs, so a nested pass does not present it again. If the
            // handler declines, the entry is removed and a later pass tries once more; this branch
            // sends no system notification.
            m_presentedOneTimeDates.insert(id, dueDate);
            const bool taken = onPresentation && onPresentation(reminder);
            if (!taken)
                m_presentedOneTimeDates.remove(id);
        }
    }
    handOver->finished = true;
    return handOver->failed;
}
