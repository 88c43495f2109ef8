#pragma once

#include <QObject>
#include <QPointer>

class QWindow;
struct wl_surface;

// Clicks on a window that is its own toplevel (no layer shell: GNOME) reach
// what lies beneath it: its surface takes no input. Full screen, it is also
// declared opaque: mutter lays a black fill beneath a full-screen surface it
// does not know to be opaque, and that fill takes the clicks; it shows the
// same black through the window's translucent parts either way. Qt makes a
// new surface each time the window is shown, which gets the same again.
class ClickThroughToplevel : public QObject
{
public:
    static void set(QWindow *window, bool passes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ClickThroughToplevel(QWindow *window);
    void apply();

    QPointer<QWindow> m_window;
    bool m_passes = false;
    wl_surface *m_surface = nullptr; // the surface the state below was set on
    bool m_inputCleared = false;
    bool m_declaredOpaque = false;
};
