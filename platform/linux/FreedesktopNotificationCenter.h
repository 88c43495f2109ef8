#pragma once

#include "platform/ScheduledNotificationCenter.h"

#include <QDBusConnection>
#include <QHash>

class QDBusMessage;
class QDBusServiceWatcher;

// Notifications through org.freedesktop.Notifications. The service has no
// dated triggers and no pending list, so those are kept here; permission
// reads as granted while the service is on the bus (or can be activated).
// Nothing here waits on the bus: the service's presence is asked for
// without blocking and reads as not yet determined until it answers.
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
    bool hasSettings() const override;
    bool openSettings() override;

protected:
    void post(const NotificationRequest &request, const NotificationPresentation &presentation,
              AddCompletion done) override;
    bool canPost(QString *error) const override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    enum class Availability { unknown, available, unavailable };

    void ownerChanged(const QString &owner, quint64 question);
    void askAvailability();
    void askActivatable(quint64 generation);
    void setAvailability(Availability availability, quint64 generation);
    void askCapabilities();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    Availability m_availability = Availability::unknown;
    // Answers to an older question are dropped when the service came or went since.
    quint64 m_question = 0;
    bool m_bodyMarkup = false;
    // The unique bus name of the service; its signals are the only ones believed.
    QString m_owner;
    // Server id <-> request identifier of the notifications on screen.
    QHash<uint, QString> m_shown;
};
