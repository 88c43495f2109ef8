#pragma once

#include "platform/ActiveWindow.h"

// A desktop that names its active window; `activate` brings one to the front.
class FakeActiveWindow final : public ActiveWindow
{
    Q_OBJECT
public:
    using ActiveWindow::ActiveWindow;

    std::optional<Window> current() const override { return active; }
    void activate(const std::optional<Window> &window)
    {
        active = window;
        emit changed();
    }

    std::optional<Window> active;
};
