/*
 * Records what is asked of it, then leaves scheduling to the base class. Failures set by a test
 * act at two points: on add(), before the base sees the request, or in the answer to a post.
 */
#include "platform/fake/FakeNotificationCenter.h"

FakeNotificationCenter::FakeNotificationCenter(Clock &clock, QObject *parent)
    : ScheduledNotificationCenter(clock, parent)
{
}

bool FakeNotificationCenter::requestAuthorization(int)
{
    ++authorizationRequests;
    // Only an undecided status changes; later requests repeat the earlier decision.
    if (m_status == NotificationAuthorizationStatus::notDetermined)
        m_status = m_grants ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
    return m_status == NotificationAuthorizationStatus::authorized;
}

void FakeNotificationCenter::add(const NotificationRequest &request, AddCompletion completion)
{
    added.append(request);
    if (!m_addFailure.isEmpty()) {
        // A refusal is reported from inside add(), before it returns.
        if (completion)
            completion(m_addFailure);
        return;
    }
    ScheduledNotificationCenter::add(request, std::move(completion));
}

void FakeNotificationCenter::removePending(const QStringList &identifiers)
{
    removals.append(identifiers);
    ScheduledNotificationCenter::removePending(identifiers);
}

void FakeNotificationCenter::post(const NotificationRequest &request, const NotificationPresentation &presentation,
                                  AddCompletion done)
{
    // Copied now, so changing the setting before the queued answer runs doesn't alter this post's
    // outcome.
    const QString failure = m_postFailure;
    if (failure.isEmpty())
        posted.append({request, presentation});
    else
        refused.append(request);
    // With this object as context, the queued answer is dropped if the centre is destroyed first.
    QMetaObject::invokeMethod(this, [done = std::move(done), failure] { done(failure); }, Qt::QueuedConnection);
}
