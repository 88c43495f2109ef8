// Lifecycle, environment, authorisation, the refresh worker, the next
// reminder and the wake-up timer of the reminder engine.

#include "main/reminders/HealthReminderScheduler.h"

#include "platform/Clock.h"
#include "platform/InputMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

HealthReminderScheduler::HealthReminderScheduler(UserDefaults &defaults, HealthReminderNotificationTransport &transport,
                                                 NotificationCenter *center, Clock &clock, InputMonitor *input,
                                                 QObject *parent)
    : QObject(parent),
      m_notificationSessionID(uuidText(QUuid::createUuid())),
      m_defaults(defaults),
      m_transport(transport),
      m_center(center),
      m_clock(clock),
      m_input(input),
      m_state(HealthReminderState::load(defaults)),
      m_deliveries(NimboReminderDeliveries::fromDefaults(defaults))
{
    // Only a real boolean is accepted; a missing value or one of another type leaves reminders
    // enabled.
    const QVariant enabled = defaults.value(QStringLiteral("healthRemindersEnabled"));
    m_isEnabled = enabled.typeId() == QMetaType::Bool ? enabled.toBool() : true;
}

// Pending rest summaries are withdrawn because no scheduler will be left to manage them. The
// delegate is cleared because the one set in start() captures this object.
HealthReminderScheduler::~HealthReminderScheduler()
{
    m_timer.reset();
    m_continuousUseTimer.reset();
    if (!m_pendingRestSummaries.isEmpty())
        m_transport.remove(QStringList(m_pendingRestSummaries.cbegin(), m_pendingRestSummaries.cend()));
    if (m_center && m_started)
        m_center->setDelegate({});
}

double HealthReminderScheduler::now() const { return Clock::referenceSeconds(m_clock.now()); }

void HealthReminderScheduler::setCalendarProvider(std::function<CalendarMath()> provider)
{
    // The calendar is computed once and kept. An empty provider falls back to a default
    // CalendarMath, and no refresh is started here.
    m_calendarProvider = std::move(provider);
    m_calendar = m_calendarProvider ? m_calendarProvider() : CalendarMath();
}

bool HealthReminderScheduler::systemAuthorized() const
{
    return m_authorizationStatus == NotificationAuthorizationStatus::authorized
        || m_authorizationStatus == NotificationAuthorizationStatus::provisional;
}

// A reminder can have a regular and a fallback request. Separate prefixes keep their identifiers
// apart, so either can be removed without the other.
QString HealthReminderScheduler::regularIdentifier(const QUuid &id)
{
    return QString::fromLatin1(kRegularPrefix) + uuidText(id);
}

QString HealthReminderScheduler::fallbackIdentifier(const QUuid &id)
{
    return QString::fromLatin1(kFallbackPrefix) + uuidText(id);
}

// Reduces a date to whole seconds. The small addition absorbs floating-point error: a sum of
// 1999.9999999 gives 2000, not 1999.
double HealthReminderScheduler::occurrenceStamp(double date) { return std::floor(date + kUnixOffset + 0.000001); }

NimboReminderDelivery HealthReminderScheduler::configuredDelivery(const HealthReminder &reminder) const
{
    // The reminder's own choice comes first, then the default of its category.
    if (const auto own = reminder.deliveryOverride())
        return *own;
    return reminder.category() == NimboReminderCategory::custom ? m_deliveries.custom : m_deliveries.health;
}

NimboReminderDelivery HealthReminderScheduler::effectiveDelivery(const HealthReminder &reminder) const
{
    const NimboReminderDelivery chosen = configuredDelivery(reminder);
    // Only a definite denial redirects to the floating window. While the status is undetermined
    // the system choice stands, which shouldRequestSystemAuthorization() relies on to see that
    // permission is wanted.
    if (chosen == NimboReminderDelivery::systemNotification && m_authorizationStatus == NotificationAuthorizationStatus::denied)
        return NimboReminderDelivery::floatingWindow;
    return chosen;
}

// ---- start-up and the refresh worker ---------------------------------------

void HealthReminderScheduler::start()
{
    // A second call must do nothing, or authorizationChanged would be connected twice and each
    // change handled twice.
    if (m_started)
        return;
    m_started = true;
    if (m_center) {
        m_center->setDelegate([this](const NotificationRequest &r) { return willPresent(r); });
        // The desktop's service can come and go while the program runs.
        connect(m_center, &NotificationCenter::authorizationChanged, this,
                &HealthReminderScheduler::refreshAuthorization);
    }
    // Session, screen, sleep and lock changes arrive through
    // presentationEnvironmentChanged, clock and zone changes through
    // refreshAfterSystemChange; the application controller wires both.
    refresh();
}

