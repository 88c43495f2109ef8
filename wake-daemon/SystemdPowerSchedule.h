#pragma once

#include "wake-daemon/PowerSchedule.h"

// Wake events as transient timer units of the system manager, with
// WakeSystem=yes so that the kernel's wake alarm brings the computer out of
// sleep. One unit per event, named after its tag and time
// ("<tag>-<Unix milliseconds>.timer"), so that listing the units gives the
// schedule back.
class SystemdPowerSchedule final : public PowerSchedule
{
public:
    SystemdPowerSchedule();
    ~SystemdPowerSchedule() override;

    std::optional<QList<Event>> scheduledEvents() override;
    bool schedule(double time, const QString &scheduledBy, const QString &eventType) override;
    bool cancel(double time, const QString &scheduledBy, const QString &eventType) override;

    // The unit of one event; none when the tag cannot name a unit.
    static std::optional<QString> unitName(double time, const QString &scheduledBy);
    // The event a unit name stands for.
    static std::optional<Event> event(const QString &unitName);

private:
    struct sd_bus *bus();

    struct sd_bus *m_bus = nullptr;
};
