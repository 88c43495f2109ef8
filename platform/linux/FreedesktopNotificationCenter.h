#pragma once

#include "platform/ScheduledNotificationCenter.h"

#include <QDBusConnection>
#include <QHash>

class QDBusServiceWatcher;

// Notifications through org.freedesktop.Notifications. The service has no
// dated triggers and no pending list, so those are kept here; permission
// reads as granted while the service is on the bus (or can be activated).
class FreedesktopNotificationCenter final : public ScheduledNotificationCenter
{
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

    explicit FreedesktopNotificationCenter(Clock &clock, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                           QObject *parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    NotificationAuthorizationStatus authorizationStatus() const override;
    bool requestAuthorization(int options) override;
    bool openSettings() override;

protected:
    bool post(const NotificationRequest &request, const NotificationPresentation &presentation,
              QString *error) override;
    bool canPost(QString *error) const override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void updateAvailability();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_available = false;
    bool m_bodyMarkup = false;
    // Server id <-> request identifier of the notifications on screen.
    QHash<uint, QString> m_shown;
};
