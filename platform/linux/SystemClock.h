#pragma once

#include "platform/Clock.h"

// The real clocks: CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_BOOTTIME and the
// kernel's boot id. Timers are precise QTimers; those started for one
// instant of the wall clock share a wake-up.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    double uptime() const override;
    double bootTime() const override;
    QString bootId() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};
