#pragma once

#include "wake-daemon/PowerSchedule.h"

#include <QSet>

// A power schedule in memory, for tests and unprivileged runs; it can refuse
// to be read and refuse chosen changes, as a real one may.
class FakePowerSchedule final : public PowerSchedule
{
public:
    std::optional<QList<Event>> scheduledEvents() override;
    bool schedule(double time, const QString &scheduledBy, const QString &eventType) override;
    bool cancel(double time, const QString &scheduledBy, const QString &eventType) override;

    QList<Event> events;
    bool unreadable = false;
    // Times whose scheduling or cancelling fails.
    QSet<double> failSchedule;
    QSet<double> failCancel;
    // Every change in order, e.g. "schedule 100", "cancel 50".
    QStringList log;
    // When set, the events are listed there after every change, one
    // "<tag> <type> <time>" line each, for a test to read.
    QString listFile;

private:
    void writeList() const;
};
