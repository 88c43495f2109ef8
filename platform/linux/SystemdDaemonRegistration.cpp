#include "platform/linux/SystemdDaemonRegistration.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QPointer>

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

SystemdDaemonRegistration::~SystemdDaemonRegistration() = default;

DaemonRegistration::Status SystemdDaemonRegistration::status()
{
    // A slow system bus must not hold up the pages and timers that ask often:
    // the answer is asked for once and kept.
    if (m_status)
        return *m_status;
    askStatus();
    return m_status.value_or(Status::checking);
}

void SystemdDaemonRegistration::askStatus()
{
    if (m_asking)
        return;
    // An asynchronous call on a disconnected bus never finishes.
    if (!m_bus.isConnected()) {
        m_status = Status::notFound;
        return;
    }
    m_asking = true;
    // GetUnitFileState(in s file, out s state)
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(managerCall(QStringLiteral("GetUnitFileState"), {Protocol::daemonUnit()}), 2000), m_answers.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_answers.get(), [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusMessage reply = w->reply();
        Status status = Status::notFound;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString state = reply.arguments().constFirst().toString();
            status = state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime") ? Status::enabled
                                                                                                    : Status::notRegistered;
        }
        const bool changed = m_status != status;
        m_status = status;
        if (changed && onStatusChange)
            onStatusChange();
    });
}

void SystemdDaemonRegistration::registerService(std::function<void(std::optional<QString>)> done)
{
    // An asynchronous call on a disconnected bus never finishes.
    if (!m_bus.isConnected())
        return done(QStringLiteral("The system's service manager cannot be reached."));
    const QString unit = Protocol::daemonUnit();
    // The unit's state is asked for again once the manager has answered.
    QPointer<QObject> answers(m_answers.get());
    callInTurn(m_bus,
               {managerCall(QStringLiteral("EnableUnitFiles"), {QStringList{unit}, false, false}),
                managerCall(QStringLiteral("Reload"), {}), managerCall(QStringLiteral("StartUnit"), {unit, QStringLiteral("replace")})},
               [this, answers, done = std::move(done)](std::optional<QString> error) {
                   if (answers) {
                       m_status.reset();
                       askStatus();
                   }
                   done(error);
               });
}
