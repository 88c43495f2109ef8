/*
 * Binds global shortcuts through the desktop portal and reports their presses and releases.
 * Registering only changes m_triggers and starts a timer; bind() then replaces the portal session
 * with one for the whole set. answered() tells portal replies apart by their request path and
 * passes the listed shortcuts to confirm(), which settles what is bound, after asking KDE's
 * shortcut daemon where it runs. m_answers counts these rounds, so that a daemon reply belonging
 * to an earlier round can be dropped.
 */
#include "platform/linux/PortalGlobalShortcuts.h"

#include "platform/HotKeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kShortcutsKey = QStringLiteral("shortcuts");
const QString kShortcutDaemon = QStringLiteral("org.kde.kglobalaccel");
const QString kShortcutDaemonInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// One shortcut as KDE's shortcut daemon lists it, a(ssssssaiai).
struct DaemonShortcut
{
    QString id, component, componentName;
    // keys holds what the daemon assigned, defaultKeys what was asked for; a shortcut with only
    // zeros in the first and a key in the second was refused.
    QList<int> keys, defaultKeys;
};

// An error, an empty reply or an argument that is no array gives an empty list, so callers need no
// check of their own before looping.
QList<DaemonShortcut> daemonShortcuts(const QDBusMessage &reply)
{
    QList<DaemonShortcut> list;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
    if (array.currentType() != QDBusArgument::ArrayType)
        return list;
    array.beginArray();
    while (!array.atEnd()) {
        DaemonShortcut shortcut;
        QString name, context, contextName;
        array.beginStructure();
        // Fields come in wire order. The three names that are not kept must still be read to reach
        // the key lists behind them.
        array >> shortcut.id >> name >> shortcut.component >> shortcut.componentName >> context >> contextName
            >> shortcut.keys >> shortcut.defaultKeys;
        array.endStructure();
        list << shortcut;
    }
    array.endArray();
    return list;
}

// Takes a handle sent as an object path or as plain text. A missing one gives an empty string,
// which answered() treats as no session.
QString objectPath(const QVariant &value)
{
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path() : value.toString();
}

} // namespace

