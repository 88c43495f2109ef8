/*
 * Holds a running flag for tests to flip and announces real changes only.
 */
#pragma once

#include "platform/ScreenReaderStatus.h"

// A screen reader that tests start and stop.
class FakeScreenReaderStatus final : public ScreenReaderStatus
{
public:
    using ScreenReaderStatus::ScreenReaderStatus;

    bool isRunning() const override { return m_running; }
    void setRunning(bool running)
    {
        if (running == m_running)
            return;
        // Stored before the signal, so listeners calling isRunning() get the new value.
        m_running = running;
        emit changed();
    }

private:
    bool m_running = false;
};
