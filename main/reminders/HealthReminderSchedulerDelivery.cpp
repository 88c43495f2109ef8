// System notification requests of the reminder engine and the decision on
// how an arriving notification is shown.

#include "main/reminders/HealthReminderScheduler.h"

#include "main/shell/Localization.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include <cmath>

namespace {

// Builds the immediate, dated, preview and summary requests and later decides, from the identifier
// and userInfo of an arriving one, whether it may still be shown. The userInfo carries the
// generation, and for reminders and summaries also the session, so willPresent can refuse what was
// made before the scheduler's state moved on. Queued steps and transport answers capture the same
// counters and compare them when they run. m_lastPresented and m_lastSystemFallbacks hold one
// stamp per reminder and keep an occurrence from going out twice. The typed readers accept only
// the expected variant type, so a malformed entry counts as missing instead of being converted.
std::optional<qint64> intValue(const QVariantMap &info, const char *key)
{
    const QVariant v = info.value(QLatin1String(key));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        return std::nullopt;
    }
}

// An integer is refused too, so "due" has to be stored as a double, as request() does.
std::optional<double> doubleValue(const QVariantMap &info, const char *key)
{
    const QVariant v = info.value(QLatin1String(key));
    if (v.typeId() != QMetaType::Double)
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> stringValue(const QVariantMap &info, const char *key)
{
    const QVariant v = info.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

// willPresent reads a missing flag as false through value_or.
std::optional<bool> boolValue(const QVariantMap &info, const char *key)
{
    const QVariant v = info.value(QLatin1String(key));
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

const NotificationPresentation kBannerListSound{true, true, true};

} // namespace

// Title, body, due and continuousUse written here are what reusesPendingRequest compares, so a
// change to either side needs the same change in the other. The identifier depends only on the
// reminder and the kind, which is how reconcile() finds the pending request again.
NotificationRequest HealthReminderScheduler::request(const HealthReminder &reminder, double date, bool immediate,
                                                     bool fromRest) const
{
    NotificationRequest r;
    r.identifier = immediate ? fallbackIdentifier(reminder.id) : regularIdentifier(reminder.id);
    r.content.title = reminder.displayTitle();
    r.content.body = reminder.presentationBody(false);
    r.content.sound = true;
    const double due = date + kUnixOffset;
    r.content.userInfo = {
        {QStringLiteral("due"), due},
        {QStringLiteral("session"), m_notificationSessionID},
        {QStringLiteral("generation"), qint64(m_disableGeneration)},
        {QStringLiteral("continuousUse"), reminder.countsContinuousUse()},
        {QStringLiteral("fromRest"), immediate ? fromRest : false},
    };
    // Rounded up to whole seconds so that it cannot fire early: due 1000.2 triggers at 1001. An
    // immediate request has no trigger.
    if (!immediate)
        r.trigger = QDateTime::fromSecsSinceEpoch(qint64(std::ceil(due)), Qt::UTC);
    return r;
}

void HealthReminderScheduler::deliverSystemPresentation(const HealthReminder &reminder, bool fromRest)
{
    if (!m_isEnabled || m_presentationPaused || m_suppressesSystemPresentation || !systemAuthorized())
        return;
    if (!m_state.reminder(reminder.id))
        return;
    // The stamp is in Unix seconds; taking off kUnixOffset gives back the date of the occurrence
    // already presented, so the notification belongs to that one and not to the present moment.
    const auto stamp = m_lastPresented.constFind(reminder.id);
    const double date = stamp != m_lastPresented.constEnd() ? *stamp - kUnixOffset : now();
    const int generation = m_disableGeneration;
    QPointer<HealthReminderScheduler> self(this);
    QMetaObject::invokeMethod(this, [self, reminder, date, fromRest, generation] {
        if (!self || self->m_disableGeneration != generation)
            return;
        self->sendSystemFallback(reminder, date, fromRest, [self, generation](bool failed) {
            if (failed && self && self->m_disableGeneration == generation)
                self->noteImmediateFailure();
        });
    }, Qt::QueuedConnection);
}

void HealthReminderScheduler::noteImmediateFailure()
{
    // reconcile() overwrites m_hasSchedulingError with its own result; this second flag carries
    // the failure into the next full pass, which would otherwise clear it.
    m_lateDeliveryFailure = true;
    m_hasSchedulingError = true;
    if (onChange)
        onChange();
    refresh();
}

// done receives true only when the transport refused the request and the generation is unchanged.
// A skipped, repeated or overtaken hand-over reports false, since it is no failure. fromRest
// passes over the delivery and interval checks, but not the enabled, paused and suppressed ones.
void HealthReminderScheduler::sendSystemFallback(const HealthReminder &given, double date, bool fromRest,
                                                 std::function<void(bool failed)> done)
{
    // 1.
    if (!m_isEnabled || m_presentationPaused || m_suppressesSystemPresentation)
        return done(false);
    // 2. The stored version of the reminder.
    const HealthReminder *stored = m_state.reminder(given.id);
    if (!stored)
        return done(false);
    // Title and body come from the stored version, so an edit made after the caller took its copy
    // is respected.
    const HealthReminder reminder = *stored;
    // 3.
    if (!fromRest
        && (effectiveDelivery(reminder) != NimboReminderDelivery::systemNotification
            || !allowsIntervalPresentation(reminder, date, now())))
        return done(false);
    // 4. One hand-over per occurrence.
    const double stamp = occurrenceStamp(date);
    if (m_lastSystemFallbacks.contains(reminder.id) && m_lastSystemFallbacks.value(reminder.id) == stamp)
        return done(false);
    // Set before add, so a second call for the same occurrence is turned away while the answer is
    // still open.
    m_lastSystemFallbacks.insert(reminder.id, stamp);
    // 5.
    const int generation = m_disableGeneration;
    const int presentationRevision = m_systemPresentationRevision;
    QPointer<HealthReminderScheduler> self(this);
    m_transport.add(request(reminder, date, true, fromRest),
                    [self, id = reminder.id, stamp, generation, presentationRevision,
                     done = std::move(done)](const QString &error) {
        if (!self)
            return done(false);
        // 6. Cancelled while it was being added.
        if (error.isEmpty()) {
            // The request was accepted after the state it rested on had changed, so it is
            // withdrawn again.
            if (self->m_disableGeneration != generation
                || self->m_systemPresentationRevision != presentationRevision)
                self->m_transport.remove({fallbackIdentifier(id)});
            return done(false);
        }
        // 7.
        if (self->m_disableGeneration != generation)
            return done(false);
        // A refused occurrence may be tried again, but the entry goes only if it is still this
        // occurrence's stamp and not that of a newer one.
        if (self->m_lastSystemFallbacks.value(id, -1) == stamp)
            self->m_lastSystemFallbacks.remove(id);
        done(true);
    });
}

void HealthReminderScheduler::previewSystemNotification(const HealthReminder &reminder)
{
    const int generation = m_disableGeneration;
    QPointer<HealthReminderScheduler> self(this);
    // The conditions are tested when the queued step runs, so a change made after the call still
    // stops the preview.
    QMetaObject::invokeMethod(this, [self, reminder, generation] {
        if (!self || !self->m_isEnabled || self->m_presentationPaused || self->m_disableGeneration != generation
            || self->effectiveDelivery(reminder) != NimboReminderDelivery::systemNotification
            || !self->systemAuthorized())
            return;
        NotificationRequest r;
        r.identifier = QString::fromLatin1(kPreviewPrefix) + uuidText(QUuid::createUuid());
        r.content.title = reminder.displayTitle();
        r.content.body = reminder.presentationBody(true);
        // No session is stored; willPresent judges a preview by its generation and uses the
        // category to pick the delivery setting.
        r.content.userInfo = {
            {QStringLiteral("generation"), qint64(generation)},
            {QStringLiteral("category"), rawValue(reminder.category())},
        };
        // Inserted before add because the answer may come before add returns; the other order
        // would leave the identifier in the set for good.
        self->m_pendingPreviews.insert(r.identifier);
        // Whether or not it was taken.
        self->m_transport.add(r, [self, identifier = r.identifier, generation](const QString &) {
            if (!self)
                return;
            if (self->m_disableGeneration != generation)
                self->m_transport.remove({identifier});
            self->m_pendingPreviews.remove(identifier);
        });
    }, Qt::QueuedConnection);
}

void HealthReminderScheduler::deliverRestReminderSummary(int count)
{
    if (!m_isEnabled || m_presentationPaused || count < 1 || m_nimboPresentationActive)
        return;
    const QString identifier = QString::fromLatin1(kSummaryPrefix) + uuidText(QUuid::createUuid());
    const QString session = m_notificationSessionID;
    const int generation = m_disableGeneration;
    const int summaryRevision = m_restSummaryRevision;
    // Listed before the queued step runs, so the summary is known as pending from the moment of
    // the call.
    m_pendingRestSummaries.insert(identifier);
    QPointer<HealthReminderScheduler> self(this);
    QMetaObject::invokeMethod(this, [self, identifier, session, generation, summaryRevision, count] {
        if (!self)
            return;
        const NotificationAuthorizationStatus status = self->m_transport.fetchAuthorizationStatus();
        const bool authorized = status == NotificationAuthorizationStatus::authorized
            || status == NotificationAuthorizationStatus::provisional;
        // Tested after the status was fetched, so that a change during the fetch also stops the
        // summary.
        if (!authorized || !self->isCurrentRestSummary(generation, summaryRevision)) {
            self->m_pendingRestSummaries.remove(identifier);
            return;
        }
        NotificationRequest r;
        r.identifier = identifier;
        r.content.title = L("休息期间的提醒");
        r.content.body = Lcount("休息期间共有 %@ 条提醒。", count, {QLocale().toString(count)});
        r.content.userInfo = {
            {QStringLiteral("session"), session},
            {QStringLiteral("generation"), qint64(generation)},
            {QStringLiteral("summaryRevision"), qint64(summaryRevision)},
        };
        // A scheduler released meanwhile withdrew its pending summaries itself.
        self->m_transport.add(r, [self, identifier, generation, summaryRevision](const QString &error) {
            if (!self)
                return;
            if (error.isEmpty() && !self->isCurrentRestSummary(generation, summaryRevision))
                self->m_transport.remove({identifier});
            self->m_pendingRestSummaries.remove(identifier);
        });
    }, Qt::QueuedConnection);
}

// Asked before sending, on the transport's answer and on arrival. A newer summary revision or
// generation, a pause, an active Nimbo presentation or a waiting termination completion each make
// the summary obsolete.
bool HealthReminderScheduler::isCurrentRestSummary(int generation, int summaryRevision) const
{
    return m_isEnabled && !m_presentationPaused && !m_nimboPresentationActive && generation == m_disableGeneration
        && summaryRevision == m_restSummaryRevision && m_terminationCompletions.isEmpty();
}

NotificationPresentation HealthReminderScheduler::willPresent(const NotificationRequest &request)
{
    const QString &identifier = request.identifier;
    const QVariantMap &info = request.content.userInfo;
    // 1. Prompts of mode rules, and planned system actions that failed.
    if (identifier.startsWith(QLatin1String(kModeRulePrefix)) || identifier.startsWith(QLatin1String(kSystemActionFailurePrefix)))
        return m_presentationPaused ? NotificationPresentation::none() : NotificationPresentation{true, true, false};
    // The way back to the settings: the only sign of the program where no tray shows it.
    if (identifier == QLatin1String(kTrayAbsenceNotice))
        return NotificationPresentation{true, true, false};
    // 2. Previews.
    if (identifier.startsWith(QLatin1String("nimbrella.health-preview"))) {
        // A preview without a category falls under the health delivery setting.
        const bool custom = stringValue(info, "category") == QStringLiteral("custom");
        const auto generation = intValue(info, "generation");
        const NimboReminderDelivery delivery = custom ? m_deliveries.custom : m_deliveries.health;
        if (m_isEnabled && !m_presentationPaused && generation && *generation == m_disableGeneration
            && delivery == NimboReminderDelivery::systemNotification)
            return NotificationPresentation{true, false, true};
        return NotificationPresentation::none();
    }
    const bool summary = identifier.startsWith(QLatin1String(kSummaryPrefix));
    // Fallback identifiers must also begin with kRegularPrefix to get past this line, so the two
    // prefixes have to nest. That is why the fallback prefix is tested first when the id is cut
    // out below.
    if (!summary && !identifier.startsWith(QLatin1String(kRegularPrefix)))
        return NotificationPresentation::none();

    // 3. Reminders and rest summaries.
    const auto due = doubleValue(info, "due");
    const auto session = stringValue(info, "session");
    const auto generation = intValue(info, "generation");
    const auto summaryRevision = intValue(info, "summaryRevision");
    const bool fromRest = boolValue(info, "fromRest").value_or(false);
    const bool continuousUse = boolValue(info, "continuousUse").value_or(false);
    if (!m_isEnabled || m_presentationPaused)
        return NotificationPresentation::none();
    // Within this session the generation must match. A reminder from another session, or with none
    // recorded, may still be shown unless m_hasPausedPresentation is set; a summary from there may
    // not.
    if (session == m_notificationSessionID) {
        if (!generation || *generation != m_disableGeneration)
            return NotificationPresentation::none();
    } else if (m_hasPausedPresentation || summary) {
        return NotificationPresentation::none();
    }
    if (summary) {
        if (generation && summaryRevision && isCurrentRestSummary(int(*generation), int(*summaryRevision)))
            return kBannerListSound;
        return NotificationPresentation::none();
    }
    // Reminder rule.
    const bool fallback = identifier.startsWith(QLatin1String(kFallbackPrefix));
    const QString idText = identifier.mid(qsizetype(strlen(fallback ? kFallbackPrefix : kRegularPrefix)));
    const QUuid id = uuidFromText(idText);
    const HealthReminder *stored = id.isNull() ? nullptr : m_state.reminder(id);
    if (!due || !stored) {
        refresh();
        return NotificationPresentation::none();
    }
    const HealthReminder reminder = *stored;
    const double dueDate = *due - kUnixOffset;
    // The reminder was switched between clock time and continuous use since the request was made,
    // or its interval rules no longer allow this date.
    if (continuousUse != reminder.countsContinuousUse() || !allowsIntervalPresentation(reminder, dueDate, now())) {
        refresh();
        return NotificationPresentation::none();
    }
    const bool systemDelivered = effectiveDelivery(reminder) == NimboReminderDelivery::systemNotification;
    // No recordPresentation here: the paths that present a due reminder record the occurrence
    // before they send the fallback, so a second attempt would be refused and hide it.
    if (fallback) {
        if ((fromRest || systemDelivered) && !m_suppressesSystemPresentation)
            return kBannerListSound;
        return NotificationPresentation::none();
    }
    // Claims the occurrence, so the in-app pass and this notification cannot both show it.
    if (!recordPresentation(reminder.id, dueDate))
        return NotificationPresentation::none();
    NotificationPresentation result = NotificationPresentation::none();
    if (presentsInApp(reminder) && onPresentation && onPresentation(reminder)) {
        result = NotificationPresentation::none();
    } else if (systemDelivered && !m_suppressesSystemPresentation) {
        result = kBannerListSound;
    }
    refresh();
    return result;
}
