#include "platform/linux/LogindPowerAssertions.h"

#include "platform/Clock.h"
#include "platform/linux/Logind.h"

#include <QDBusMessage>

#include <cmath>
#include <fcntl.h>

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverObject = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int kInhibitTimeoutMs = 2000;

QString inhibitReason(PowerAssertions::Kind kind)
{
    return kind == PowerAssertions::Kind::preventIdleDisplaySleep ? QStringLiteral("Keeping the displays on")
                                                                  : QStringLiteral("Keeping the computer awake");
}

} // namespace

LogindPowerAssertions::LogindPowerAssertions(const QDBusConnection &systemBus, const QDBusConnection &sessionBus,
                                             Clock &clock, QObject *parent)
    : QObject(parent), m_system(systemBus), m_session(sessionBus), m_clock(clock)
{
}

LogindPowerAssertions::~LogindPowerAssertions()
{
    for (auto &[id, held] : m_held) {
        if (held.screenSaverCookie)
            uninhibitScreenSaver(*held.screenSaverCookie);
    }
}

std::optional<quint32> LogindPowerAssertions::create(Kind kind, const QString &name, double timeoutSeconds)
{
    Held held;
    held.inhibitor = inhibit(name, kind);
    if (kind == Kind::preventIdleDisplaySleep)
        held.screenSaverCookie = inhibitScreenSaver(name);
    if (!held.inhibitor.isValid() && !held.screenSaverCookie)
        return std::nullopt;

    const quint32 id = m_nextId++;
    if (timeoutSeconds > 0 && std::isfinite(timeoutSeconds)) {
        held.timeout = m_clock.createTimer();
        held.timeout->setSingleShot(true);
        connect(held.timeout.get(), &ClockTimer::timeout, this, [this, id] { release(id); });
        held.timeout->start(qint64(std::ceil(timeoutSeconds * 1000.0)));
    }
    m_held.emplace(id, std::move(held));
    return id;
}

void LogindPowerAssertions::release(quint32 id)
{
    const auto it = m_held.find(id);
    if (it == m_held.end())
        return;
    if (it->second.screenSaverCookie)
        uninhibitScreenSaver(*it->second.screenSaverCookie);
    // Closing the descriptor is what ends logind's inhibitor.
    m_held.erase(it);
}

QDBusUnixFileDescriptor LogindPowerAssertions::inhibit(const QString &name, Kind kind)
{
    if (!m_system.isConnected() || !(m_system.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(Logind::service, Logind::path, Logind::managerInterface,
                                                       QStringLiteral("Inhibit"));
    call.setArguments({QStringLiteral("idle:sleep"), name, inhibitReason(kind), QStringLiteral("block")});
    const QDBusMessage reply = m_system.call(call, QDBus::Block, kInhibitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // A descriptor of our own: the reply's copy goes with the reply.
    const int fd = ::fcntl(reply.arguments().constFirst().value<QDBusUnixFileDescriptor>().fileDescriptor(),
                           F_DUPFD_CLOEXEC, 0);
    QDBusUnixFileDescriptor held;
    if (fd >= 0)
        held.giveFileDescriptor(fd);
    return held;
}

std::optional<quint32> LogindPowerAssertions::inhibitScreenSaver(const QString &name)
{
    if (!m_session.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverObject, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call.setArguments({name, inhibitReason(Kind::preventIdleDisplaySleep)});
    const QDBusMessage reply = m_session.call(call, QDBus::Block, kInhibitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toUInt();
}

void LogindPowerAssertions::uninhibitScreenSaver(quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverObject, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call.setArguments({cookie});
    m_session.call(call, QDBus::NoBlock);
}
