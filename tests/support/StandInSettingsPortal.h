#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QTest>

#include <atomic>
#include <memory>

// The settings portal as desktops answer it, on the session bus under a
// connection of its own: Read answers the keys it holds (a variant inside a
// variant, as the portal does) and an error for any other; `change` sends
// SettingChanged. Run under dbus-run-session.
class StandInSettingsPortal : public QDBusVirtualObject
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

    ~StandInSettingsPortal() override { stop(); }

    // False when there is no session bus or the name could not be had.
    bool start()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            return false;
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-settings-portal")));
        if (!m_bus->registerVirtualObject(kPath, this, QDBusConnection::SubPath))
            return false;
        return QTest::qWaitFor([this] { return m_bus->registerService(kService); }, 20000);
    }
    void stop()
    {
        if (!m_bus)
            return;
        m_bus->unregisterService(kService);
        m_bus->unregisterObject(kPath);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-settings-portal"));
    }

    void set(const QString &nameSpace, const QString &key, const QVariant &value) { m_values.insert(keyOf(nameSpace, key), value); }
    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        set(nameSpace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus->send(signal);
    }

    // Reads answered so far, found or not.
    int reads() const { return m_reads; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kInterface || message.member() != QLatin1String("Read"))
            return false;
        ++m_reads;
        const QString key = keyOf(message.arguments().value(0).toString(), message.arguments().value(1).toString());
        if (!m_values.contains(key)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        const QVariant inner = QVariant::fromValue(QDBusVariant(m_values.value(key)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    static QString keyOf(const QString &nameSpace, const QString &key) { return nameSpace + QLatin1Char('\n') + key; }

    std::unique_ptr<QDBusConnection> m_bus;
    QHash<QString, QVariant> m_values;
    std::atomic<int> m_reads = 0;
};
