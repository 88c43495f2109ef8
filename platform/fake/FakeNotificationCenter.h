#pragma once

#include "platform/ScheduledNotificationCenter.h"

// An in-memory notification centre: records every request and every removal,
// keeps dated requests and posts them when the clock reaches them.
class FakeNotificationCenter final : public ScheduledNotificationCenter
{
    Q_OBJECT
public:
    struct Posted
    {
        NotificationRequest request;
        NotificationPresentation presentation;
    };

    explicit FakeNotificationCenter(Clock &clock, QObject *parent = nullptr);

    NotificationAuthorizationStatus authorizationStatus() const override { return m_status; }
    bool requestAuthorization(int options) override;

    void setAuthorizationStatus(NotificationAuthorizationStatus status) { m_status = status; }
    // What requestAuthorization turns a not-determined status into.
    void setGrantsAuthorization(bool grants) { m_grants = grants; }
    // Every following add fails with this reason until cleared with an empty text.
    void setAddFailure(const QString &reason) { m_addFailure = reason; }

    bool add(const NotificationRequest &request, QString *error = nullptr) override;
    void removePending(const QStringList &identifiers) override;

    QList<NotificationRequest> added;    // every add, failed ones included
    QList<QStringList> removals;         // every removal call
    QList<Posted> posted;                // every notification shown
    int authorizationRequests = 0;

protected:
    bool post(const NotificationRequest &request, const NotificationPresentation &presentation, QString *error) override;

private:
    NotificationAuthorizationStatus m_status = NotificationAuthorizationStatus::authorized;
    bool m_grants = true;
    QString m_addFailure;
};
