/*
 * Turns PIN records into secret-store items and back, and decides the outcome of each PIN entry.
 * Both cooldown and verify start from a fresh read, move the deadline onto the current boot, and
 * then ask how long it still runs. No record is cached here, so the stored item is the one state
 * that calls share. In verify, a reset or a counted miss that cannot be stored turns the answer
 * into unavailable.
 */
#include "main/restore/NimboRestorePINStore.h"

#include "platform/SecretStore.h"

using namespace NimboRestorePIN;

// An empty identifier gives the service name "Nimbrella.restore-pin". The store is held by
// reference and must outlive this object.
NimboRestorePINStore::NimboRestorePINStore(SecretStore &store, const QString &bundleIdentifier)
    : m_store(store)
    , m_service((bundleIdentifier.isEmpty() ? QStringLiteral("Nimbrella") : bundleIdentifier) + QStringLiteral(".restore-pin"))
{
}

NimboRestorePINStore::ReadResult NimboRestorePINStore::read(int length) const
{
    const SecretStore::Read item = m_store.read(m_service, account(length));
    if (item.status != SecretStore::Status::ok)
        return Failure{Failure::Kind::keychain, SecretStore::code(item.status)};
    // Unparsable JSON and out-of-range values both end as invalid with status 0, while a store
    // failure carries the store's own code, so callers can tell the two apart.
    std::optional<Record> record = Record::fromJson(item.data);
    if (!record || !record->isValid())
        return Failure{Failure::Kind::invalid, 0};
    return *record;
}

std::optional<Failure> NimboRestorePINStore::write(const Record &record, int length) const
{
    const SecretStore::Status status = m_store.write(m_service, account(length), record.toJson());
    if (status != SecretStore::Status::ok)
        return Failure{Failure::Kind::keychain, SecretStore::code(status)};
    return std::nullopt;
}

std::optional<Failure> NimboRestorePINStore::save(const Record &record, int length) const
{
    if (const auto failure = write(record, length))
        return failure;
    const ReadResult back = read(length);
    // Equality of the verifiers is the whole test; the attempt counters read back are not
    // compared.
    if (const auto *stored = std::get_if<Record>(&back); stored && stored->verifier == record.verifier)
        return std::nullopt;
    return Failure{Failure::Kind::keychain, SecretStore::code(SecretStore::Status::failed)};
}

void NimboRestorePINStore::remove(int length) const
{
    m_store.remove(m_service, account(length));
}

bool NimboRestorePINStore::isReadable(int length) const
{
    return std::holds_alternative<Record>(read(length));
}

std::optional<Deadline> NimboRestorePINStore::cooldown(int length, const Moment &now) const
{
    // 1.
    ReadResult read = this->read(length);
    // Points into the local read result: edits to the record stay in memory until write stores
    // them.
    auto *record = std::get_if<Record>(&read);
    if (!record)
        return std::nullopt;
    // 2.
    if (record->attempts.anchorToCurrentBoot(now))
        write(*record, length);
    // 3.
    const Deadline deadline = record->attempts.deadline();
    if (deadline.secondsRemaining(now) > 0)
        return deadline;
    return std::nullopt;
}

Result NimboRestorePINStore::verify(const QString &pin, int length, const Moment &now) const
{
    // 1.
    if (!accepts(pin, length))
        return Result::unavailable();
    // 2.
    ReadResult read = this->read(length);
    auto *record = std::get_if<Record>(&read);
    if (!record)
        return Result::unavailable();
    // 3.
    const bool anchored = record->attempts.anchorToCurrentBoot(now);
    // 4. Nothing is compared during a cooldown.
    if (record->attempts.deadline().secondsRemaining(now) > 0) {
        if (anchored)
            write(*record, length);
        return Result::coolingDown(record->attempts.deadline());
    }
    // 5. A success whose reset could not be stored is not reported.
    if (matches(pin, length, record->verifier)) {
        // A success with no failures and level 0 has nothing to reset and so writes nothing.
        if (record->attempts.failures != 0 || record->attempts.cooldownLevel > 0) {
            record->attempts = Attempts();
            if (write(*record, length))
                return Result::unavailable();
        }
        return Result::accepted();
    }
    // 6. A miss that could not be counted is not a harmless miss.
    record->attempts.reject(now);
    if (write(*record, length))
        return Result::unavailable();
    // The rejection may just have started a cooldown, which is reported in place of a count.
    // Otherwise two recorded failures give 5 - 2 = 3 remaining tries.
    if (record->attempts.deadline().secondsRemaining(now) > 0)
        return Result::coolingDown(record->attempts.deadline());
    return Result::rejected(kMaxFailures - record->attempts.failures);
}
