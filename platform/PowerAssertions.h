#pragma once

#include <QString>

#include <optional>

// Holds the computer awake by name, as long as the holder wants: either
// against idle system sleep (the displays may still sleep) or against idle
// display sleep (which keeps the system awake too).
class PowerAssertions
{
public:
    enum class Kind { preventIdleSystemSleep, preventIdleDisplaySleep };

    virtual ~PowerAssertions() = default;

    // Takes an assertion; `timeoutSeconds` above 0 releases it by itself
    // after that time. Returns its identifier, or none when the system refuses.
    virtual std::optional<quint32> create(Kind kind, const QString &name, double timeoutSeconds) = 0;
    // Releasing an unknown or already released identifier does nothing.
    virtual void release(quint32 id) = 0;
};
