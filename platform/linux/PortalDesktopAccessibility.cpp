#include "platform/linux/PortalDesktopAccessibility.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("contrast");

// Read answers a variant inside a variant; ReadOne and the change signal one.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>()
         && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}
} // namespace

PortalDesktopAccessibility::PortalDesktopAccessibility(const QDBusConnection &bus, QObject *parent)
    : DesktopAccessibility(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString,QString,QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kSettingsInterface, QStringLiteral("Read"));
    read << kAppearanceNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(unwrapped(reply.arguments().first()));
    });
}

void PortalDesktopAccessibility::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace == kAppearanceNamespace && key == kKey)
        apply(unwrapped(value.variant()));
}

void PortalDesktopAccessibility::apply(const QVariant &value)
{
    // 1 asks for higher contrast; 0 and anything unreadable mean no preference.
    bool ok = false;
    const uint contrast = value.toUInt(&ok);
    const bool high = ok && contrast == 1;
    if (high == m_highContrast)
        return;
    m_highContrast = high;
    emit changed();
}
