/*
 * Feeds the base class from three event sources: logind's D-Bus signals, a timerfd on the wall
 * clock, and file watches plus timedated for the time zone. A BusNameOwner drives attachSession()
 * and detachSession() as logind comes and goes, and attaching also reads the current properties,
 * so that state does not wait for the next signal. The logind handlers check the sender, and for
 * session signals the object path, before acting. Several routes meet in checkTimeZone(), which
 * compares zone ids, so repeated events for one change emit a single signal.
 */
#include "platform/linux/LogindSessionMonitor.h"

#include "platform/linux/BusNameOwner.h"
#include "platform/linux/Logind.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimeZone>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kUserInterface = QStringLiteral("org.freedesktop.login1.User");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kTimedateService = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString kLockedHint = QStringLiteral("LockedHint");
const QString kActive = QStringLiteral("Active");

// logind answers at once; a hung bus must not hold up start-up for long.
constexpr int kCallTimeoutMs = 2000;

// Blocks for at most kCallTimeoutMs. A failure or timeout comes back as a message of another type
// than ReplyMessage, which is what callers test for.
QDBusMessage callLogind(const QDBusConnection &bus, const QString &path, const QString &interface,
                        const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Logind::service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

// Gives an empty string for an error or an empty reply; findSessionPath() takes that as the cue to
// try its next source.
QString objectPathOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

QByteArray systemZoneId() { return QTimeZone::systemTimeZoneId(); }

} // namespace

LogindSessionMonitor::LogindSessionMonitor(const QDBusConnection &bus, QObject *parent)
    : LogindSessionMonitor(bus, Options{}, parent)
{
}

LogindSessionMonitor::LogindSessionMonitor(const QDBusConnection &bus, const Options &options, QObject *parent)
    : SessionMonitor(parent)
    , m_bus(bus)
    , m_options(options)
{
    // The defaults go into the member copy, so later code can use both options without checking
    // them.
    if (m_options.localtimePath.isEmpty())
        m_options.localtimePath = QStringLiteral("/etc/localtime");
    if (!m_options.timeZoneId)
        m_options.timeZoneId = systemZoneId;

    if (m_bus.isConnected()) {
        m_logind = new BusNameOwner(m_bus, Logind::service, this);
        // The service name makes the bus deliver only the owner's signals;
        // each handler checks the sender again before believing it.
        m_bus.connect(Logind::service, Logind::path, Logind::managerInterface, QStringLiteral("PrepareForSleep"),
                      this, SLOT(onPrepareForSleep(bool,QDBusMessage)));
        m_bus.connect(kTimedateService, kTimedatePath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(onTimedatePropertiesChanged()));
        // When logind leaves the bus, only the subscriptions go; the last known lock and active
        // states stay until a new owner is attached and read.
        connect(m_logind, &BusNameOwner::ownerChanged, this, [this](const QString &owner) {
            if (owner.isEmpty())
                detachSession();
            else
                attachSession();
        });
        // An owner already present at this point is attached directly; the handler above covers
        // later arrivals and restarts.
        if (!m_logind->owner().isEmpty())
            attachSession();
    }
    if (m_options.watchClock)
        startClockWatch();
    // Runs without a bus as well, since the file watches do not depend on it.
    startTimeZoneWatch();
}

LogindSessionMonitor::~LogindSessionMonitor()
{
    if (m_clockFd >= 0)
        ::close(m_clockFd);
}

// ---- logind -----------------------------------------------------------------

void LogindSessionMonitor::attachSession()
{
    // Dropping the old subscriptions first keeps a logind restart from connecting a slot twice,
    // which would run it twice per signal. On the first attach this does nothing.
    detachSession();
    m_sessionPath = findSessionPath();
    if (m_sessionPath.isEmpty())
        return;
    m_bus.connect(Logind::service, m_sessionPath, kSessionInterface, QStringLiteral("Lock"),
                  this, SLOT(onSessionLock(QDBusMessage)));
    m_bus.connect(Logind::service, m_sessionPath, kSessionInterface, QStringLiteral("Unlock"),
                  this, SLOT(onSessionUnlock(QDBusMessage)));
    m_bus.connect(Logind::service, m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                  this, SLOT(onSessionPropertiesChanged(QString,QVariantMap,QStringList,QDBusMessage)));
    // Read only after subscribing: a change that falls between the two still arrives as a signal,
    // whereas reading first could miss it.
    readSessionProperties();
}

