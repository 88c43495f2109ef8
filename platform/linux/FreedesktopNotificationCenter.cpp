/*
 * Posts notifications over D-Bus with asynchronous calls and maps the server's numeric ids back to
 * request identifiers. Construction subscribes to the service's signals and starts a chain of
 * questions: who owns the name, failing that whether it can be activated, and once it is available
 * which capabilities it has. A counter numbers the questions, so that a late answer about presence
 * cannot overwrite newer knowledge. Posting adds an entry to the id table when the server replies,
 * and the close signal removes it. Signals are passed on only when they come from the current
 * owner and concern an id in that table.
 */
#include "platform/linux/FreedesktopNotificationCenter.h"

#include "platform/AppPaths.h"
#include "platform/DesktopSettingsPanels.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// The icon that the installed application menu entry names.
const QString kIconName = QStringLiteral("nimbrella");

// The installed icon by its name, so that an icon theme may stand in for it;
// from a build folder, where no theme has it, the program's own picture by
// its file: servers show a broken picture for a name they cannot find.
QString appIcon()
{
    // Worked out on the first call and kept for the life of the process, so an icon installed
    // later is not noticed until a restart.
    static const QString icon = [] {
        const QString installed = QStringLiteral("icons/hicolor/scalable/apps/") + kIconName + QStringLiteral(".svg");
        if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, installed).isEmpty())
            return kIconName;
        const QString file = AppPaths::resources() + QStringLiteral("/desktop/") + kIconName + QStringLiteral(".svg");
        return QFileInfo(file).isFile() ? QUrl::fromLocalFile(file).toString() : kIconName;
    }();
    return icon;
}

QString service() { return QString::fromLatin1(FreedesktopNotificationCenter::kService); }

// Calls `method` without waiting; `onReply` runs with the answer later.
template <typename Reply>
void callAsync(const QDBusConnection &bus, QObject *context, const QDBusMessage &call,
               std::function<void(const QDBusPendingReply<Reply> &)> onReply)
{
    // The watcher is a child of `context`, and the connection is bound to it too. When `context`
    // is destroyed first, `onReply` never runs, so callbacks may capture `this` of that object.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [onReply = std::move(onReply)](QDBusPendingCallWatcher *w) {
                         onReply(QDBusPendingReply<Reply>(*w));
                         // Deleted later because the watcher is still emitting `finished` at this
                         // point.
                         w->deleteLater();
                     });
}

