#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QWindow;
struct wl_cursor_theme;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
// Only ever handed around, never looked into.
Q_DECLARE_OPAQUE_POINTER(wl_surface *)

// Clicks, wheel turns and keys that reach the program's own surfaces (those
// Qt does not know: the layer-shell surfaces that show our windows above
// everything) are handed to the Qt window each surface shows, as if Qt had
// received them itself. While such a surface has the keyboard, its window is
// the application's active window. Null outside a Wayland session or without
// a seat.
class WaylandInputForwarder : public QObject
{
    Q_OBJECT
public:
    static WaylandInputForwarder *instance();
    ~WaylandInputForwarder() override;

    // Input on `surface` goes to `target`; `origin` tells where the surface's
    // top left lies in global (logical) coordinates now, and `targetOrigin`
    // where the target window's does, where that differs (by default the
    // same: the surface shows the window). Qt does not move a window it does
    // not map, so its own record of the position cannot be used.
    void addSurface(wl_surface *surface, QWindow *target, std::function<QPoint()> origin, std::function<QPoint()> targetOrigin = {});
    void removeSurface(wl_surface *surface);
    // The window whose surface has the keyboard, if any.
    QWindow *keyboardTarget() const;
    // Whether any surface of the program has the keyboard: ours or Qt's.
    bool programHasKeyboard() const { return m_programKeyboardFocus != nullptr; }
    // Whether the seat has a keyboard now (a seat may have a mouse alone).
    bool seatHasKeyboard() const { return m_keyboard != nullptr; }
    // Where the pointer was last seen on one of our surfaces (global), if ever.
    std::optional<QPoint> lastPointerPosition() const { return m_lastPointer; }
    wl_seat *seat() const { return m_seat; }
    // Whether `surface` is one the program still has (ours, or a shown Qt window's).
    bool isLiveSurface(wl_surface *surface) const;
    // The seat's keymap and its layout group now; null before the compositor sent one.
    xkb_keymap *keymap() const { return m_keymap; }
    quint32 layoutGroup() const;

signals:
    // The pointer entered one of our surfaces, at this global position.
    void pointerEntered(wl_surface *surface, QPoint global);
    // One of our surfaces lost the keyboard; another of the program's may
    // have it already, or will in the events that came with this one.
    void keyboardLeft(wl_surface *surface);
    // The seat has a keyboard again, or for the first time.
    void keyboardArrived();
    // A button went down on one of our surfaces.
    void pointerPressed(wl_surface *surface);
    // A button went down or up, or a key down, on any surface of the
    // program's (Qt's own included), with the compositor's serial of it.
    void buttonInput(wl_surface *surface, quint32 serial, bool pressed);
    void keyInput(wl_surface *surface, quint32 serial);

private:
    explicit WaylandInputForwarder(wl_seat *seat);
    struct Target
    {
        QPointer<QWindow> window;
        std::function<QPoint()> origin;
        std::function<QPoint()> targetOrigin;
    };

    bool eventFilter(QObject *watched, QEvent *event) override;
    void capabilities(uint32_t caps);
    // The cursor of the window whose surface the pointer is on (hidden for a
    // blank one), as Qt would set it on a surface of its own.
    void applyCursor();
    QPointF globalAt(const Target &target, double x, double y) const;
    static QPointF localAt(const Target &target, QPointF global);
    // Those held down now; none before the seat's keyboard sent its keymap.
    Qt::KeyboardModifiers modifiers() const;
    void sendMouse(QEvent::Type type, Qt::MouseButton button);
    void sendKey(uint32_t time, uint32_t key, bool pressed, bool repeated = false);
    void repeatKey();
    void activate(QWindow *window);

    wl_seat *m_seat = nullptr;
    wl_pointer *m_pointer = nullptr;
    wl_keyboard *m_keyboard = nullptr;
    wl_surface *m_cursorSurface = nullptr;
    wl_cursor_theme *m_cursorTheme = nullptr;
    QHash<wl_surface *, Target> m_targets;
    wl_surface *m_pointerFocus = nullptr;
    // Any surface of the program's the pointer is on: compared, never used unchecked.
    wl_surface *m_programPointerFocus = nullptr;
    uint32_t m_enterSerial = 0; // of the pointer's last entry: a cursor is set with it
    wl_surface *m_keyboardFocus = nullptr;
    wl_surface *m_programKeyboardFocus = nullptr;
    // The surface Qt's own keyboard takes for its focus (one gone too): compared, never used.
    wl_surface *m_qtKeyboardFocus = nullptr;
    QPointF m_pointerLocal;
    std::optional<QPoint> m_lastPointer;
    Qt::MouseButtons m_buttons;
    uint32_t m_time = 0;
    xkb_context *m_xkb = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    // The compositor leaves key repeat to its clients: a held key repeats
    // at the seat's rate after its delay.
    int m_repeatRate = 25; // keys a second; 0: no repeat
    int m_repeatDelay = 600; // milliseconds
    uint32_t m_repeatKey = 0;
    uint32_t m_repeatTime = 0;
    QTimer m_repeat;

    friend struct WaylandInputListeners;
};
