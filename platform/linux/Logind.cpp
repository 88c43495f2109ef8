/*
 * Sends Lock to logind's session/auto object without waiting; the pending reply is dropped, so
 * callers learn nothing of the outcome.
 */
#include "platform/linux/Logind.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

void Logind::lockSession()
{
    QDBusMessage lock = QDBusMessage::createMethodCall(service, path + QStringLiteral("/session/auto"),
                                                       sessionInterface, QStringLiteral("Lock"));
    QDBusConnection::systemBus().asyncCall(lock);
}
