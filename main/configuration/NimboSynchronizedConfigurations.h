#pragma once

#include "main/configuration/NimboConfigurationProfile.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// The connected configuration folder as the controller follows it: the
// profiles of its last read, the one background operation on it whose result
// is still wanted, and the poll that runs while the configuration page shows.
class NimboSynchronizedConfigurations
{
public:
    explicit NimboSynchronizedConfigurations(Clock &clock);
    ~NimboSynchronizedConfigurations();

    const QHash<QUuid, NimboConfigurationProfile> &profiles() const { return m_profiles; }
    std::optional<NimboConfigurationProfile> profile(const QUuid &id) const;
    // Replaces every profile by a read's; of two files with one identifier the first read wins.
    void replace(const QList<NimboConfigurationProfile> &read);
    void remove(const QUuid &id) { m_profiles.remove(id); }
    void clear() { m_profiles.clear(); }

    // A new operation; the result of any earlier one is dropped when it arrives.
    QUuid beginOperation();
    bool operationRunning() const { return m_operation.has_value(); }
    // Whether `token` is still the wanted operation; it is finished then.
    bool finishOperation(const QUuid &token);
    void dropOperation() { m_operation.reset(); }

    bool isPolling() const { return m_timer != nullptr; }
    void startPolling(int intervalMilliseconds, std::function<void()> tick);
    void stopPolling();

private:
    Clock &m_clock;
    QHash<QUuid, NimboConfigurationProfile> m_profiles;
    std::optional<QUuid> m_operation;
    std::unique_ptr<ClockTimer> m_timer;
};
