/*
 * Holds requests with a trigger in m_pending and runs one single-shot timer for the earliest of
 * them, while a request without a trigger is presented straight from add(). When the timer fires,
 * or the session reports a wake, a clock change or a zone change, deliverDueRequests() takes out
 * what is due, posts it and arms the timer for the rest.
 */
#include "platform/ScheduledNotificationCenter.h"

#include "platform/Clock.h"
#include "platform/SessionMonitor.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNotifications, "nimbrella.platform.notifications")

namespace {
// Long waits are re-armed: a timer cannot run for more than about 24 days.
constexpr qint64 kMaxWaitMs = 24LL * 3600 * 1000;
} // namespace

ScheduledNotificationCenter::ScheduledNotificationCenter(Clock &clock, QObject *parent)
    : NotificationCenter(parent), m_clock(clock), m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &ScheduledNotificationCenter::deliverDueRequests);
}

ScheduledNotificationCenter::~ScheduledNotificationCenter() = default;

bool ScheduledNotificationCenter::canPost(QString *) const { return true; }

void ScheduledNotificationCenter::add(const NotificationRequest &request, AddCompletion completion)
{
    const auto answer = [&completion](const QString &error) {
        if (completion)
            completion(error);
    };
    QString error;
    if (request.identifier.isEmpty()) {
        answer(QStringLiteral("empty identifier"));
        return;
    }
    if (!canPost(&error)) {
        answer(error);
        return;
    }
    // A new request replaces a pending one with the same identifier, even when the new one is
    // immediate. That path leaves the timer as it was: if it fires for the replaced request,
    // nothing is due and it is armed again.
    m_pending.removeIf([&](const NotificationRequest &r) { return r.identifier == request.identifier; });
    if (!request.trigger) {
        const NotificationPresentation presentation = presentationFor(request);
        // Nothing to present still counts as success: the completion gets an empty error.
        if (presentation.isNone())
            answer(QString());
        else
            post(request, presentation, completion ? std::move(completion) : AddCompletion([](const QString &) {}));
        return;
    }
    // Only requests with a trigger get here, so arm() and deliverDueRequests() dereference it
    // without a check.
    m_pending.append(request);
    arm();
    answer(QString());
}

void ScheduledNotificationCenter::removePending(const QStringList &identifiers)
{
    const auto before = m_pending.size();
    m_pending.removeIf([&](const NotificationRequest &r) { return identifiers.contains(r.identifier); });
    if (m_pending.size() != before)
        arm();
}

void ScheduledNotificationCenter::deliverDueRequests()
{
    const QDateTime now = m_clock.now();
    QList<NotificationRequest> due;
    for (const NotificationRequest &r : std::as_const(m_pending))
        if (*r.trigger <= now)
            due.append(r);
    // Oldest trigger first after a long sleep; equal triggers keep the order in which they were
    // added.
    std::stable_sort(due.begin(), due.end(),
                     [](const NotificationRequest &a, const NotificationRequest &b) { return *a.trigger < *b.trigger; });
    for (const NotificationRequest &r : std::as_const(due)) {
        // A delegate or an earlier post may have withdrawn it meanwhile.
        const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                     [&](const NotificationRequest &p) { return p.identifier == r.identifier && p.trigger == r.trigger; });
        if (it == m_pending.end())
            continue;
        // Taken out before the delegate is asked, so that a request added again under this
        // identifier during the call stays pending.
        m_pending.erase(it);
        const NotificationPresentation presentation = presentationFor(r);
        if (presentation.isNone())
            continue;
        post(r, presentation, [identifier = r.identifier](const QString &error) {
            if (!error.isEmpty())
                qCInfo(lcNotifications) << "notification" << identifier << "not shown:" << error;
        });
    }
    arm();
}

void ScheduledNotificationCenter::followSession(SessionMonitor &session)
{
    connect(&session, &SessionMonitor::systemDidWake, this, &ScheduledNotificationCenter::deliverDueRequests);
    connect(&session, &SessionMonitor::clockChanged, this, &ScheduledNotificationCenter::deliverDueRequests);
    connect(&session, &SessionMonitor::timeZoneChanged, this, &ScheduledNotificationCenter::deliverDueRequests);
}

void ScheduledNotificationCenter::arm()
{
    m_timer->stop();
    if (m_pending.isEmpty())
        return;
    QDateTime earliest = *m_pending.first().trigger;
    for (const NotificationRequest &r : std::as_const(m_pending))
        earliest = std::min(earliest, *r.trigger);
    const QDateTime now = m_clock.now();
    // A trigger three days ahead gives a wait of 24 hours; the timer then finds nothing due and is
    // armed again. An overdue trigger gives 0, so it is posted from the timer and not inside
    // add().
    qint64 wait = std::clamp<qint64>(now.msecsTo(earliest), 0, kMaxWaitMs);
    if (wait == 0 && earliest > now)
        wait = 1;
    m_timer->start(wait);
}
