#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QString>
#include <QStringList>

// The reminder engine's only path to the system notification service.
class HealthReminderNotificationTransport
{
public:
    virtual ~HealthReminderNotificationTransport() = default;

    virtual NotificationAuthorizationStatus fetchAuthorizationStatus() = 0;
    virtual bool requestAuthorization(int options) = 0;
    virtual QList<NotificationRequest> pendingRequests() = 0;
    // False (with the reason in `error`) when the request was not taken.
    virtual bool add(const NotificationRequest &request, QString *error = nullptr) = 0;
    virtual void remove(const QStringList &identifiers) = 0;
};
