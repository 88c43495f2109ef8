/*
 * The constructor subscribes on the session bus and starts asynchronous reads. Replies and later
 * signals change one of three pieces of state through update(), which emits changed() when the
 * combined answer flips. read() also asks for the accessibility bus's address, and that reply
 * opens a second, named connection on which listeners are first subscribed to and then listed. A
 * non-empty m_a11yConnection marks that connection as open. A new owner of org.a11y.Bus closes it
 * before anything is read again.
 */
#include "platform/linux/AtSpiScreenReaderStatus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <atomic>

namespace {
const QString kA11yBus = QStringLiteral("org.a11y.Bus");
const QString kA11yBusPath = QStringLiteral("/org/a11y/bus");
const QString kA11yStatus = QStringLiteral("org.a11y.Status");
const QString kScreenReaderProperty = QStringLiteral("ScreenReaderEnabled");
const QString kDBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

const QString kReaderRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kReaderRegistryPath = QStringLiteral("/org/a11y/atspi/registry");

const QString kReaderPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kReaderPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kReaderPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeApplications = QStringLiteral("org.gnome.desktop.a11y.applications");
const QString kGnomeScreenReaderKey = QStringLiteral("screen-reader-enabled");

// The registry names events "Object:StateChanged:Focused"; clients may ask
// for "object:state-changed:focused". One spelling for both.
QString spiEventName(const QString &event)
{
    QString e = event.toLower();
    e.remove(QLatin1Char('-'));
    while (e.endsWith(QLatin1Char(':')))
        e.chop(1);
    return e;
}

// The portal's Read wraps its value in a variant inside a variant, while signals wrap it less.
// Unwrapping in a loop serves both, and the bound of three ends it on deeper nesting.
QVariant readerValue(QVariant value)
{
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

struct RegisteredListener
{
    QString client;
    QString event;
};

// Reads one "(ss)" structure, the element type that readListeners() checks for before it uses
// this.
const QDBusArgument &operator>>(const QDBusArgument &argument, RegisteredListener &listener)
{
    argument.beginStructure();
    argument >> listener.client >> listener.event;
    argument.endStructure();
    return argument;
}
} // namespace

AtSpiScreenReaderStatus::AtSpiScreenReaderStatus(const QDBusConnection &bus, QObject *parent)
    : ScreenReaderStatus(parent)
    , m_bus(bus)
{
    // Without a session bus nothing is subscribed or read, so isRunning() stays false.
    if (!m_bus.isConnected())
        return;
    // Subscribed before the first read, so a change that comes while the reply is under way is not
    // missed.
    m_bus.connect(kA11yBus, kA11yBusPath, kDBusProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QDBusMessage)));
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(kReaderPortal, kReaderPortalPath, kReaderPortalSettings, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString,QString,QDBusVariant)));
    readDesktopKey();
    m_watcher = new QDBusServiceWatcher(kA11yBus, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                // The second connection belonged to the previous owner's bus, so it goes in either
                // case. When the name is lost, the status sign is reset but the desktop's key
                // keeps its value, as it comes from the portal.
                closeAccessibilityBus();
                if (owner.isEmpty())
                    update([this] { m_statusSaysSo = false; });
                else
                    read();
            });
    // Asking a bus that is not there would start it.
    if (m_bus.interface() && m_bus.interface()->isServiceRegistered(kA11yBus).value())
        read();
}

// Qt keeps a named connection open until it is disconnected by name, so it would outlive this
// object otherwise.
AtSpiScreenReaderStatus::~AtSpiScreenReaderStatus() { closeAccessibilityBus(); }

bool AtSpiScreenReaderStatus::followsFocus(const QString &event)
{
    const QString e = spiEventName(event);
    if (e.startsWith(QLatin1String("focus")))
        return true;
    // Also any wider class of events that holds the focus changes.
    static const QString focused = QStringLiteral("object:statechanged:focused");
    // The colon test accepts whole segments only: "object" and "object:statechanged" match,
    // "object:state" does not, as a "c" follows it. An empty name stands for all events. Equality
    // is tested first, so at() stays inside the string.
    return e.isEmpty() || e == focused || (focused.startsWith(e) && focused.at(e.size()) == QLatin1Char(':'));
}

// Changes to the three signs have to go through here. If the desktop's key already says yes, a
// first focus listener leaves the answer as it was and no signal is sent.
template<typename Change> void AtSpiScreenReaderStatus::update(Change change)
{
    const bool before = isRunning();
    change();
    if (before != isRunning())
        emit changed();
}

void AtSpiScreenReaderStatus::read()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kA11yBus, kA11yBusPath, kDBusProperties, QStringLiteral("Get"));
    get << kA11yStatus << kScreenReaderProperty;
    // As a child of this object the watcher dies with it, so a late reply cannot reach a destroyed
    // receiver.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // An error reply leaves the last known value in place.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const bool on = readerValue(reply.arguments().first()).toBool();
            update([this, on] { m_statusSaysSo = on; });
        }
    });
    // Does not wait for the property's reply, as the two signs are independent of each other.
    openAccessibilityBus();
}

void AtSpiScreenReaderStatus::readDesktopKey()
{
    QDBusMessage read = QDBusMessage::createMethodCall(kReaderPortal, kReaderPortalPath, kReaderPortalSettings, QStringLiteral("Read"));
    read << kGnomeApplications << kGnomeScreenReaderKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // A desktop without the key answers an error: it says nothing.
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QVariant value = readerValue(reply.arguments().first());
            // A value of another type counts as off instead of being converted, so a non-empty
            // string, say, does not turn this on.
            update([this, value] { m_desktopSaysSo = value.userType() == QMetaType::Bool && value.toBool(); });
        }
    });
}

