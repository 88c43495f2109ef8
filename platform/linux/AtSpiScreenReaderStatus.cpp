#include "platform/linux/AtSpiScreenReaderStatus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
const QString kA11yBus = QStringLiteral("org.a11y.Bus");
const QString kA11yBusPath = QStringLiteral("/org/a11y/bus");
const QString kA11yStatus = QStringLiteral("org.a11y.Status");
const QString kScreenReaderProperty = QStringLiteral("ScreenReaderEnabled");
const QString kDBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

AtSpiScreenReaderStatus::AtSpiScreenReaderStatus(const QDBusConnection &bus, QObject *parent)
    : ScreenReaderStatus(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kA11yBus, kA11yBusPath, kDBusProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QDBusMessage)));
    m_watcher = new QDBusServiceWatcher(kA11yBus, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                if (owner.isEmpty())
                    apply(false);
                else
                    read();
            });
    // Asking a bus that is not there would start it.
    if (m_bus.interface() && m_bus.interface()->isServiceRegistered(kA11yBus).value())
        read();
}

void AtSpiScreenReaderStatus::read()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kA11yBus, kA11yBusPath, kDBusProperties, QStringLiteral("Get"));
    get << kA11yStatus << kScreenReaderProperty;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool());
    });
}

void AtSpiScreenReaderStatus::propertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != kA11yStatus)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    if (changed.contains(kScreenReaderProperty))
        apply(changed.value(kScreenReaderProperty).toBool());
}

void AtSpiScreenReaderStatus::apply(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit changed();
}
