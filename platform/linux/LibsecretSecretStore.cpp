/*
 * Forwards secret reads, writes and removals to a store that lives in a separately loaded module.
 * Each operation first goes through items(), which resolves the module's factory once and keeps
 * the store it makes; without a store the answer is unavailable. The availability check asks the
 * session bus alone and does not load the module.
 */
#include "platform/linux/LibsecretSecretStore.h"

#include "platform/ProgramModule.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

LibsecretSecretStore::LibsecretSecretStore() = default;
LibsecretSecretStore::~LibsecretSecretStore() = default;

bool LibsecretSecretStore::serviceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name))
        return true;
    // A service that is not running yet still counts when the bus can start it on demand.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

SecretStore *LibsecretSecretStore::items()
{
    // call_once lets concurrent first callers share one load. A failed lookup is not retried
    // either: m_items then stays null for the life of this object.
    std::call_once(m_loaded, [this] {
        using Create = SecretStore *(*)();
        if (const auto create = reinterpret_cast<Create>(ProgramModule::resolve(NIMBRELLA_SECRET_SERVICE_MODULE,
                                                                                "nimbrella_secret_store_create")))
            m_items.reset(create());
    });
    return m_items.get();
}

SecretStore::Read LibsecretSecretStore::read(const QString &service, const QString &account)
{
    SecretStore *store = items();
    return store ? store->read(service, account) : Read{Status::unavailable, {}};
}

SecretStore::Status LibsecretSecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    SecretStore *store = items();
    return store ? store->write(service, account, data) : Status::unavailable;
}

SecretStore::Status LibsecretSecretStore::remove(const QString &service, const QString &account)
{
    SecretStore *store = items();
    return store ? store->remove(service, account) : Status::unavailable;
}
