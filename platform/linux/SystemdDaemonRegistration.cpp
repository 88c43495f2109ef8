#include "platform/linux/SystemdDaemonRegistration.h"

#include "shared/NimboWakeServiceProtocol.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace Protocol = NimboWakeServiceProtocol;

namespace {

// A question the manager left unanswered (an error, a time-out: a busy bus
// at login) is asked again after this, doubling up to the longest.
constexpr int kFirstRetryMs = 2000;
constexpr int kLongestRetryMs = 60000;
// Wanted sooner than this after a failure, the state waits for the retry.
constexpr qint64 kShortestGapMs = 1000;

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

SystemdDaemonRegistration::SystemdDaemonRegistration(QDBusConnection bus, QString daemonExecutable)
    : m_bus(std::move(bus))
    , m_daemonExecutable(daemonExecutable.isEmpty() ? Protocol::daemonExecutable() : std::move(daemonExecutable))
{
    m_retry = new QTimer(m_answers.get());
    m_retry->setSingleShot(true);
    QObject::connect(m_retry, &QTimer::timeout, m_answers.get(), [this] { askStatus(); });
}

bool SystemdDaemonRegistration::isInstalled() const
{
    return QFileInfo(m_daemonExecutable).isExecutable();
}

SystemdDaemonRegistration::~SystemdDaemonRegistration() = default;

DaemonRegistration::Status SystemdDaemonRegistration::status()
{
    // A slow system bus must not hold up the pages and timers that ask often:
    // the answer is asked for once and kept.
    if (m_status)
        return *m_status;
    // Until the manager has answered, whoever wants the state asks again.
    if (!m_lastFailure.isValid() || m_lastFailure.elapsed() >= kShortestGapMs)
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
    m_retry->stop();
    // GetUnitFileState(in s file, out s state). Nothing waits for it: a slow
    // answer is still an answer.
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(managerCall(QStringLiteral("GetUnitFileState"), {Protocol::daemonUnit()}), 25000), m_answers.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_answers.get(), [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusMessage reply = w->reply();
        Status status = Status::notFound;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString state = reply.arguments().constFirst().toString();
            status = state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime") ? Status::enabled
                                                                                                    : Status::notRegistered;
        } else if (reply.errorName() != QLatin1String("org.freedesktop.systemd1.NoSuchUnit")
                   && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.FileNotFound")) {
            // Says nothing about the unit: the state stays unknown (what was
            // registered stays registered) until a later question gets an answer.
            askAgainLater();
            return;
        }
        m_retryMs = 0;
        m_lastFailure.invalidate();
        const bool changed = m_status != status;
        m_status = status;
        if (changed && onStatusChange)
            onStatusChange();
    });
}

void SystemdDaemonRegistration::askAgainLater()
{
    m_lastFailure.start();
    m_retryMs = m_retryMs == 0 ? kFirstRetryMs : std::min(m_retryMs * 2, kLongestRetryMs);
    m_retry->start(m_retryMs);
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
