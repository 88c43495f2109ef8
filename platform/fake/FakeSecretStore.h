#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <optional>

// Items in memory, with the failures of a real store on demand: a locked
// store refuses every operation, a failing one answers `failed`.
class FakeSecretStore final : public SecretStore
{
public:
    Read read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;
    QString description() const override { return QStringLiteral("memory"); }

    // Every operation answers this status instead of working.
    std::optional<Status> failure;
    // Only writes answer this status.
    std::optional<Status> writeFailure;
    // Writes answer ok but keep nothing (a store that loses what it is given).
    bool dropsWrites = false;

    QHash<QString, QByteArray> items; // "service\naccount" → data
    static QString key(const QString &service, const QString &account) { return service + QLatin1Char('\n') + account; }
};