void LogindSessionMonitor::detachSession()
{
    // An empty path means nothing is subscribed. Otherwise the arguments below must match those in
    // attachSession(), or the connections would stay.
    if (m_sessionPath.isEmpty())
        return;
    m_bus.disconnect(Logind::service, m_sessionPath, kSessionInterface, QStringLiteral("Lock"),
                     this, SLOT(onSessionLock(QDBusMessage)));
    m_bus.disconnect(Logind::service, m_sessionPath, kSessionInterface, QStringLiteral("Unlock"),
                     this, SLOT(onSessionUnlock(QDBusMessage)));
    m_bus.disconnect(Logind::service, m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                     this, SLOT(onSessionPropertiesChanged(QString,QVariantMap,QStringList,QDBusMessage)));
    // Cleared last because the disconnects need it. A session signal still queued then fails the
    // path comparison in its handler.
    m_sessionPath.clear();
}

// A program started by the user's service manager (autostart) belongs to no
// session itself; it then follows the user's display session.
QString LogindSessionMonitor::findSessionPath() const
{
    QString id = m_options.sessionId;
    if (id.isEmpty())
        id = qEnvironmentVariable("XDG_SESSION_ID");
    // An id logind does not know yields an empty path and falls through to the lookup by process
    // id rather than ending the search.
    if (!id.isEmpty()) {
        const QString path = objectPathOf(callLogind(m_bus, Logind::path, Logind::managerInterface,
                                                     QStringLiteral("GetSession"), {id}));
        if (!path.isEmpty())
            return path;
    }
    QString path = objectPathOf(callLogind(m_bus, Logind::path, Logind::managerInterface, QStringLiteral("GetSessionByPID"),
                                           {QVariant::fromValue(quint32(::getpid()))}));
    if (!path.isEmpty())
        return path;

    const QString userPath = objectPathOf(callLogind(m_bus, Logind::path, Logind::managerInterface, QStringLiteral("GetUser"),
                                                     {QVariant::fromValue(quint32(::getuid()))}));
    if (userPath.isEmpty())
        return {};
    // The User object's Display property is a structure of session id and object path, wrapped in
    // a variant.
    const QDBusMessage reply = callLogind(m_bus, userPath, kPropertiesInterface, QStringLiteral("Get"),
                                          {kUserInterface, QStringLiteral("Display")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant display = reply.arguments().constFirst().value<QDBusVariant>().variant();
    // QtDBus leaves a structure like this as a QDBusArgument to be unpacked by hand; a value of
    // another kind is not the expected reply.
    if (!display.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = display.value<QDBusArgument>();
    QString sessionId;
    QDBusObjectPath sessionPath;
    argument.beginStructure();
    // The fields must be read in wire order, the string before the object path.
    argument >> sessionId >> sessionPath;
    argument.endStructure();
    // An empty id or the path "/" stands for a user without a display session, so there is nothing
    // to follow.
    if (sessionId.isEmpty() || sessionPath.path() == QLatin1String("/"))
        return {};
    return sessionPath.path();
}

void LogindSessionMonitor::readSessionProperties()
{
    if (m_sessionPath.isEmpty())
        return;
    const QDBusMessage reply = callLogind(m_bus, m_sessionPath, kPropertiesInterface, QStringLiteral("GetAll"),
                                          {kSessionInterface});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    // The reply holds a map still in marshalled form, so it needs qdbus_cast rather than a plain
    // conversion.
    applySessionProperties(qdbus_cast<QVariantMap>(reply.arguments().constFirst()));
}

void LogindSessionMonitor::applySessionProperties(const QVariantMap &properties)
{
    // Handles both the full map from GetAll and the partial one from PropertiesChanged: a missing
    // key, or a value that is not a bool, leaves the state as it was.
    const auto locked = properties.constFind(kLockedHint);
    if (locked != properties.constEnd() && locked->typeId() == QMetaType::Bool)
        setScreenLocked(locked->toBool());
    const auto active = properties.constFind(kActive);
    if (active != properties.constEnd() && active->typeId() == QMetaType::Bool)
        setSessionActive(active->toBool());
}

void LogindSessionMonitor::onPrepareForSleep(bool start, const QDBusMessage &message)
{
    if (!m_logind || !m_logind->isFromOwner(message))
        return;
    // logind sends true before sleeping and false after waking, hence the negation. The zone is
    // compared again on waking in case it changed in the meantime.
    setSystemAwake(!start);
    if (!start)
        checkTimeZone();
}

void LogindSessionMonitor::onSessionLock(const QDBusMessage &message)
{
    if (m_logind && m_logind->isFromOwner(message) && message.path() == m_sessionPath)
        setScreenLocked(true);
}

void LogindSessionMonitor::onSessionUnlock(const QDBusMessage &message)
{
    if (m_logind && m_logind->isFromOwner(message) && message.path() == m_sessionPath)
        setScreenLocked(false);
}

void LogindSessionMonitor::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                      const QStringList &invalidated, const QDBusMessage &message)
{
    if (!m_logind || !m_logind->isFromOwner(message) || message.path() != m_sessionPath
        || interface != kSessionInterface)
        return;
    applySessionProperties(changed);
    // Invalidated properties are named without their new values, so they have to be fetched with a
    // fresh GetAll.
    if (invalidated.contains(kLockedHint) || invalidated.contains(kActive))
        readSessionProperties();
}

// ---- wall clock -------------------------------------------------------------

// A realtime timer armed for the far future with TFD_TIMER_CANCEL_ON_SET is
// cancelled whenever the clock is set: an event source without polling.
void LogindSessionMonitor::startClockWatch()
{
    // Non-blocking, so that a read in onClockTimer() with nothing pending returns at once instead
    // of stalling the event loop.
    m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clockFd < 0 || !armClockTimer()) {
        qWarning("Clock changes are not observed: %s", strerror(errno));
        if (m_clockFd >= 0)
            ::close(m_clockFd);
        // Back to -1 so that the destructor does not close the same number again, which by then
        // might belong to something else.
        m_clockFd = -1;
        return;
    }
    m_clockNotifier = new QSocketNotifier(m_clockFd, QSocketNotifier::Read, this);
    connect(m_clockNotifier, &QSocketNotifier::activated, this, &LogindSessionMonitor::onClockTimer);
}

bool LogindSessionMonitor::armClockTimer()
{
    itimerspec farFuture{};
    // The largest time_t is never reached in practice, so what wakes the notifier is the
    // cancellation.
    farFuture.it_value.tv_sec = std::numeric_limits<time_t>::max();
    // The kernel honours cancel-on-set only for an absolute timer on a realtime clock, so the two
    // flags belong together.
    return ::timerfd_settime(m_clockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farFuture, nullptr) == 0;
}

void LogindSessionMonitor::onClockTimer()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_clockFd, &expirations, sizeof expirations);
    // A clock change makes the read fail with ECANCELED. Other errors, such as EAGAIN after a
    // spurious wake-up, carry no news and leave the timer as it is.
    if (n < 0 && errno != ECANCELED)
        return;
    // A successful read means the timer really expired: it is armed again below, but no change is
    // announced.
    const bool clockSet = n < 0;
    if (!armClockTimer()) {
        qWarning("Clock changes are no longer observed: %s", strerror(errno));
        // Without a working timer the notifier has no further use; the change that was just seen
        // is still announced below.
        m_clockNotifier->setEnabled(false);
    }
    if (clockSet) {
        emit clockChanged();
        checkTimeZone();
    }
}

