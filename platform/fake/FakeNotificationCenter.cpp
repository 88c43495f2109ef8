#include "platform/fake/FakeNotificationCenter.h"

FakeNotificationCenter::FakeNotificationCenter(Clock &clock, QObject *parent)
    : ScheduledNotificationCenter(clock, parent)
{
}

bool FakeNotificationCenter::requestAuthorization(int)
{
    ++authorizationRequests;
    if (m_status == NotificationAuthorizationStatus::notDetermined)
        m_status = m_grants ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
    return m_status == NotificationAuthorizationStatus::authorized;
}

bool FakeNotificationCenter::add(const NotificationRequest &request, QString *error)
{
    added.append(request);
    if (!m_addFailure.isEmpty()) {
        if (error)
            *error = m_addFailure;
        return false;
    }
    return ScheduledNotificationCenter::add(request, error);
}

void FakeNotificationCenter::removePending(const QStringList &identifiers)
{
    removals.append(identifiers);
    ScheduledNotificationCenter::removePending(identifiers);
}

bool FakeNotificationCenter::post(const NotificationRequest &request, const NotificationPresentation &presentation,
                                  QString *)
{
    posted.append({request, presentation});
    return true;
}