QDBusMessage busCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(Clock &clock, const QDBusConnection &bus, QObject *parent)
    : ScheduledNotificationCenter(clock, parent), m_bus(bus)
{
    // Without a bus there is nothing to watch or ask, so the state is settled here, and canPost
    // and authorizationStatus answer from it.
    if (!m_bus.isConnected()) {
        m_availability = Availability::unavailable;
        return;
    }
    m_watcher = new QDBusServiceWatcher(service(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // Taking a new number makes replies still on their way stale: a GetNameOwner answer sent
    // before the service restarted would otherwise bring back the old owner.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner, ++m_question); });
    // Naming the service here would make Qt ask the bus for its owner and
    // wait; the sender is checked against the owner on arrival instead.
    m_bus.connect(QString(), QString::fromLatin1(kPath), kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), QString::fromLatin1(kPath), kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    // Asked after the watcher is in place, so that a change of owner during the question is
    // noticed as well.
    askAvailability();
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::askAvailability()
{
    const quint64 question = ++m_question;
    // The bus answers with an error when nobody owns the name. That becomes an empty owner, which
    // leads ownerChanged on to the activation question.
    callAsync<QString>(m_bus, this, busCall(QStringLiteral("GetNameOwner"), {service()}),
                       [this, question](const QDBusPendingReply<QString> &reply) {
                           if (question == m_question)
                               ownerChanged(reply.isError() ? QString() : reply.value(), question);
                       });
}

void FreedesktopNotificationCenter::ownerChanged(const QString &owner, quint64 question)
{
    // Stored before the availability is known. While it is empty, both signal slots ignore
    // whatever arrives.
    m_owner = owner;
    if (owner.isEmpty())
        askActivatable(question); // it may still be started on demand
    else
        setAvailability(Availability::available, question);
}

void FreedesktopNotificationCenter::askActivatable(quint64 question)
{
    callAsync<QStringList>(m_bus, this, busCall(QStringLiteral("ListActivatableNames")),
                           [this, question](const QDBusPendingReply<QStringList> &reply) {
                               // A failed call counts as not activatable, so the state never stays
                               // unknown once a reply has come.
                               const bool activatable = !reply.isError() && reply.value().contains(service());
                               setAvailability(activatable ? Availability::available : Availability::unavailable,
                                               question);
                           });
}

void FreedesktopNotificationCenter::setAvailability(Availability availability, quint64 question)
{
    // For example, the owner vanishes as question 2 and a new one appears as question 3: the
    // activation answer for 2 is dropped here, and cannot mark the running service unavailable.
    if (question != m_question)
        return;
    // Asked before the comparison below, because one server may replace another while the state
    // stays available, and the new one may treat markup differently.
    if (availability == Availability::available)
        askCapabilities();
    if (availability == m_availability)
        return;
    m_availability = availability;
    emit authorizationChanged();
}

// Bodies are escaped only where the server reads markup in them.
void FreedesktopNotificationCenter::askCapabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(service(), QString::fromLatin1(kPath), kInterface,
                                                             QStringLiteral("GetCapabilities"));
    callAsync<QStringList>(m_bus, this, call, [this](const QDBusPendingReply<QStringList> &reply) {
        // On an error the earlier value stays, which at first is false: bodies are then sent
        // unescaped.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

// Unknown reads as not determined rather than denied, so callers can tell a pending answer from a
// missing service.
NotificationAuthorizationStatus FreedesktopNotificationCenter::authorizationStatus() const
{
    switch (m_availability) {
    case Availability::unknown: return NotificationAuthorizationStatus::notDetermined;
    case Availability::available: return NotificationAuthorizationStatus::authorized;
    case Availability::unavailable: break;
    }
    return NotificationAuthorizationStatus::denied;
}

bool FreedesktopNotificationCenter::requestAuthorization(int)
{
    // There is no prompt to show, so this only reports the present state; while the first answer
    // is outstanding it returns false, and authorizationChanged tells of the result.
    return m_availability == Availability::available;
}

bool FreedesktopNotificationCenter::hasSettings() const
{
    return DesktopSettingsPanels::command(DesktopSettingsPanels::Panel::notifications).has_value();
}

bool FreedesktopNotificationCenter::openSettings()
{
    return DesktopSettingsPanels::open(DesktopSettingsPanels::Panel::notifications);
}

bool FreedesktopNotificationCenter::canPost(QString *error) const
{
    // `error` may be null when the caller wants only the yes or no.
    if (!m_bus.isConnected()) {
        if (error)
            *error = QStringLiteral("no session bus");
        return false;
    }
    // While the presence is still being asked, Notify's own answer tells.
    if (m_availability == Availability::unavailable) {
        if (error)
            *error = QStringLiteral("no notification service on the bus");
        return false;
    }
    return true;
}

void FreedesktopNotificationCenter::post(const NotificationRequest &request,
                                         const NotificationPresentation &presentation, AddCompletion done)
{
    QString error;
    if (!canPost(&error)) {
        done(error);
        return;
    }
    QStringList actions;
    // Notify takes actions as one flat list of key, label, key, label: two actions give four
    // strings. The key is what ActionInvoked later hands back.
    for (const auto &[key, label] : request.content.actions)
        actions << key << label;
    QVariantMap hints;
    // The installed application menu entry, by which notification servers
    // find the program's name and icon.
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(AppPaths::kBundleIdentifier));
    if (presentation.sound && request.content.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Asks the server not to keep the notification in its history after it leaves the screen.
    if (!presentation.list)
        hints.insert(QStringLiteral("transient"), true);
    const QString body = m_bodyMarkup ? request.content.body.toHtmlEscaped() : request.content.body;
    // A search by value through the table. An identifier still on screen gives its server id, so
    // Notify replaces that notification in place; 0 asks for a new one.
    const uint replaces = m_shown.key(request.identifier, 0);

    QDBusMessage call = QDBusMessage::createMethodCall(service(), QString::fromLatin1(kPath), kInterface,
                                                       QStringLiteral("Notify"));
    // The argument types must match Notify's signature exactly, hence the uint id and the explicit
    // qint32. The -1 leaves the display time to the server.
    call << QStringLiteral("Nimbrella") << replaces << appIcon() << request.content.title << body << actions
         << hints << qint32(-1);
    // `done` runs only when the server has replied, so an error it reports reaches the caller as
    // text and an empty string means success.
    callAsync<uint>(m_bus, this, call,
                    [this, identifier = request.identifier, done = std::move(done)](const QDBusPendingReply<uint> &reply) {
                        if (reply.isError()) {
                            const QDBusError e = reply.error();
                            done(e.message().isEmpty() ? e.name() : e.name() + QStringLiteral(": ") + e.message());
                            return;
                        }
                        // When a notification was replaced the server returns the same id, and the
                        // insert simply overwrites its entry.
                        m_shown.insert(reply.value(), identifier);
                        done(QString());
                    });
}

// The subscription names no sender and the server's signals also cover other programs'
// notifications, so both the owner and the id are checked. The entry stays in the table, because
// the notification is gone only when NotificationClosed says so.
void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    if (!m_owner.isEmpty() && message.service() == m_owner && m_shown.contains(id))
        emit actionInvoked(m_shown.value(id), actionKey);
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (m_owner.isEmpty() || message.service() != m_owner)
        return;
    // take removes the entry and returns it in one step; an id that was never ours gives an empty
    // string and no signal.
    if (const QString identifier = m_shown.take(id); !identifier.isEmpty())
        emit notificationClosed(identifier);
}
