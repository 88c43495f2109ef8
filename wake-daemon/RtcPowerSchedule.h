#pragma once

#include "wake-daemon/PowerSchedule.h"

#include <functional>

// Wake events where no system manager runs: the real-time clock's wake alarm
// has one slot, so the events of every user are kept here in memory and the
// earliest one still ahead is programmed. A restarted daemon starts empty;
// the next request of each user schedules its dates again.
class RtcPowerSchedule final : public PowerSchedule
{
public:
    // `wakealarm` is the clock's sysfs file; `now` the wall clock in seconds since 2001.
    RtcPowerSchedule(QString wakealarm, std::function<double()> now);

    std::optional<QList<Event>> scheduledEvents() override;
    bool schedule(double time, const QString &scheduledBy, const QString &eventType) override;
    bool cancel(double time, const QString &scheduledBy, const QString &eventType) override;

    static QString standardAlarm() { return QStringLiteral("/sys/class/rtc/rtc0/wakealarm"); }

private:
    bool program();

    QString m_wakealarm;
    std::function<double()> m_now;
    QList<Event> m_events;
};