// Id first, then properties, as the portal expects; the reading operator below must keep the same
// order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(const QDBusConnection &bus, QObject *parent) : HotKeys(parent), m_bus(bus)
{
    // Signal parameters are looked up by type name, which knows a type only
    // once it is registered.
    qRegisterMetaType<QDBusObjectPath>();
    // CreateSession and BindShortcuts carry the list as an argument, and QtDBus can send it only
    // when both the element and the list are registered.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Deactivated"), this,
                  SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Registrations come in bursts (every shortcut at launch): bound together.
    m_rebind.setSingleShot(true);
    // With no interval the timer fires once control is back in the event loop, so three
    // registrations in a row lead to one bind().
    m_rebind.setInterval(0);
    connect(&m_rebind, &QTimer::timeout, this, &PortalGlobalShortcuts::bind);
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // Normally the session is closed without waiting and the daemon's entries stay. Otherwise the
    // calls below block, each for up to two seconds, so that the session is closed before its
    // entries are taken away.
    if (!m_leavesNoBindings) {
        closeSession(m_session);
        return;
    }
    // Closed first: no session of the portal's holds them as they go.
    if (!m_session.isEmpty())
        m_bus.call(QDBusMessage::createMethodCall(kPortal, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::Block, 2000);
    forget(daemonShortcutNames());
}

bool PortalGlobalShortcuts::isOffered(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    // Reading the interface's version shows that the portal implements it; the number itself is
    // not looked at. This blocks for up to two seconds.
    QDBusMessage get = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

bool PortalGlobalShortcuts::bindsKeys(const QDBusConnection &bus)
{
    if (!isOffered(bus))
        return false;
    // An interface that answers may still fail to create sessions, so a temporary object creates
    // one without shortcuts. answered() recognises it by m_probing, stores the outcome in m_probed
    // and closes the session.
    PortalGlobalShortcuts probe(bus);
    probe.m_probing = probe.request(QStringLiteral("CreateSession"), {},
                                    {{QStringLiteral("session_handle_token"), QStringLiteral("NimbrellaProbe")}});
    const QDeadlineTimer deadline(3000);
    // The answer arrives as a signal, so events have to be processed here. Other events of the
    // application run meanwhile, and callers must be ready for that. No answer within three
    // seconds counts as false.
    while (!probe.m_probed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return probe.m_probed.value_or(false);
}

// Builds the portal's text for a key: control and shift with a key that gives "a" become
// "CTRL+SHIFT+a". The result is none when the code leads to no keysym or the keysym has no name.
std::optional<QString> PortalGlobalShortcuts::trigger(quint32 code, quint32 modifiers)
{
    // What the layout has at the stored place, else the US key there.
    const std::optional<quint32> place = HotKeyCodes::xkbKeycode(code);
    std::optional<quint32> keysym = place ? KeyboardLayout::keysym(*place) : std::nullopt;
    if (!keysym)
        keysym = HotKeyCodes::keysym(code);
    if (!keysym)
        return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(*keysym, name, sizeof name) <= 0)
        return std::nullopt;
    QStringList parts;
    if (modifiers & HotKeyCodes::kControl)
        parts << QStringLiteral("CTRL");
    if (modifiers & HotKeyCodes::kOption)
        parts << QStringLiteral("ALT");
    if (modifiers & HotKeyCodes::kShift)
        parts << QStringLiteral("SHIFT");
    if (modifiers & HotKeyCodes::kCommand)
        parts << QStringLiteral("LOGO");
    parts << QString::fromLatin1(name);
    return parts.join(QLatin1Char('+'));
}

// Returning 0 means the shortcut joined the set, not that the desktop gave it the key; that is
// known only after bindingsChanged. A number registered again replaces its entry. Without a name
// or description, number 7 gets the id "7" and the text "Nimbrella 7".
int PortalGlobalShortcuts::registerHotKey(quint32 number, quint32 code, quint32 modifiers, const QString &description,
                                          const QString &name)
{
    const std::optional<QString> key = trigger(code, modifiers);
    if (!key)
        return kInvalidKey;
    // The desktop lists it by this text in its own shortcut settings.
    m_triggers.insert(number, {*key, description.isEmpty() ? QStringLiteral("Nimbrella %1").arg(number) : description,
                               name.isEmpty() ? QString::number(number) : name});
    m_rebind.start();
    return 0;
}

void PortalGlobalShortcuts::unregisterHotKey(quint32 number)
{
    // A number that was not registered leaves the set as it is, so the session is kept.
    if (m_triggers.remove(number))
        m_rebind.start();
}

QString PortalGlobalShortcuts::request(const QString &method, QList<QVariant> arguments, QVariantMap options)
{
    // The portal answers on a Request object whose path follows from our
    // unique name and the token: listened to before asking, so no answer is missed.
    const QString token = QStringLiteral("nimbrella%1").arg(++m_tokens);
    // The unique name ":1.42" becomes "1_42", so with the token nimbrella3 the path ends in
    // /request/1_42/nimbrella3.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    m_bus.connect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap, QDBusMessage)));
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcuts, method);
    arguments << options;
    call.setArguments(arguments);
    // The call's direct reply is not watched: the outcome comes through the Response signal, and
    // callers keep the returned path to recognise it.
    m_bus.asyncCall(call);
    return path;
}

void PortalGlobalShortcuts::bind()
{
    // KDE's daemon keeps a shortcut that left the set, with its key: one
    // that comes with that key (a mode made anew) would get none. What an
    // earlier run that leaves nothing could not take away goes too.
    QSet<QString> kept;
    for (const Trigger &trigger : std::as_const(m_triggers))
        kept.insert(trigger.id);
    // With m_sent holding a and b and the new set b and c, only a is forgotten. The first round of
    // an instance that leaves no bindings takes the daemon's own list instead, which also names
    // entries from earlier runs.
    QStringList gone;
    const QStringList candidates =
        m_leavesNoBindings && !m_forgotLeftovers ? daemonShortcutNames() : QStringList(m_sent.begin(), m_sent.end());
    m_forgotLeftovers = true;
    for (const QString &id : candidates)
        if (!kept.contains(id))
            gone << id;
    if (!gone.isEmpty() && shortcutDaemonRuns())
        forget(gone);
    // Remembered so that the next round can tell which ids have left the set.
    m_sent = kept;
    // The set of bindings belongs to a session: a changed set gets a new one.
    closeSession(m_session);
    // With the paths cleared, a late answer to an older request matches neither of them, and
    // answered() closes the session it brings. The new count does the same for daemon replies
    // still on their way.
    m_session.clear();
    m_binding.clear();
    m_creating.clear();
    ++m_answers;
    // Until the new session is confirmed nothing counts as bound, and listeners are told only if
    // something was bound or held before.
    if (!m_bound.isEmpty() || !m_heldBy.isEmpty()) {
        m_bound.clear();
        m_heldBy.clear();
        emit bindingsChanged();
    }
    if (m_triggers.isEmpty())
        return;
    // KDE's portal binds only the shortcuts a session is created with, under
    // a component named after the session's token when it knows no app id:
    // one name for every set, where the user finds them and may change keys.
    m_creating = request(QStringLiteral("CreateSession"), {},
                         {{QStringLiteral("session_handle_token"), m_token},
                          {kShortcutsKey, QVariant::fromValue(shortcuts())}});
}

// Used for creating the session and for binding, so both requests describe shortcuts alike. The
// trigger is only a preference; the desktop may assign another key.
QList<PortalShortcut> PortalGlobalShortcuts::shortcuts() const
{
    QList<PortalShortcut> list;
    for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it)
        list.append({it->id, {{QStringLiteral("description"), it->description}, {QStringLiteral("preferred_trigger"), it->key}}});
    return list;
}

