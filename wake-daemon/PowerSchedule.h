#pragma once

#include <QList>
#include <QString>

#include <optional>

// The system's schedule of power events that the wake daemon reads and
// changes: who scheduled each entry (its tag), its type and its time in
// seconds since 2001-01-01 UTC.
class PowerSchedule
{
public:
    struct Event
    {
        QString scheduledBy;
        QString eventType;
        double time = 0;

        bool operator==(const Event &) const = default;
    };

    virtual ~PowerSchedule() = default;

    // None when the schedule cannot be read.
    virtual std::optional<QList<Event>> scheduledEvents() = 0;
    // Each answers whether the system took the change.
    virtual bool schedule(double time, const QString &scheduledBy, const QString &eventType) = 0;
    virtual bool cancel(double time, const QString &scheduledBy, const QString &eventType) = 0;
};