void HealthReminderScheduler::refresh()
{
    // Set even when a worker is already queued or running, so that it makes another pass.
    m_needsRefresh = true;
    if (m_isWorking)
        return;
    // Marked when the worker is queued, not when it starts. Three calls in a row therefore queue
    // one worker and lead to one reconcile().
    m_isWorking = true;
    QMetaObject::invokeMethod(this, &HealthReminderScheduler::runWorker, Qt::QueuedConnection);
}

void HealthReminderScheduler::runWorker()
{
    while (m_needsRefresh) {
        // Cleared before reconcile(), so a refresh() made during the pass sets it again and the
        // loop repeats instead of losing the request.
        m_needsRefresh = false;
        reconcile();
    }
    // Must come before the completions: a completion that calls refresh() can then queue a new
    // worker.
    m_isWorking = false;
    if (!m_terminationCompletions.isEmpty()) {
        // The list is emptied before the calls, so a completion may register another one without
        // changing the list being walked. Until this point its entries also keep presentsInApp()
        // false, including during the passes above.
        const auto completions = std::exchange(m_terminationCompletions, {});
        for (const auto &completion : completions)
            if (completion)
                completion();
    }
}

// ---- settings --------------------------------------------------------------

int HealthReminderScheduler::snoozeMinutes() const
{
    // Only integer values count, and they are clamped: 0 becomes 1 and 500 becomes 120. A missing
    // value, a string or a floating-point number gives 9.
    const QVariant v = m_defaults.value(QStringLiteral("healthReminderSnoozeMinutes"));
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return int(std::clamp<qint64>(v.toLongLong(), 1, 120));
    default:
        return 9;
    }
}

void HealthReminderScheduler::setDeliveries(const NimboReminderDeliveries &deliveries, bool persist)
{
    // Returning early on equal values avoids a needless revision and refresh. It also means that
    // nothing is written, even with persist set.
    if (deliveries == m_deliveries)
        return;
    m_deliveries = deliveries;
    if (persist) {
        m_defaults.setValue(QStringLiteral("healthReminderHealthDelivery"), rawValue(deliveries.health));
        m_defaults.setValue(QStringLiteral("healthReminderCustomDelivery"), rawValue(deliveries.custom));
    }
    // The revision is raised before onChange runs, so a listener that reads it sees the new
    // number.
    ++m_revision;
    if (onChange)
        onChange();
    refresh();
}

// ---- presentation conditions ------------------------------------------------

bool HealthReminderScheduler::presentsInApp() const
{
    // Every condition must hold, including a registered onPresentation handler. A waiting
    // termination completion blocks new presentations.
    return m_isEnabled && !m_presentationPaused && m_terminationCompletions.isEmpty() && m_sessionActive
        && m_screenUnlocked && m_screenAwake && m_systemAwake && bool(onPresentation);
}

bool HealthReminderScheduler::presentsInApp(const HealthReminder &reminder) const
{
    if (!presentsInApp())
        return false;
    // While a presentation is active, even reminders set to system notifications are shown in the
    // application.
    return m_nimboPresentationActive || effectiveDelivery(reminder) != NimboReminderDelivery::systemNotification;
}

bool HealthReminderScheduler::continuousUseEnvironmentAvailable() const
{
    // Unlike presentsInApp(), this needs a started scheduler but no presentation handler, so use
    // can also be counted for reminders delivered by the system.
    return m_started && m_isEnabled && !m_presentationPaused && m_terminationCompletions.isEmpty() && m_sessionActive
        && m_screenUnlocked && m_screenAwake && m_systemAwake;
}

void HealthReminderScheduler::stopContinuousUseSampling()
{
    // Dropping the sessions along with the timer means that use counted so far is lost and
    // counting starts over.
    m_continuousUseTimer.reset();
    m_continuousUseSessions.clear();
}

