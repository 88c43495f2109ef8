#include "platform/linux/SystemdDaemonRegistration.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

// One call after the other, each waiting for the administrator's answer.
void callInTurn(QDBusConnection bus, QList<QDBusMessage> calls, std::function<void(std::optional<QString>)> done)
{
    if (calls.isEmpty())
        return done(std::nullopt);
    QDBusMessage call = calls.takeFirst();
    // The manager asks an administrator through polkit.
    call.setInteractiveAuthorizationAllowed(true);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 120000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, calls = std::move(calls), done = std::move(done)](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage)
                             return done(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
                         callInTurn(bus, calls, done);
                     });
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

void SystemdDaemonRegistration::registerService(std::function<void(std::optional<QString>)> done)
{
    // An asynchronous call on a disconnected bus never finishes.
    if (!m_bus.isConnected())
        return done(QStringLiteral("The system's service manager cannot be reached."));
    const QString unit = Protocol::daemonUnit();
    callInTurn(m_bus,
               {managerCall(QStringLiteral("EnableUnitFiles"), {QStringList{unit}, false, false}),
                managerCall(QStringLiteral("Reload"), {}), managerCall(QStringLiteral("StartUnit"), {unit, QStringLiteral("replace")})},
               std::move(done));
}
