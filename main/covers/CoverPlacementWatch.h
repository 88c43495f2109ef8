#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class CoverWindow;
class DisplaySystem;

// Notices a cover that the window manager put elsewhere than its display
// (xfwm4 keeps every window on the first of several monitors, full screen
// included), or holds at its place without the full screen it asked for,
// and places it again: it asks for its display once more, then takes the
// cover out of the window manager's hands. Only where the session
// tells where windows lie and lets a program place its own (X11).
class CoverPlacementWatch : public QObject
{
    Q_OBJECT
public:
    CoverPlacementWatch(CoverWindow &cover, DisplaySystem &displays);

    // The cover lies at its asked frame again after it was found elsewhere:
    // what sits on it in screen coordinates (the restore button) moves too.
    std::function<void()> onPlaced;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();

    CoverWindow &m_cover;
    DisplaySystem &m_displays;
    // Looked at once the window manager has been quiet for a moment: it may
    // move a window more than once as it takes it on.
    QTimer m_settled;
    int m_attempts = 0;
};