bool HealthReminderScheduler::shouldRequestSystemAuthorization() const
{
    if (!m_isEnabled || m_presentationPaused)
        return false;
    // Permission is worth asking for only if some enabled, titled reminder would use it. The
    // weekday test is skipped for one-time reminders, which fire on a date whatever weekdays they
    // hold.
    return std::any_of(m_state.reminders.cbegin(), m_state.reminders.cend(), [this](const HealthReminder &r) {
        return r.enabled && !r.displayTitle().isEmpty()
            && (r.schedule == HealthReminderSchedule::once || !r.effectiveWeekdays().isEmpty())
            && effectiveDelivery(r) == NimboReminderDelivery::systemNotification;
    });
}

// ---- authorisation ------------------------------------------------------------

void HealthReminderScheduler::refreshAuthorization()
{
    // Raising the generation marks authorisation reads begun earlier as outdated.
    ++m_authorizationReadGeneration;
    refresh();
}

// Without explicitly set, permission is requested only if a reminder needs it. A call that is
// turned away, for example because another request is running, still gets its completion at once.
void HealthReminderScheduler::requestAuthorization(bool explicitly, std::function<void()> onCompletion)
{
    if (m_presentationPaused || m_isRequestingAuthorization || (!explicitly && !shouldRequestSystemAuthorization())) {
        if (onCompletion)
            onCompletion();
        return;
    }
    m_isRequestingAuthorization = true;
    // Remembers the cancel count at the time of the call. If cancelAllPresentations() runs before
    // the queued part does, the numbers differ and the user is not prompted.
    const int generation = m_disableGeneration;
    QPointer<HealthReminderScheduler> self(this);
    QMetaObject::invokeMethod(this, [self, explicitly, generation, onCompletion] {
        if (!self) {
            if (onCompletion)
                onCompletion();
            return;
        }
        const NotificationAuthorizationStatus status = self->m_transport.fetchAuthorizationStatus();
        // The conditions are tested again because the pause, the reminders or the settings may
        // have changed while this was queued. Any status other than notDetermined means the user
        // is not asked.
        if (status == NotificationAuthorizationStatus::notDetermined && !self->m_presentationPaused
            && self->m_disableGeneration == generation && (explicitly || self->shouldRequestSystemAuthorization()))
            self->m_transport.requestAuthorization(4 | 2);
        // Reset whether or not a prompt was made; otherwise every later request would be turned
        // away.
        self->m_isRequestingAuthorization = false;
        self->refresh();
        if (onCompletion)
            onCompletion();
    }, Qt::QueuedConnection);
}

void HealthReminderScheduler::openNotificationSettings()
{
    if (m_center)
        m_center->openSettings();
}

// ---- cancelling, termination ----------------------------------------------

void HealthReminderScheduler::cancelAllPresentations()
{
    // Invalidates an authorisation request that is still queued; see requestAuthorization().
    ++m_disableGeneration;
    invalidatePendingRestSummaries();
    cancelPendingSystemReminders();
    if (!m_pendingPreviews.isEmpty())
        m_transport.remove(QStringList(m_pendingPreviews.cbegin(), m_pendingPreviews.cend()));
    m_timer.reset();
    stopContinuousUseSampling();
    // The records of what was scheduled and shown go too, so the next pass starts from nothing.
    // nextReminder() returns nothing until m_scheduledIDs is filled again.
    m_scheduledIDs.clear();
    m_overlayDates.clear();
    m_lastPresented.clear();
    m_presentedOneTimeDates.clear();
    m_lastSystemFallbacks.clear();
    m_hasSchedulingError = false;
    m_lateDeliveryFailure = false;
}

// True means the caller must wait for its completion, which runWorker() calls after its last pass.
// False means nothing is in progress, and the completion is then neither kept nor called.
bool HealthReminderScheduler::prepareForTermination(std::function<void()> completion)
{
    invalidatePendingRestSummaries();
    if (!m_nimboPresentationActive && m_overlayDates.isEmpty() && !m_isWorking)
        return false;
    const bool first = m_terminationCompletions.isEmpty();
    // Every caller told to wait gets its completion called.
    m_terminationCompletions.append(std::move(completion));
    // Only the first caller changes the state and asks for a pass; later ones join the same wait.
    if (first) {
        m_nimboPresentationActive = false;
        m_suppressesSystemPresentation = false;
        ++m_revision;
        refresh();
    }
    return true;
}

// ---- environment ------------------------------------------------------------

