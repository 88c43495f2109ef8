#pragma once

#include "platform/GlobalEscapeMonitor.h"

// Escape presses that tests type "in another application". Like the real
// monitor it reports nothing while stopped, and refuses to start where the
// session is set to not allow it.
class FakeGlobalEscapeMonitor final : public GlobalEscapeMonitor
{
public:
    using GlobalEscapeMonitor::GlobalEscapeMonitor;

    bool isAvailable() const override { return available; }
    bool start() override
    {
        m_running = available;
        return m_running;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // A plain Escape typed elsewhere; modified or repeated ones never reach here.
    void pressEscape()
    {
        if (m_running)
            emit escapePressed();
    }

    bool available = true;

private:
    bool m_running = false;
};