void AtSpiScreenReaderStatus::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for all settings it exposes, so other keys are dropped here.
    if (nameSpace != kGnomeApplications || key != kGnomeScreenReaderKey)
        return;
    const QVariant v = readerValue(value.variant());
    update([this, v] { m_desktopSaysSo = v.userType() == QMetaType::Bool && v.toBool(); });
}

void AtSpiScreenReaderStatus::openAccessibilityBus()
{
    QDBusMessage address = QDBusMessage::createMethodCall(kA11yBus, kA11yBusPath, kA11yBus, QStringLiteral("GetAddress"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(address), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // Two address requests can be pending after the bus changes owner quickly. The first
        // usable reply sets the name, and a second one stops here instead of replacing an open
        // connection.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() || !m_a11yConnection.isEmpty())
            return;
        // A connection of its own: Qt's accessibility bridge keeps one
        // under its name, which it closes as accessibility goes off.
        static std::atomic<int> count = 0;
        // The counter makes the name new each time. connectToBus() given a name already in use
        // would hand back the old connection and ignore the address.
        m_a11yConnection = QStringLiteral("nimbrella-screen-reader-watch-%1").arg(++count);
        QDBusConnection a11y = QDBusConnection::connectToBus(reply.arguments().first().toString(), m_a11yConnection);
        if (!a11y.isConnected()) {
            // Clears the name again, so that a later read() can try anew.
            closeAccessibilityBus();
            return;
        }
        // Subscribed before the list is asked for, so a listener registered in between is not
        // lost. One that arrives both ways is harmless, as events are kept in a set.
        a11y.connect(kReaderRegistry, kReaderRegistryPath, kReaderRegistry, QStringLiteral("EventListenerRegistered"), this,
                     SLOT(listenerRegistered(QString,QString)));
        a11y.connect(kReaderRegistry, kReaderRegistryPath, kReaderRegistry, QStringLiteral("EventListenerDeregistered"), this,
                     SLOT(listenerDeregistered(QString,QString)));
        // A client that leaves takes its listeners along.
        m_clientWatcher = new QDBusServiceWatcher(this);
        m_clientWatcher->setConnection(a11y);
        m_clientWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
            // A bus does not reuse unique names, so a client that has left needs no more watching.
            m_clientWatcher->removeWatchedService(client);
            update([this, client] { m_focusListeners.remove(client); });
        });
        readListeners();
    });
}

void AtSpiScreenReaderStatus::readListeners()
{
    QDBusConnection a11y(m_a11yConnection);
    QDBusMessage list = QDBusMessage::createMethodCall(kReaderRegistry, kReaderRegistryPath, kReaderRegistry, QStringLiteral("GetRegisteredEvents"));
    auto *watcher = new QDBusPendingCallWatcher(a11y.asyncCall(list), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QDBusArgument listeners = reply.arguments().first().value<QDBusArgument>();
        // Checked before unpacking, since reading a QDBusArgument as the wrong type yields no
        // usable data. A different signature leaves only the signals to go by.
        if (listeners.currentSignature() != QLatin1String("a(ss)"))
            return;
        listeners.beginArray();
        while (!listeners.atEnd()) {
            RegisteredListener listener;
            listeners >> listener;
            // Takes the same path as the signal, so the focus filter and the client watch apply
            // here too.
            listenerRegistered(listener.client, listener.event);
        }
        listeners.endArray();
    });
}

void AtSpiScreenReaderStatus::listenerRegistered(const QString &client, const QString &event)
{
    // The empty name rejects replies that arrive after the connection was closed, which would
    // otherwise bring back listeners just cleared.
    if (!followsFocus(event) || client.isEmpty() || m_a11yConnection.isEmpty())
        return;
    // Tested before the insertion below, so a client is added to the watcher once, with its first
    // focus event.
    if (m_clientWatcher && !m_focusListeners.contains(client))
        m_clientWatcher->addWatchedService(client);
    update([this, client, event] { m_focusListeners[client].insert(spiEventName(event)); });
}

void AtSpiScreenReaderStatus::listenerDeregistered(const QString &client, const QString &event)
{
    const auto it = m_focusListeners.find(client);
    if (it == m_focusListeners.end())
        return;
    // update() runs the lambda at once, so capturing the iterator by reference is sound. Removing
    // an event that was not stored changes nothing, and the client is forgotten when its last
    // focus event goes: with "focus" and "object:statechanged:focused" stored, dropping one keeps
    // it.
    update([&] {
        it->remove(spiEventName(event));
        if (it->isEmpty()) {
            m_focusListeners.erase(it);
            if (m_clientWatcher)
                m_clientWatcher->removeWatchedService(client);
        }
    });
}

void AtSpiScreenReaderStatus::propertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal's first argument is the interface whose properties changed, the second a map of
    // new values.
    if (arguments.size() < 2 || arguments.at(0).toString() != kA11yStatus)
        return;
    // A nested map arrives still marshalled as a QDBusArgument, which a plain toMap() would not
    // unpack.
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    if (changed.contains(kScreenReaderProperty)) {
        const bool on = changed.value(kScreenReaderProperty).toBool();
        update([this, on] { m_statusSaysSo = on; });
    }
}

void AtSpiScreenReaderStatus::closeAccessibilityBus()
{
    // Deleted before its connection is dropped, so no departure is reported during the teardown.
    delete m_clientWatcher;
    m_clientWatcher = nullptr;
    if (!m_a11yConnection.isEmpty()) {
        // The member is emptied before the disconnect, so the connection already counts as closed.
        // The listeners go too, since their unique names mean something on that bus alone.
        QDBusConnection::disconnectFromBus(std::exchange(m_a11yConnection, QString()));
        update([this] { m_focusListeners.clear(); });
    }
}
