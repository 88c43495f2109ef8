#pragma once

#include "platform/ActiveWindow.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

// Gives the keyboard back to the window that had it before the covers came,
// once they are gone and the window manager has handed it to no window
// (xfwm4 keeps it on a window of its own when the cover that held it goes).
// A window the user or the desktop made active meanwhile keeps it.
class CoverFocusReturn : public QObject
{
    Q_OBJECT
public:
    CoverFocusReturn(ActiveWindow *active, QObject *parent);

    // The first cover is about to show.
    void noteBeforeCovers();
    // The last cover has gone.
    void coversGone();

    // How long the window manager is given to hand the keyboard on itself.
    static constexpr int kSettleMs = 500;

private:
    void returnIfNoneActive();

    QPointer<ActiveWindow> m_active;
    std::optional<ActiveWindow::Window> m_before;
    QTimer m_settle;
};
