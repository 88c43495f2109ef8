/*
 * Turns idle and resume events into a running idle time by storing the uptime of the last input
 * and subtracting it from the clock on each query.
 */
#include "platform/linux/EventIdleMonitor.h"

#include "platform/Clock.h"

#include <algorithm>

EventIdleMonitor::EventIdleMonitor(const Clock &clock, QObject *parent) : InputMonitor(parent), m_clock(clock) {}

std::optional<double> EventIdleMonitor::idleSeconds() const
{
    if (!m_available)
        return std::nullopt;
    return m_idleSince ? std::max(0.0, m_clock.uptime() - *m_idleSince) : 0.0;
}

void EventIdleMonitor::setAvailable(bool available)
{
    m_available = available;
    if (!available)
        m_idleSince.reset();
}

void EventIdleMonitor::idleFor(double seconds)
{
    // At uptime 100 with 1 second reported this stores 99, so a query at 105 gives 6.
    m_idleSince = m_clock.uptime() - seconds;
}

void EventIdleMonitor::resumed()
{
    m_idleSince.reset();
}