void HealthReminderScheduler::refreshAfterSystemChange()
{
    // The zone is looked up here only, not at every computation.
    m_calendar = m_calendarProvider ? m_calendarProvider() : CalendarMath();
    QPointer<HealthReminderScheduler> self(this);
    // Queued, so the refresh runs after the caller has finished. The calendar above is already new
    // by then.
    QMetaObject::invokeMethod(this, [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
}

void HealthReminderScheduler::presentationEnvironmentChanged(EnvironmentEvent event)
{
    // Handled from the event loop, so events are applied in the order they were reported and not
    // in the middle of the reporter's own code.
    QPointer<HealthReminderScheduler> self(this);
    QMetaObject::invokeMethod(this, [self, event] { if (self) self->applyEnvironmentEvent(event); },
                              Qt::QueuedConnection);
}

void HealthReminderScheduler::applyEnvironmentEvent(EnvironmentEvent event)
{
    // The state before the event is kept so that a change in the overall outcome can be told from
    // a change in one flag. Locking the screen while the session is already inactive leaves
    // presentsInApp() false, and the revision stays as it was.
    const bool presented = presentsInApp();
    const bool awake = m_systemAwake;
    switch (event) {
    case EnvironmentEvent::sessionDidBecomeActive: m_sessionActive = true; break;
    case EnvironmentEvent::sessionDidResignActive: m_sessionActive = false; break;
    case EnvironmentEvent::screensDidWake: m_screenAwake = true; break;
    case EnvironmentEvent::screensDidSleep: m_screenAwake = false; break;
    case EnvironmentEvent::didWake: m_systemAwake = true; break;
    case EnvironmentEvent::willSleep: {
        m_systemAwake = false;
        QStringList ids;
        // Interval reminders lose both their regular and fallback requests before sleep, so none
        // of them fires from the old plan. Daily and one-time requests are left in place.
        for (const HealthReminder &r : std::as_const(m_state.reminders))
            if (r.schedule == HealthReminderSchedule::interval)
                ids << regularIdentifier(r.id) << fallbackIdentifier(r.id);
        m_transport.remove(ids);
        break;
    }
    case EnvironmentEvent::screenLocked: m_screenUnlocked = false; break;
    case EnvironmentEvent::screenUnlocked: m_screenUnlocked = true; break;
    }
    // Time away must not count as use, so sampling ends as soon as one condition fails.
    if (!continuousUseEnvironmentAvailable())
        stopContinuousUseSampling();
    if (presentsInApp() != presented || m_systemAwake != awake)
        ++m_revision;
    refresh();
}

// ---- next reminder and the wake-up timer ----------------------------------------

std::optional<HealthReminderScheduler::NextReminder> HealthReminderScheduler::nextReminder() const
{
    // The counterpart of waitingOneTimeReminder(): this one looks at dates after now, that one at
    // dates already reached.
    if (!m_isEnabled || m_presentationPaused)
        return std::nullopt;
    const double t = now();
    std::optional<NextReminder> best;
    for (const HealthReminder &r : m_state.reminders) {
        const bool snoozed = m_state.snoozedUntil && m_state.snoozedUntil->contains(r.id);
        // A planned date is not enough: the reminder must also have been scheduled. A snoozed
        // reminder qualifies even when canSchedule() is false.
        if (!(r.canSchedule() || snoozed) || !m_scheduledIDs.contains(r.id))
            continue;
        const auto it = m_state.nextDates.constFind(r.id);
        if (it == m_state.nextDates.constEnd() || !(*it > t))
            continue;
        // Strictly earlier, so the first in list order wins when two are due together.
        if (!best || *it < best->due)
            best = NextReminder{r, *it};
    }
    return best;
}

std::optional<HealthReminderScheduler::NextReminder> HealthReminderScheduler::waitingOneTimeReminder() const
{
    if (!m_isEnabled || m_presentationPaused)
        return std::nullopt;
    const double t = now();
    const HealthReminderState::Dates pending = inAppOneTimeDates(m_state);
    std::optional<NextReminder> best;
    for (const HealthReminder &r : m_state.reminders) {
        const auto it = pending.constFind(r.id);
        // Keeps only dates already reached, and the earliest of them wins, so the longest-waiting
        // reminder comes first.
        if (it == pending.constEnd() || *it > t)
            continue;
        if (!best || *it < best->due)
            best = NextReminder{r, *it};
    }
    return best;
}

HealthReminderState::Dates HealthReminderScheduler::inAppOneTimeDates(const HealthReminderState &state) const
{
    HealthReminderState::Dates result;
    const HealthReminderState::Dates snoozes = state.snoozedUntil.value_or(HealthReminderState::Dates());
    for (const HealthReminder &r : state.reminders) {
        // Uses the effective delivery, so a reminder moved to the floating window by a denied
        // permission is included.
        if (effectiveDelivery(r) == NimboReminderDelivery::systemNotification)
            continue;
        if (const auto pending = HealthReminderState::pendingOneTimeDate(r, snoozes); pending && !result.contains(r.id))
            result.insert(r.id, *pending);
    }
    return result;
}

// Gathers every moment at which something may need doing and arms one single-shot timer for the
// earliest. It fires refresh(), so no record is kept of which candidate won.
void HealthReminderScheduler::armTimer(const QSet<QUuid> &systemIDs, double now)
{
    m_timer.reset();
    QList<double> candidates;
    // a. The end of the global pause.
    if (m_state.pausedUntil)
        candidates.append(*m_state.pausedUntil);
    // b. Shortly after the earliest system notification has fired.
    if (m_systemAwake) {
        std::optional<double> earliest;
        // Reminders shown in the application are left out because step c covers them.
        for (auto it = m_state.nextDates.cbegin(); it != m_state.nextDates.cend(); ++it)
            if (systemIDs.contains(it.key()) && !m_overlayDates.contains(it.key()))
                earliest = earliest ? std::min(*earliest, it.value()) : it.value();
        if (earliest)
            candidates.append(*earliest + 2);
    }
    // c. The next in-app presentation.
    if (!m_overlayDates.isEmpty())
        candidates.append(*std::min_element(m_overlayDates.cbegin(), m_overlayDates.cend()));
    // d. One-time reminders waiting to be shown in the application.
    if (presentsInApp() && (!m_state.pausedUntil || *m_state.pausedUntil <= now)) {
        std::optional<double> earliest;
        const auto pending = inAppOneTimeDates(m_state);
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            const auto shown = m_presentedOneTimeDates.constFind(it.key());
            // Compared by date, not just by identifier: a reminder shown earlier and then snoozed
            // has a new date and counts again.
            if (shown != m_presentedOneTimeDates.constEnd() && *shown == it.value())
                continue;
            earliest = earliest ? std::min(*earliest, it.value()) : it.value();
        }
        if (earliest)
            candidates.append(*earliest > now ? *earliest : now + 3);
    }
    // e. Retry after a failed request.
    if (!systemIDs.isEmpty() && m_hasSchedulingError)
        candidates.append(now + 60);
    // f. The opening of a continuous-use window.
    if ((!systemIDs.isEmpty() || presentsInApp()) && continuousUseEnvironmentAvailable()) {
        const CalendarMath &cal = calendar();
        const double tomorrow = cal.addingDays(cal.startOfDay(now), 1).value_or(now);
        for (const HealthReminder &r : std::as_const(m_state.reminders)) {
            if (!r.countsContinuousUse() || !r.enabled || r.displayTitle().isEmpty()
                || (r.storedWeekdays && r.storedWeekdays->isEmpty()))
                continue;
            // A reminder suppressed today is searched from the start of tomorrow; the pause and
            // any snooze can move that start later still.
            const double earliest = m_state.suppressedOnDate && m_state.suppressedOnDate->contains(r.id) ? tomorrow : now;
            double from = std::max(earliest, m_state.pausedUntil.value_or(now));
            if (m_state.snoozedUntil && m_state.snoozedUntil->contains(r.id))
                from = std::max(from, m_state.snoozedUntil->value(r.id));
            // A moment no later than now adds no candidate, since there is no opening left to wait
            // for.
            if (const auto d = r.nextIntervalDate(from, cal, false); d && *d > now)
                candidates.append(*d);
        }
    }
    if (candidates.isEmpty())
        return;
    const double fire = *std::min_element(candidates.cbegin(), candidates.cend());
    // The clock is read again because time may have passed since the pass began; this-> is needed
    // as the parameter hides the method. The one-second minimum keeps overdue candidates from
    // refreshing in a tight loop.
    const double delay = std::max(1.0, fire - this->now());
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &HealthReminderScheduler::refresh);
    // Rounded up so that the timer is not set short of its moment: 1.0004 seconds becomes 1001 ms.
    m_timer->start(qint64(std::ceil(delay * 1000.0)));
}

std::optional<qint64> HealthReminderScheduler::timerRemaining() const
{
    // An expired single-shot timer still exists but is inactive, so both cases give nullopt.
    if (!m_timer || !m_timer->isActive())
        return std::nullopt;
    return m_timer->remainingTime();
}
