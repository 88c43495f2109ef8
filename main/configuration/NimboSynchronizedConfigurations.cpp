/*
 * Holds the folder's profiles, the token of the wanted operation and the poll timer in memory; it
 * reads no files itself. A caller keeps the token from beginOperation and offers it to
 * finishOperation when the result arrives. A later begin or a drop makes that token stale, so the
 * call returns false and the result can be ignored.
 */
#include "main/configuration/NimboSynchronizedConfigurations.h"

#include "platform/Clock.h"

NimboSynchronizedConfigurations::NimboSynchronizedConfigurations(Clock &clock) : m_clock(clock) {}

// Defined here because the header only forward-declares ClockTimer, and unique_ptr needs the full
// type to delete it.
NimboSynchronizedConfigurations::~NimboSynchronizedConfigurations() = default;

std::optional<NimboConfigurationProfile> NimboSynchronizedConfigurations::profile(const QUuid &id) const
{
    const auto found = m_profiles.constFind(id);
    if (found == m_profiles.cend())
        return std::nullopt;
    return *found;
}

void NimboSynchronizedConfigurations::replace(const QList<NimboConfigurationProfile> &read)
{
    m_profiles.clear();
    // The check is what keeps the first of two equal identifiers, since insert alone would
    // overwrite it.
    for (const NimboConfigurationProfile &profile : read)
        if (!m_profiles.contains(profile.id))
            m_profiles.insert(profile.id, profile);
}

QUuid NimboSynchronizedConfigurations::beginOperation()
{
    m_operation = QUuid::createUuid();
    return *m_operation;
}

bool NimboSynchronizedConfigurations::finishOperation(const QUuid &token)
{
    // An empty optional equals no token, so a second finish with the same token also returns
    // false.
    if (m_operation != token)
        return false;
    m_operation.reset();
    return true;
}

void NimboSynchronizedConfigurations::startPolling(int intervalMilliseconds, std::function<void()> tick)
{
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(false);
    // The timer is its own connection context, so resetting it ends the ticks and frees the
    // callback.
    QObject::connect(m_timer.get(), &ClockTimer::timeout, m_timer.get(), std::move(tick));
    m_timer->start(intervalMilliseconds);
}

void NimboSynchronizedConfigurations::stopPolling() { m_timer.reset(); }
