#pragma once

#include <QByteArray>

#include <optional>
#include <set>

// What the wake daemon achieved for one request: the requested future dates
// the power schedule now holds for the user, and whether removing an event
// the user no longer wants failed. Dates are seconds since 2001-01-01 UTC.
struct NimboWakeReply
{
    std::set<double> registered;
    bool cleanupFailed = false;

    // A JSON object with exactly the keys "registered" and "cleanupFailed".
    QByteArray encode() const;
    // None unless both keys are there with their types.
    static std::optional<NimboWakeReply> decode(const QByteArray &body);

    bool operator==(const NimboWakeReply &) const = default;
};
