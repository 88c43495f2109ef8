/*
 * Builds one hold out of up to four independent parts: a logind descriptor, a power manager
 * cookie, a screen saver cookie and an X server suspension. create() gathers what is granted,
 * files it in m_held under a fresh id and may start a one-shot timer that calls release() with
 * that id. release() and the destructor hand cookies and the suspension back explicitly, while the
 * descriptor ends with its owner. Inhibit calls block for up to kInhibitTimeoutMs each; handing a
 * cookie back does not wait.
 */
#include "platform/linux/LogindPowerAssertions.h"

#include "platform/Clock.h"
#include "platform/linux/Logind.h"
#include "platform/linux/X11Connection.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cmath>
#include <fcntl.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

constexpr int kInhibitTimeoutMs = 2000;

// The release method is kept per service because D-Bus member names are case-sensitive and GNOME
// spells it "Uninhibit", the other two "UnInhibit".
struct SessionService {
    const char *name;
    const char *path;
    const char *interface;
    const char *uninhibit;
};

// These values index kServices and are also stored in SessionInhibit::service, so a reordering
// must change the enum and the table together.
enum : int { gnomeSession, powerManagement, screenSaver };

// Indexed by the enum above.
constexpr SessionService kServices[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Uninhibit"},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", "UnInhibit"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "UnInhibit"},
};

// GNOME's inhibit flags: automatic suspend, and the session going idle (blanking).
constexpr quint32 kGnomeInhibitSuspend = 4;
constexpr quint32 kGnomeInhibitIdle = 8;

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
    // Only the cookies and the X suspension need a call here; destroying m_held afterwards drops
    // the descriptors and the timers.
    for (auto &[id, held] : m_held) {
        for (const SessionInhibit &inhibit : std::as_const(held.sessionInhibits))
            uninhibitSession(inhibit);
        if (held.suspendsXScreenSaver)
            suspendXScreenSaver(false);
    }
}

std::optional<quint32> LogindPowerAssertions::create(Kind kind, const QString &name, double timeoutSeconds)
{
    Held held;
    held.inhibitor = inhibitIdle(name, kind);
    // With neither manager on the bus this still picks powerManagement; inhibitSession() checks
    // again and then adds no cookie.
    const int powerManager = offered(gnomeSession) ? gnomeSession : powerManagement;
    if (const auto inhibit = inhibitSession(powerManager, name, kind))
        held.sessionInhibits << *inhibit;
    if (kind == Kind::preventIdleDisplaySleep)
        if (const auto inhibit = inhibitSession(screenSaver, name, kind))
            held.sessionInhibits << *inhibit;
    if (kind == Kind::preventIdleDisplaySleep)
        held.suspendsXScreenSaver = suspendXScreenSaver(true);
    // Fails only when no part was granted; no id is used up in that case.
    if (!held.inhibitor.isValid() && held.sessionInhibits.isEmpty() && !held.suspendsXScreenSaver)
        return std::nullopt;

    const quint32 id = m_nextId++;
    // Zero, negative, infinite and NaN timeouts all mean no timer: the hold then lasts until
    // release() or destruction.
    if (timeoutSeconds > 0 && std::isfinite(timeoutSeconds)) {
        held.timeout = m_clock.createTimer();
        held.timeout->setSingleShot(true);
        connect(held.timeout.get(), &ClockTimer::timeout, this, [this, id] { release(id); });
        // Rounding up keeps a tiny timeout from becoming 0 ms: 0.0004 s is 0.4 ms and starts as 1
        // ms, while 1.5 s stays 1500 ms.
        held.timeout->start(qint64(std::ceil(timeoutSeconds * 1000.0)));
    }
    m_held.emplace(id, std::move(held));
    return id;
}

