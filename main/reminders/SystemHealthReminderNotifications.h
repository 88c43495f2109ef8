/*
 * Lets the reminder engine talk to the platform's notification centre through the abstract
 * transport, so the engine need not depend on this class.
 */
#pragma once

#include "main/reminders/HealthReminderNotificationTransport.h"

class NotificationCenter;

// The transport over the platform's notification centre.
class SystemHealthReminderNotifications final : public HealthReminderNotificationTransport
{
public:
    explicit SystemHealthReminderNotifications(NotificationCenter &center) : m_center(center) {}

    NotificationAuthorizationStatus fetchAuthorizationStatus() override;
    bool requestAuthorization(int options) override;
    QList<NotificationRequest> pendingRequests() override;
    void add(const NotificationRequest &request, NotificationCenter::AddCompletion completion) override;
    void remove(const QStringList &identifiers) override;

private:
    // Held by reference and not owned, so the centre has to outlive this object.
    NotificationCenter &m_center;
};
