#include "platform/linux/PortalGlobalShortcuts.h"

#include "platform/HotKeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <xkbcommon/xkbcommon.h>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kShortcutsKey = QStringLiteral("shortcuts");

QString objectPath(const QVariant &value)
{
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path() : value.toString();
}

} // namespace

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
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Deactivated"), this,
                  SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Registrations come in bursts (every shortcut at launch): bound together.
    m_rebind.setSingleShot(true);
    m_rebind.setInterval(0);
    connect(&m_rebind, &QTimer::timeout, this, &PortalGlobalShortcuts::bind);
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() { closeSession(m_session); }

bool PortalGlobalShortcuts::isOffered(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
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
    PortalGlobalShortcuts probe(bus);
    probe.m_probing = probe.request(QStringLiteral("CreateSession"), {},
                                    {{QStringLiteral("session_handle_token"), QStringLiteral("NimbrellaProbe")}});
    const QDeadlineTimer deadline(3000);
    while (!probe.m_probed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return probe.m_probed.value_or(false);
}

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
    if (m_triggers.remove(number))
        m_rebind.start();
}

QString PortalGlobalShortcuts::request(const QString &method, QList<QVariant> arguments, QVariantMap options)
{
    // The portal answers on a Request object whose path follows from our
    // unique name and the token: listened to before asking, so no answer is missed.
    const QString token = QStringLiteral("nimbrella%1").arg(++m_tokens);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    m_bus.connect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap, QDBusMessage)));
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcuts, method);
    arguments << options;
    call.setArguments(arguments);
    m_bus.asyncCall(call);
    return path;
}

void PortalGlobalShortcuts::bind()
{
    // The set of bindings belongs to a session: a changed set gets a new one.
    closeSession(m_session);
    m_session.clear();
    m_binding.clear();
    m_creating.clear();
    if (!m_bound.isEmpty()) {
        m_bound.clear();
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

QList<PortalShortcut> PortalGlobalShortcuts::shortcuts() const
{
    QList<PortalShortcut> list;
    for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it)
        list.append({it->id, {{QStringLiteral("description"), it->description}, {QStringLiteral("preferred_trigger"), it->key}}});
    return list;
}

std::optional<quint32> PortalGlobalShortcuts::numberOf(const QString &id) const
{
    for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it)
        if (it->id == id)
            return it.key();
    return std::nullopt;
}

void PortalGlobalShortcuts::confirm(const std::optional<QVariant> &shortcuts)
{
    QSet<quint32> bound;
    if (shortcuts) {
        for (const PortalShortcut &shortcut : qdbus_cast<QList<PortalShortcut>>(*shortcuts)) {
            const std::optional<quint32> number = numberOf(shortcut.id);
            // Listed without a key: the desktop keeps the entry, nothing presses it.
            const QVariant key = shortcut.properties.value(QStringLiteral("trigger_description"));
            if (number && (!key.isValid() || !key.toString().isEmpty()))
                bound.insert(*number);
        }
    }
    if (bound == m_bound)
        return;
    m_bound = bound;
    emit bindingsChanged();
}

void PortalGlobalShortcuts::answered(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    const QString path = message.path();
    m_bus.disconnect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap, QDBusMessage)));
    const QString session = objectPath(results.value(QStringLiteral("session_handle")));
    if (path == m_probing) {
        m_probing.clear();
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
    if (response != 0 || session.isEmpty()) {
        confirm(std::nullopt);
        return;
    }
    m_session = session;
    if (const std::optional<QVariant> bound = listed())
        confirm(bound);
    m_binding = request(QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts()), QString()}, {});
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (const std::optional<quint32> number = numberOf(id); number && session.path() == m_session)
        emit pressed(*number, false);
}

void PortalGlobalShortcuts::deactivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (const std::optional<quint32> number = numberOf(id); number && session.path() == m_session)
        emit released(*number);
}

void PortalGlobalShortcuts::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
}
