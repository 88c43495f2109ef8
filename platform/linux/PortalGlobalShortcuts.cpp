#include "platform/linux/PortalGlobalShortcuts.h"

#include "platform/HotKeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <xkbcommon/xkbcommon.h>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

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

int PortalGlobalShortcuts::registerHotKey(quint32 number, quint32 code, quint32 modifiers)
{
    const std::optional<QString> key = trigger(code, modifiers);
    if (!key)
        return kInvalidKey;
    m_triggers.insert(number, *key);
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
    if (m_triggers.isEmpty())
        return;
    m_creating = request(QStringLiteral("CreateSession"), {},
                         {{QStringLiteral("session_handle_token"), QStringLiteral("nimbrella%1").arg(++m_tokens)}});
}

void PortalGlobalShortcuts::answered(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    const QString path = message.path();
    m_bus.disconnect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap, QDBusMessage)));
    const QString session = objectPath(results.value(QStringLiteral("session_handle")));
    if (path != m_creating) {
        // A session asked for before the set changed again.
        if (response == 0 && !session.isEmpty())
            closeSession(session);
        if (path == m_binding)
            m_binding.clear();
        return;
    }
    m_creating.clear();
    if (response != 0 || session.isEmpty())
        return;
    m_session = session;
    QList<PortalShortcut> shortcuts;
    for (auto it = m_triggers.cbegin(); it != m_triggers.cend(); ++it)
        shortcuts.append({QString::number(it.key()),
                          {{QStringLiteral("description"), QStringLiteral("Nimbrella shortcut %1").arg(it.key())},
                           {QStringLiteral("preferred_trigger"), it.value()}}});
    m_binding = request(QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString()}, {});
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    bool ok = false;
    const quint32 number = id.toUInt(&ok);
    if (ok && session.path() == m_session && m_triggers.contains(number))
        emit pressed(number, false);
}

void PortalGlobalShortcuts::deactivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    bool ok = false;
    const quint32 number = id.toUInt(&ok);
    if (ok && session.path() == m_session && m_triggers.contains(number))
        emit released(number);
}

void PortalGlobalShortcuts::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(kPortal, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
}
