#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The desktop's active window, the one the keyboard goes to, whichever
// program it belongs to; `changed` when another one becomes active.
class ActiveWindow : public QObject
{
    Q_OBJECT
public:
    struct Window
    {
        // The desktop's identifier of the window (on Wayland only the
        // number it has in the compositor's listing, none of Qt's).
        quint64 id = 0;
        // The program that shows it; 0 when the desktop does not say.
        qint64 pid = 0;
        // The program's class name (on X11 WM_CLASS), empty when not given.
        QString className;
        bool operator==(const Window &) const = default;
    };

    using QObject::QObject;
    ~ActiveWindow() override = default;

    // None when no window is active.
    virtual std::optional<Window> current() const = 0;
    // Takes in what the desktop has told up to now, for a caller that reads
    // current() without returning to the event loop in between.
    virtual void refresh() {}
    // Gives `window` (which may be another program's) the keyboard; false
    // where the desktop lets no program do that.
    virtual bool activate(const Window &window)
    {
        Q_UNUSED(window);
        return false;
    }
    // Asks the window manager to make the window `id` active, as a task list
    // does (X11 _NET_ACTIVE_WINDOW); false where it takes no such request or
    // the window is gone. Unlike activate(), only a request.
    virtual bool requestActivation(quint64 id)
    {
        Q_UNUSED(id);
        return false;
    }

signals:
    void changed();
};