// An id that has left the set gives none, which is how late signals and foreign daemon entries are
// ignored.
std::optional<quint32> PortalGlobalShortcuts::numberOf(const QString &id) const
{
    for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it)
        if (it->id == id)
            return it.key();
    return std::nullopt;
}

// Takes the portal's list of shortcuts; none, after a failure or a reply without a list, means
// that nothing is bound.
void PortalGlobalShortcuts::confirm(const std::optional<QVariant> &shortcuts)
{
    QSet<quint32> listed;
    if (shortcuts) {
        for (const PortalShortcut &shortcut : qdbus_cast<QList<PortalShortcut>>(*shortcuts)) {
            const std::optional<quint32> number = numberOf(shortcut.id);
            // Listed without a key: the desktop keeps the entry, nothing presses it.
            const QVariant key = shortcut.properties.value(QStringLiteral("trigger_description"));
            // A missing description still counts as bound, since the desktop merely does not say
            // which key it is; only an empty one rules the shortcut out.
            if (number && (!key.isValid() || !key.toString().isEmpty()))
                listed.insert(*number);
        }
    }
    // One session can be confirmed twice, after creation and after binding. The new count makes a
    // daemon reply to the first round stale.
    ++m_answers;
    // KDE's portal lists every key it was asked for, also one its daemon
    // gave no one since another program holds it: the daemon's word counts.
    if (!listed.isEmpty() && shortcutDaemonRuns())
        checkWithShortcutDaemon(listed);
    else
        settle(listed);
}

// Listeners hear of the bound set only when it differs, so a second confirmation with the same
// result stays silent.
void PortalGlobalShortcuts::settle(const QSet<quint32> &bound)
{
    if (bound == m_bound)
        return;
    m_bound = bound;
    emit bindingsChanged();
}

// Asked anew each time, as the daemon can come and go while the program runs. A failed query or a
// missing bus interface gives false.
bool PortalGlobalShortcuts::shortcutDaemonRuns() const
{
    const QDBusConnectionInterface *names = m_bus.interface();
    return names && names->isServiceRegistered(kShortcutDaemon).value();
}

QString PortalGlobalShortcuts::componentPath() const
{
    // The daemon's object path for a component: its name with anything but
    // letters, digits and underscores made an underscore.
    QString path = m_token;
    // A token "a-b.c" gives "/component/a_b_c". The test against 128 is needed because
    // isLetterOrNumber() also accepts letters outside ASCII, such as é.
    for (QChar &c : path)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return QStringLiteral("/component/") + path;
}

// Narrows the portal's list to the shortcuts that really got a key, without blocking. A listed
// shortcut the daemon does not mention counts as not bound.
void PortalGlobalShortcuts::checkWithShortcutDaemon(const QSet<quint32> &listed)
{
    const quint64 answer = m_answers;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(kShortcutDaemon, componentPath(), kComponentInterface,
                                                       QStringLiteral("allShortcutInfos")),
                        5000),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, answer, listed] {
        watcher->deleteLater();
        // bind() or confirm() ran since the question was asked, so the reply describes an older
        // round and must not overwrite the newer state.
        if (answer != m_answers)
            return;
        const QDBusMessage reply = watcher->reply();
        // Bound under a name of the portal's own choosing: its list holds.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            settle(listed);
            return;
        }
        QSet<quint32> bound;
        QMap<quint32, int> refused;
        for (const DaemonShortcut &shortcut : daemonShortcuts(reply)) {
            const std::optional<quint32> number = numberOf(shortcut.id);
            if (!number || !listed.contains(*number))
                continue;
            // The daemon keeps [0] for a key it could not give.
            if (std::any_of(shortcut.keys.cbegin(), shortcut.keys.cend(), [](int key) { return key != 0; })) {
                bound.insert(*number);
                continue;
            }
            // The first nonzero default key is the one asked for: keys [0] with defaults [0, 65]
            // records 65 as refused. If there is none, there is no key to ask about.
            const auto asked = std::find_if(shortcut.defaultKeys.cbegin(), shortcut.defaultKeys.cend(),
                                            [](int key) { return key != 0; });
            if (asked != shortcut.defaultKeys.cend())
                refused.insert(*number, *asked);
        }
        // The bound set is settled first; the names of the holders follow one by one as their
        // replies arrive.
        settle(bound);
        for (auto it = refused.cbegin(); it != refused.cend(); ++it)
            askHolder(it.key(), it.value());
    });
}