void LogindPowerAssertions::release(quint32 id)
{
    // An id that has already timed out or been released is no longer in the map, so releasing it
    // again does nothing.
    const auto it = m_held.find(id);
    if (it == m_held.end())
        return;
    for (const SessionInhibit &inhibit : std::as_const(it->second.sessionInhibits))
        uninhibitSession(inhibit);
    if (it->second.suspendsXScreenSaver)
        suspendXScreenSaver(false);
    // Closing the descriptor is what ends logind's inhibitor.
    m_held.erase(it);
}

// "idle" only: a "sleep" block would refuse the user's own suspend and the lid.
QDBusUnixFileDescriptor LogindPowerAssertions::inhibitIdle(const QString &name, Kind kind)
{
    // The inhibitor comes back as a file descriptor, so a bus that cannot pass one is not asked.
    if (!m_system.isConnected() || !(m_system.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(Logind::service, Logind::path, Logind::managerInterface,
                                                       QStringLiteral("Inhibit"));
    call.setArguments({QStringLiteral("idle"), name, inhibitReason(kind), QStringLiteral("block")});
    const QDBusMessage reply = m_system.call(call, QDBus::Block, kInhibitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // A descriptor of our own: the reply's copy goes with the reply.
    const int fd = ::fcntl(reply.arguments().constFirst().value<QDBusUnixFileDescriptor>().fileDescriptor(),
                           F_DUPFD_CLOEXEC, 0);
    QDBusUnixFileDescriptor held;
    // If the duplication failed, the result stays invalid and create() counts this part as not
    // granted.
    if (fd >= 0)
        held.giveFileDescriptor(fd);
    return held;
}

bool LogindPowerAssertions::offered(int service) const
{
    // A failed lookup yields a default false from value(), so it reads the same as an absent
    // service.
    const QDBusConnectionInterface *bus = m_session.isConnected() ? m_session.interface() : nullptr;
    return bus && bus->isServiceRegistered(QString::fromLatin1(kServices[service].name)).value();
}

std::optional<LogindPowerAssertions::SessionInhibit> LogindPowerAssertions::inhibitSession(int service,
                                                                                        const QString &name, Kind kind)
{
    if (!offered(service))
        return std::nullopt;
    const SessionService &s = kServices[service];
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(s.name), QString::fromLatin1(s.path),
                                                       QString::fromLatin1(s.interface), QStringLiteral("Inhibit"));
    if (service == gnomeSession) {
        // A display hold sends 4 | 8 = 12; the other kind sends 4 and leaves blanking alone.
        const quint32 flags = kGnomeInhibitSuspend | (kind == Kind::preventIdleDisplaySleep ? kGnomeInhibitIdle : 0);
        // GNOME's call takes two more arguments than the others: a window id, 0 here for none, and
        // the flags.
        call.setArguments({name, quint32(0), inhibitReason(kind), flags});
    } else {
        call.setArguments({name, inhibitReason(kind)});
    }
    const QDBusMessage reply = m_session.call(call, QDBus::Block, kInhibitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // A cookie means something only to the service that issued it, so the table index travels with
    // it.
    return SessionInhibit{service, reply.arguments().constFirst().toUInt()};
}

void LogindPowerAssertions::uninhibitSession(const SessionInhibit &inhibit)
{
    const SessionService &s = kServices[inhibit.service];
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(s.name), QString::fromLatin1(s.path),
                                                       QString::fromLatin1(s.interface), QString::fromLatin1(s.uninhibit));
    call.setArguments({inhibit.cookie});
    m_session.call(call, QDBus::NoBlock);
}

// The server counts suspensions per client, so each hold adds one and its
// release takes one back; DPMS blanking is held along with the saver.
bool LogindPowerAssertions::suspendXScreenSaver(bool suspend)
{
    Display *display = X11Connection::display();
    int eventBase = 0, errorBase = 0;
    if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return false;
    XScreenSaverSuspend(display, suspend ? True : False);
    // Xlib buffers requests; without the flush the change could wait until something else talks to
    // the server.
    XFlush(display);
    return true;
}
