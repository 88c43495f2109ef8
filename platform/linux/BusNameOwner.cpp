/*
 * Keeps the owner's unique name, read once with a blocking call and then updated by the watcher,
 * for comparison with the senders of messages.
 */
#include "platform/linux/BusNameOwner.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

BusNameOwner::BusNameOwner(const QDBusConnection &bus, const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
    if (!bus.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &BusNameOwner::onOwnerChanged);
    // Asked after the watcher exists, so that no change can fall between the two.
    const QDBusReply<QString> reply = bus.interface()->serviceOwner(name);
    if (reply.isValid())
        m_owner = reply.value();
}

bool BusNameOwner::isFromOwner(const QDBusMessage &message) const
{
    // Without an owner nothing matches, not even a message whose sender is empty.
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void BusNameOwner::onOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    // The watcher can report an owner the first query already returned; that is no change.
    if (name != m_name || newOwner == m_owner)
        return;
    m_owner = newOwner;
    emit ownerChanged(m_owner);
}
