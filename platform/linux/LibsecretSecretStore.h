#pragma once

#include "platform/SecretStore.h"

// Items in the desktop's Secret Service (gnome-keyring, KWallet), found by
// the "service" and "account" attributes. Locked items and a locked default
// collection are never unlocked here: no prompt can appear.
class LibsecretSecretStore final : public SecretStore
{
public:
    // Whether a Secret Service answers on the session bus (or can be started).
    static bool serviceAvailable();

    Read read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;
    QString description() const override { return QStringLiteral("Secret Service"); }
};
