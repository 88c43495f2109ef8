/*
 * Serves secrets from a hash under a joined service and account key, checking the failures set by
 * the test before touching any item.
 */
#include "platform/fake/FakeSecretStore.h"

SecretStore::Read FakeSecretStore::read(const QString &service, const QString &account)
{
    if (failure)
        return {*failure, {}};
    const auto it = items.constFind(key(service, account));
    if (it == items.constEnd())
        return {Status::notFound, {}};
    return {Status::ok, *it};
}

SecretStore::Status FakeSecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    if (failure)
        return *failure;
    if (writeFailure)
        return *writeFailure;
    // A dropped write still answers ok and leaves an older value in place, so the loss shows only
    // at a later read().
    if (!dropsWrites)
        items.insert(key(service, account), data);
    return Status::ok;
}

SecretStore::Status FakeSecretStore::remove(const QString &service, const QString &account)
{
    if (failure)
        return *failure;
    return items.remove(key(service, account)) ? Status::ok : Status::notFound;
}
