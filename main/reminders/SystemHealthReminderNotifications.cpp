/*
 * Forwards each transport call to the notification centre and returns its answer unchanged,
 * holding no state of its own.
 */
#include "main/reminders/SystemHealthReminderNotifications.h"

NotificationAuthorizationStatus SystemHealthReminderNotifications::fetchAuthorizationStatus()
{
    return m_center.authorizationStatus();
}

bool SystemHealthReminderNotifications::requestAuthorization(int options)
{
    return m_center.requestAuthorization(options);
}

QList<NotificationRequest> SystemHealthReminderNotifications::pendingRequests() { return m_center.pendingRequests(); }

void SystemHealthReminderNotifications::add(const NotificationRequest &request,
                                            NotificationCenter::AddCompletion completion)
{
    // The completion is moved on, so it belongs to the centre's call from here and must not be
    // used again in this method.
    m_center.add(request, std::move(completion));
}

void SystemHealthReminderNotifications::remove(const QStringList &identifiers) { m_center.removePending(identifiers); }
