#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusServiceWatcher;

// Follows which connection owns a well-known bus name, so that signals can be
// accepted only from the service itself and not from any client that sends
// a look-alike signal.
class BusNameOwner : public QObject
{
    Q_OBJECT
public:
    BusNameOwner(const QDBusConnection &bus, const QString &name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    // The unique name of the current owner, empty when the name has none.
    QString owner() const { return m_owner; }
    bool isFromOwner(const QDBusMessage &message) const;

signals:
    // The name got a new owner (non-empty) or lost its owner (empty).
    void ownerChanged(const QString &owner);

private:
    void onOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

    QString m_name;
    QString m_owner;
    QDBusServiceWatcher *m_watcher = nullptr;
};
