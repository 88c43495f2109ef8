#pragma once

#include "platform/ScheduledNotificationCenter.h"

// An in-memory notification centre: records every request and every removal,
// keeps dated requests and posts them when the clock reaches them. Like the
// desktop's service it answers a post later, from the event loop.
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

    void setAuthorizationStatus(NotificationAuthorizationStatus status)
    {
        if (status == m_status)
            return;
        m_status = status;
        emit authorizationChanged();
    }
    // What requestAuthorization turns a not-determined status into.
    void setGrantsAuthorization(bool grants) { m_grants = grants; }
    // Every following add is refused at once with this reason (no service)
    // until cleared with an empty text.
    void setAddFailure(const QString &reason) { m_addFailure = reason; }
    // The service answers every following post with this error (nothing is
    // shown) until cleared with an empty text.
    void setPostFailure(const QString &reason) { m_postFailure = reason; }

    // A desktop with a notification settings page; each opening is counted.
    bool hasSettingsPage = false;
    int settingsOpenings = 0;
    bool hasSettings() const override { return hasSettingsPage; }
    bool openSettings() override
    {
        ++settingsOpenings;
        return hasSettingsPage;
    }

    void add(const NotificationRequest &request, AddCompletion completion = {}) override;
    void removePending(const QStringList &identifiers) override;

    QList<NotificationRequest> added;    // every add, failed ones included
    QList<QStringList> removals;         // every removal call
    QList<Posted> posted;                // every notification shown
    QList<NotificationRequest> refused;  // every post the service answered with an error
    int authorizationRequests = 0;

protected:
    void post(const NotificationRequest &request, const NotificationPresentation &presentation,
              AddCompletion done) override;

private:
    NotificationAuthorizationStatus m_status = NotificationAuthorizationStatus::authorized;
    bool m_grants = true;
    QString m_addFailure;
    QString m_postFailure;
};
