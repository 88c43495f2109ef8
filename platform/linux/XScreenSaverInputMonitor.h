#pragma once

#include "platform/InputMonitor.h"

// Idle time from the X11 screen-saver extension; unavailable outside X11.
class XScreenSaverInputMonitor final : public InputMonitor
{
    Q_OBJECT
public:
    explicit XScreenSaverInputMonitor(QObject *parent = nullptr);
    std::optional<double> idleSeconds() const override;
};
