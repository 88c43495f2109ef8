/*
 * Hands back the idle time last stored, 0.0 at first; storing nullopt makes it report no reading
 * at all.
 */
#pragma once

#include "platform/InputMonitor.h"

// Idle time set by the test.
class FakeInputMonitor final : public InputMonitor
{
    Q_OBJECT
public:
    using InputMonitor::InputMonitor;
    std::optional<double> idleSeconds() const override { return m_idle; }
    void setIdleSeconds(std::optional<double> idle) { m_idle = idle; }

private:
    std::optional<double> m_idle = 0.0;
};
