#pragma once

#include "platform/SecretStore.h"

#include <QSet>

// The fallback where no Secret Service runs: one owner-only file per item in
// an owner-only folder, written atomically.
class FileSecretStore final : public SecretStore
{
public:
    explicit FileSecretStore(QString folder);

    Read read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;
    QString description() const override { return m_folder; }

    // The file of an item; empty for a name that could leave the folder.
    QString pathFor(const QString &service, const QString &account) const;

private:
    // pathFor, after removing what a killed write of the item left.
    QString itemPath(const QString &service, const QString &account);

    QString m_folder;
    QSet<QString> m_swept;
};
