#include "platform/linux/SystemdDaemonRegistration.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QDBusMessage>
#include <QFileInfo>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

QDBusMessage managerCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                       QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"), method);
    call.setArguments(arguments);
    return call;
}

} // namespace

SystemdDaemonRegistration::SystemdDaemonRegistration(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool SystemdDaemonRegistration::isInstalled() const
{
    return QFileInfo(Protocol::daemonExecutable()).isExecutable();
}

DaemonRegistration::Status SystemdDaemonRegistration::status()
{
    if (!m_bus.isConnected())
        return Status::notFound;
    const QDBusMessage reply =
        m_bus.call(managerCall(QStringLiteral("GetUnitFileState"), {Protocol::daemonUnit()}), QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return Status::notFound;
    const QString state = reply.arguments().constFirst().toString();
    return state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime") ? Status::enabled
                                                                                          : Status::notRegistered;
}

std::optional<QString> SystemdDaemonRegistration::registerService()
{
    if (!m_bus.isConnected())
        return QStringLiteral("The system's service manager cannot be reached.");
    const QString unit = Protocol::daemonUnit();
    for (QDBusMessage call : {managerCall(QStringLiteral("EnableUnitFiles"), {QStringList{unit}, false, false}),
                              managerCall(QStringLiteral("Reload"), {}),
                              managerCall(QStringLiteral("StartUnit"), {unit, QStringLiteral("replace")})}) {
        // The manager asks an administrator through polkit.
        call.setInteractiveAuthorizationAllowed(true);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 120000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    }
    return std::nullopt;
}
