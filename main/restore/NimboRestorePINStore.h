#pragma once

#include "main/restore/NimboRestorePIN.h"

#include <QString>

#include <optional>
#include <variant>

class SecretStore;

// Keeps the one restore PIN record (verifier and attempt counters, never the
// PIN) in the secret store, one item per PIN length, and runs the attempt
// state machine over it: every call reads the item afresh and writes back
// what changed, so counters survive quitting, crashes and restarts.
class NimboRestorePINStore
{
public:
    explicit NimboRestorePINStore(SecretStore &store, const QString &bundleIdentifier);

    const QString &service() const { return m_service; }
    static QString account(int length) { return QStringLiteral("restore-pin-v1-%1").arg(length); }

    using ReadResult = std::variant<NimboRestorePIN::Record, NimboRestorePIN::Failure>;
    ReadResult read(int length) const;
    std::optional<NimboRestorePIN::Failure> write(const NimboRestorePIN::Record &record, int length) const;
    // Writes a fresh record and reads it back: a store that does not keep
    // what it was given (or keeps something else) is a failure.
    std::optional<NimboRestorePIN::Failure> save(const NimboRestorePIN::Record &record, int length) const;
    // Failures are ignored: there is nothing the caller could do.
    void remove(int length) const;

    // Whether the item of this length can be read and is valid now.
    bool isReadable(int length) const;

    std::optional<NimboRestorePIN::Deadline> cooldown(int length, const NimboRestorePIN::Moment &now) const;
    NimboRestorePIN::Result verify(const QString &pin, int length, const NimboRestorePIN::Moment &now) const;

private:
    SecretStore &m_store;
    QString m_service;
};
