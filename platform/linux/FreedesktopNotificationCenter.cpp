#include "platform/linux/FreedesktopNotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcFreedesktopNotifications, "nimbrella.platform.notifications.freedesktop")

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(Clock &clock, const QDBusConnection &bus, QObject *parent)
    : ScheduledNotificationCenter(clock, parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    const QString service = QString::fromLatin1(kService);
    m_watcher = new QDBusServiceWatcher(service, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &FreedesktopNotificationCenter::updateAvailability);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &FreedesktopNotificationCenter::updateAvailability);
    // Signals are taken only from the owner of the well-known name.
    m_bus.connect(service, QString::fromLatin1(kPath), kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, QString::fromLatin1(kPath), kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    updateAvailability();
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::updateAvailability()
{
    const QString service = QString::fromLatin1(kService);
    QDBusConnectionInterface *bus = m_bus.interface();
    m_available = bus && (bus->isServiceRegistered(service).value()
                          || bus->activatableServiceNames().value().contains(service));
    if (!m_available)
        return;
    // Bodies are escaped only where the server reads markup in them.
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), kInterface,
                                                       QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
    });
}

NotificationAuthorizationStatus FreedesktopNotificationCenter::authorizationStatus() const
{
    return m_available ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
}

bool FreedesktopNotificationCenter::requestAuthorization(int)
{
    return m_available;
}

bool FreedesktopNotificationCenter::openSettings()
{
    // GNOME's notification panel; other desktops have no common address.
    return QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")});
}

bool FreedesktopNotificationCenter::canPost(QString *error) const
{
    if (!m_bus.isConnected()) {
        if (error)
            *error = QStringLiteral("no session bus");
        return false;
    }
    if (!m_available) {
        if (error)
            *error = QStringLiteral("no notification service on the bus");
        return false;
    }
    return true;
}

bool FreedesktopNotificationCenter::post(const NotificationRequest &request,
                                         const NotificationPresentation &presentation, QString *error)
{
    if (!canPost(error))
        return false;
    QStringList actions;
    for (const auto &[key, label] : request.content.actions)
        actions << key << label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("nimbrella"));
    if (presentation.sound && request.content.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (!presentation.list)
        hints.insert(QStringLiteral("transient"), true);
    const QString body = m_bodyMarkup ? request.content.body.toHtmlEscaped() : request.content.body;
    const uint replaces = m_shown.key(request.identifier, 0);

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Nimbrella") << replaces << QString() << request.content.title << body << actions
         << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const QString identifier = request.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            qCInfo(lcFreedesktopNotifications) << "Notify failed:" << reply.error().name();
        else
            m_shown.insert(reply.value(), identifier);
        w->deleteLater();
    });
    return true;
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString &actionKey)
{
    if (m_shown.contains(id))
        emit actionInvoked(m_shown.value(id), actionKey);
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint)
{
    if (const QString identifier = m_shown.take(id); !identifier.isEmpty())
        emit notificationClosed(identifier);
}
