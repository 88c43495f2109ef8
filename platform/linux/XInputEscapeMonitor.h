#pragma once

#include "platform/GlobalEscapeMonitor.h"

#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;

// Escape presses anywhere on the X11 session, from XInput2 raw key events
// selected on the root window of a connection of its own. Only the Escape
// key code is compared; no other key is looked at beyond that comparison.
// Unavailable outside X11.
class XInputEscapeMonitor final : public GlobalEscapeMonitor
{
    Q_OBJECT
public:
    explicit XInputEscapeMonitor(QObject *parent = nullptr);
    ~XInputEscapeMonitor() override;

    bool isAvailable() const override;
    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_display != nullptr; }

private:
    void readEvents();

    Display *m_display = nullptr;
    int m_opcode = 0;
    unsigned m_escapeCode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