// ---- time zone --------------------------------------------------------------

// The zone file is usually a symbolic link that is replaced, not rewritten,
// so the folder holding it is watched as well.
void LogindSessionMonitor::startTimeZoneWatch()
{
    // The baseline for later comparisons, taken before any watch can fire, so that start-up itself
    // announces no change.
    m_zoneId = m_options.timeZoneId();
    m_zoneWatcher = new QFileSystemWatcher(this);
    // For /etc/localtime this is /etc, so changes to unrelated entries there also call
    // checkTimeZone(); they end at its id comparison.
    const QString folder = QFileInfo(m_options.localtimePath).absolutePath();
    if (QFileInfo(folder).isDir())
        m_zoneWatcher->addPath(folder);
    if (QFileInfo::exists(m_options.localtimePath))
        m_zoneWatcher->addPath(m_options.localtimePath);
    connect(m_zoneWatcher, &QFileSystemWatcher::fileChanged, this, &LogindSessionMonitor::checkTimeZone);
    connect(m_zoneWatcher, &QFileSystemWatcher::directoryChanged, this, &LogindSessionMonitor::checkTimeZone);
}

void LogindSessionMonitor::onTimedatePropertiesChanged()
{
    // The signal's contents are not used; it only prompts a new comparison.
    checkTimeZone();
}

void LogindSessionMonitor::checkTimeZone()
{
    // QFileSystemWatcher drops a file once it is removed or replaced, so the path is added again
    // as soon as it exists. Until then the folder watch reports its return.
    if (m_zoneWatcher && !m_zoneWatcher->files().contains(m_options.localtimePath)
        && QFileInfo::exists(m_options.localtimePath))
        m_zoneWatcher->addPath(m_options.localtimePath);
    const QByteArray id = m_options.timeZoneId();
    if (id == m_zoneId)
        return;
    // Stored before emitting, so a slot that leads back here finds the ids equal and does not
    // announce the change twice.
    m_zoneId = id;
    emit timeZoneChanged();
}