// Finds out which other program has a refused key, so that it can be named. An error or an empty
// list leaves the holder unknown.
void PortalGlobalShortcuts::askHolder(quint32 number, int key)
{
    const quint64 answer = m_answers;
    QDBusMessage call = QDBusMessage::createMethodCall(kShortcutDaemon, QStringLiteral("/kglobalaccel"),
                                                       kShortcutDaemonInterface, QStringLiteral("getGlobalShortcutsByKey"));
    call << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, answer, number] {
        watcher->deleteLater();
        if (answer != m_answers)
            return;
        for (const DaemonShortcut &holder : daemonShortcuts(watcher->reply())) {
            // An entry under our own component is not the other program being looked for.
            if (holder.component == m_token)
                continue;
            // The first foreign holder is taken, by its display name if it has one and else by its
            // component id. It stays recorded until the next bind().
            m_heldBy.insert(number, holder.componentName.isEmpty() ? holder.component : holder.componentName);
            emit bindingsChanged();
            return;
        }
    });
}

// Lists the ids the daemon keeps under our component. It blocks for up to two seconds; a daemon
// that is absent or answers with an error gives an empty list.
QStringList PortalGlobalShortcuts::daemonShortcutNames() const
{
    if (!shortcutDaemonRuns())
        return {};
    const QDBusMessage names = m_bus.call(
        QDBusMessage::createMethodCall(kShortcutDaemon, componentPath(), kComponentInterface, QStringLiteral("shortcutNames")),
        QDBus::Block, 2000);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return {};
    return names.arguments().constFirst().toStringList();
}

void PortalGlobalShortcuts::forget(const QStringList &ids)
{
    // The daemon forgets a component, and drops it from the user's shortcut
    // file, once its last shortcut is unregistered.
    for (const QString &id : ids) {
        QDBusMessage forget = QDBusMessage::createMethodCall(kShortcutDaemon, QStringLiteral("/kglobalaccel"),
                                                             kShortcutDaemonInterface, QStringLiteral("unregister"));
        forget << m_token << id;
        // Waiting matters in bind(): the old entry should be gone before the portal asks for its
        // key again. The reply is not looked at, so one failure does not keep the other ids from
        // being tried.
        m_bus.call(forget, QDBus::Block, 2000);
    }
}

void PortalGlobalShortcuts::answered(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    const QString path = message.path();
    // Each request path is used for one answer, so its subscription ends here whichever branch
    // follows.
    m_bus.disconnect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap, QDBusMessage)));
    const QString session = objectPath(results.value(QStringLiteral("session_handle")));
    if (path == m_probing) {
        m_probing.clear();
        // A refusal is stored as false rather than left unset, which ends the wait in bindsKeys()
        // at once.
        m_probed = response == 0 && !session.isEmpty();
        closeSession(session);
        return;
    }
    const auto listed = [&]() -> std::optional<QVariant> {
        if (response != 0 || !results.contains(kShortcutsKey))
            return std::nullopt;
        return results.value(kShortcutsKey);
    };
    if (path != m_creating) {
        if (path == m_binding) {
            // The bindings as the user confirmed them.
            m_binding.clear();
            confirm(listed());
        } else if (response == 0 && !session.isEmpty()) {
            // A session asked for before the set changed again.
            closeSession(session);
        }
        return;
    }
    m_creating.clear();
    // Without a session there is nothing to bind to, so the round ends with an empty set.
    if (response != 0 || session.isEmpty()) {
        confirm(std::nullopt);
        return;
    }
    // Set before anything is confirmed, because presses are accepted only from the session stored
    // here.
    m_session = session;
    // A portal that already lists shortcuts on creation is confirmed now; with others the set
    // stays unbound until BindShortcuts is answered.
    if (const std::optional<QVariant> bound = listed())
        confirm(bound);
    m_binding = request(QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts()), QString()}, {});
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    // The session must match as well as the id, since ids stay the same from one set to the next
    // and a press may still come from a session that was replaced.
    if (const std::optional<quint32> number = numberOf(id); number && session.path() == m_session)
        emit pressed(*number, false);
}

void PortalGlobalShortcuts::deactivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    // Checked like a press: only a release from the current session is passed on.
    if (const std::optional<quint32> number = numberOf(id); number && session.path() == m_session)
        emit released(*number);
}

// Does nothing for an empty path, so callers need not check whether a session exists. The close is
// not waited for; the destructor makes its own blocking call where the order matters.
void PortalGlobalShortcuts::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
}
