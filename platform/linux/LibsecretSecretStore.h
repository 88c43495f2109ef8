#pragma once

#include "platform/SecretStore.h"

#include <memory>
#include <mutex>

// Items in the desktop's Secret Service (gnome-keyring, KWallet), found by
// the "service" and "account" attributes. Locked items and a locked default
// collection are never unlocked here: no prompt can appear. libsecret and
// the GLib stack it brings load from the secret-service module with the
// first item asked for; until then the store costs nothing.
class LibsecretSecretStore final : public SecretStore
{
public:
    LibsecretSecretStore();
    ~LibsecretSecretStore() override;

    // Whether a Secret Service answers on the session bus (or can be started).
    static bool serviceAvailable();

    Read read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;
    QString description() const override { return QStringLiteral("Secret Service"); }

private:
    // The module's store; null when the module cannot be loaded.
    SecretStore *items();

    std::unique_ptr<SecretStore> m_items;
    std::once_flag m_loaded;
};
