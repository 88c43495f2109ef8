#pragma once

#include <QByteArray>
#include <QString>

// Small secrets of the current user (a verifier record, not a password),
// each named by a service and an account. Reads, replacements and removals
// never ask the user anything: a store that would need unlocking answers
// `locked` instead.
class SecretStore
{
public:
    enum class Status { ok, notFound, locked, unavailable, failed };

    struct Read
    {
        Status status = Status::failed;
        QByteArray data;
    };

    virtual ~SecretStore() = default;

    virtual Read read(const QString &service, const QString &account) = 0;
    // Replaces the item's data, or adds the item when there is none.
    virtual Status write(const QString &service, const QString &account, const QByteArray &data) = 0;
    // `notFound` when there was nothing to remove.
    virtual Status remove(const QString &service, const QString &account) = 0;

    // What the store keeps the items in, for the diagnostics and the README.
    virtual QString description() const = 0;

    // A number per status for callers that keep numeric codes: 0 for ok and
    // -25300 for a missing item, other failures negative and distinct.
    static int code(Status status);
};
