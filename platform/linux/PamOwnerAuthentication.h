#pragma once

#include "platform/OwnerAuthentication.h"

// The current user's password checked by PAM under the service "nimbrella"
// (its file includes the system's common-auth and common-account; without
// it PAM uses the "other" service).
class PamOwnerAuthentication final : public OwnerAuthentication
{
    Q_OBJECT
public:
    explicit PamOwnerAuthentication(QString service = QStringLiteral("nimbrella"), QObject *parent = nullptr);

    bool canAuthenticate(QString *reason = nullptr) const override;
    void authenticate(QByteArray &&password, std::function<void(Result)> reply) override;
    QString userName() const override { return m_user; }

    // One blocking check; public for tests that run PAM with a test stack.
    static Result check(const QString &service, const QString &user, const QByteArray &password);

private:
    QString m_service;
    QString m_user;
};
