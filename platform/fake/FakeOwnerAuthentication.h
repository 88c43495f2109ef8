#pragma once

#include "platform/OwnerAuthentication.h"

// Checks against a password it is given and answers on the next turn of the
// event loop, as the real check answers later from its worker.
class FakeOwnerAuthentication final : public OwnerAuthentication
{
    Q_OBJECT
public:
    using OwnerAuthentication::OwnerAuthentication;

    bool canAuthenticate(QString *reason = nullptr) const override;
    void authenticate(QByteArray &&password, std::function<void(Result)> reply) override;
    QString userName() const override { return QStringLiteral("owner"); }

    QByteArray password = "owner-password";
    bool available = true;
    int checks = 0;
};
