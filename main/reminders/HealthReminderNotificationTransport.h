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
    // Answers once, empty or with the reason the request was not taken; a
    // dated request before add returns, an immediate one when the service
    // has answered.
    virtual void add(const NotificationRequest &request, NotificationCenter::AddCompletion completion) = 0;
    virtual void remove(const QStringList &identifiers) = 0;
};
