#pragma once

#include "platform/ActiveWindow.h"

#include <QList>

// A desktop that names its active window; `activate` brings one to the
// front, as a request of the program's does (each one is kept in `requested`).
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

    bool requestActivation(quint64 id) override
    {
        requested.append(id);
        activate(Window{id, 0, {}});
        return true;
    }

    std::optional<Window> active;
    QList<quint64> requested;
};
