#pragma once

#include "platform/InputMonitor.h"

class Clock;

// Idle time from a service that reports events rather than a counter: "no
// input for `threshold` seconds" and "input again". A short threshold makes
// the time as exact as a counter: idle since the event less the threshold.
class EventIdleMonitor : public InputMonitor
{
    Q_OBJECT
public:
    static constexpr double kThresholdSeconds = 1.0;

    explicit EventIdleMonitor(const Clock &clock, QObject *parent = nullptr);

    // Unavailable until the service has been reached.
    std::optional<double> idleSeconds() const override;

protected:
    void setAvailable(bool available);
    // The service says there has been no input for `seconds`.
    void idleFor(double seconds);
    void resumed();

private:
    const Clock &m_clock;
    bool m_available = false;
    std::optional<double> m_idleSince; // uptime of the last input
};
