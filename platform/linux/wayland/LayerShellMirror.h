#pragma once

#include "platform/linux/wayland/WaylandClient.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <optional>

class QScreen;
class QWidget;
class QWindow;
struct wl_buffer;
struct wl_callback;
struct wl_subsurface;
struct wl_surface;
struct zwlr_layer_surface_v1;
struct org_kde_kwin_blur;

// Shows a top-level window as a surface of the compositor's top or overlay
// layer on a wlroots or KWin desktop, where nothing the user does (a focus
// change, a workspace switch, tiling) moves, hides or resizes it, or as a
// sub-surface of another window's surface. The window
// itself is never mapped: Qt paints it off screen and each picture is copied
// into the layer surface; clicks, wheel turns and keys on the surface are
// handed to the window (WaylandInputForwarder). Lives as long as the window
// (a child of it).
class LayerShellMirror : public QObject
{
    Q_OBJECT
public:
    enum class Layer
    {
        top,     // above normal windows, below full-screen ones and the overlay, beside panels
        overlay, // above everything
    };
    enum class Keyboard
    {
        none,      // keys go elsewhere
        onDemand,  // keys come after a click on the surface
        exclusive, // all keys come here while the surface shows
    };

    // Whether the running compositor offers wlr-layer-shell.
    static bool isOffered();
    // Gives `window`, not yet shown, its layer surface; made once, later calls
    // return the first. `fillsOutput` keeps the surface over its whole output
    // (a cover), else it takes the window's frame. Null where not offered.
    static LayerShellMirror *attach(QWidget *window, Layer layer = Layer::overlay, bool fillsOutput = false);
    // Gives `window`, not yet shown, a sub-surface just above `beneath`'s
    // surface (the layer surface showing it, else its own, as on GNOME), at
    // the window's frame relative to it: above it whatever order the
    // compositor keeps, never placed, tiled or stacked by it, taking input
    // wherever it shows. Needs sub-surfaces only, which every compositor
    // offers; null without them.
    static LayerShellMirror *attachAbove(QWidget *window, QWindow *beneath);
    // The layer surface showing a window, if any.
    static LayerShellMirror *of(const QWindow *window);
    // Those kept over their whole output (the covers).
    static QList<LayerShellMirror *> outputCovers();
    // Hands the compositor now what waits for the next turn of the event
    // loop (a surface of a window hidden meanwhile still shows), for a caller
    // that asks the compositor about the present without returning to it.
    static void applyPending();

    ~LayerShellMirror() override;

    void setKeyboard(Keyboard keyboard);
    // Asks where the keyboard is once the compositor has handled what was
    // sent so far, and takes it back for a surface that wants every key where
    // another program has it (a window of the program that had it, closed,
    // hands it on without a word to the program).
    void askForKeyboard() { checkKeyboard(); }
    // A surface that wants every key asks for the keyboard now, also where
    // another surface of the program has it (a cover on another output,
    // which the compositor chose).
    void takeKeyboard();
    // Shows the window as a sub-surface directly beneath `above`'s surface
    // (a backdrop beneath its card). Compositors stack the layer surfaces of
    // one layer differently (sway 1.7 puts the newest lowest, KWin highest);
    // a sub-surface lies just below its parent everywhere, and takes input
    // wherever it shows. Its own layer surface again when `above` is gone.
    void placeBeneath(LayerShellMirror *above);
    Keyboard keyboard() const { return m_keyboard; }
    // Blur behind `region` of the surface (empty: all of it) where the
    // compositor blurs (KWin), or none; until asked, a translucent window's
    // whole surface is blurred, so it never shows another workspace sharp.
    void setBlurBehind(bool enabled, const QRegion &region = {});
    // Clicks on the surface reach what lies beneath it: its input region is
    // `kept` alone (window coordinates), often empty (a cover that lets the
    // mouse through but for its controls).
    void setPassesPointer(bool passes, const QRegion &kept = {});
    bool passesPointer() const { return m_passesPointer; }
    // Kept over its whole output (a cover).
    bool fillsOutput() const { return m_fillsOutput; }
    // Whether the layer surface shows a picture now.
    bool isShown() const { return m_attached; }
    // The layer surface, while there is one.
    wl_surface *surface() const { return m_surface; }
    QWindow *window() const;

signals:
    // The layer surface was made anew (another output, shown again).
    void surfaceChanged();
    // The surface was placed elsewhere on its output.
    void moved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LayerShellMirror(QWidget *window, Layer layer, bool fillsOutput);
    struct Buffer : WaylandClient::ShmBuffer
    {
        bool busy = false;
        LayerShellMirror *owner = nullptr;
    };

    void schedule();
    void applyKeyboard();
    void keyboardLeft(wl_surface *surface);
    enum class OnDemandCheck
    {
        shown, // the first picture went out
        left,  // the keyboard left the surface
    };
    void checkOnDemandKeyboard(OnDemandCheck check);
    void pointerPressed(wl_surface *surface);
    static LayerShellMirror *keyboardClaimant(wl_surface *lost);
    void checkKeyboard();
    void reclaimKeyboard();
    void askAgain();
    bool keepsKeyboardUntilACoverShows();
    void update();
    QScreen *targetScreen() const;
    QRect frameOn(const QScreen *screen) const;
    void createSurface(QScreen *screen);
    // Asks the compositor for `frame`, relative to the output.
    void place(const QRect &frame, const QScreen *screen);
    void attachTo(LayerShellMirror *parent, QWindow *parentWindow, bool over);
    bool hasParent() const;
    wl_surface *parentSurface() const;
    QScreen *parentScreen() const;
    QPoint parentOrigin() const;
    void createSubsurface();
    void placeSubsurface(const QRect &frame);
    void forwardInput();
    void destroySurface();
    Buffer *freeBuffer(const QSize &size);
    static void releaseBuffer(Buffer &buffer);
    void applyBlur();
    void applyInputRegion();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    const QWindow *m_key = nullptr;
    Layer m_layer;
    bool m_fillsOutput;
    Keyboard m_keyboard = Keyboard::onDemand;
    bool m_passesPointer = false;
    QRegion m_keptForPointer; // still taking input while passing
    QPointer<QScreen> m_screen;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layerSurface = nullptr;
    // Kept while the surface is: KWin forgets the blur once its object goes.
    org_kde_kwin_blur *m_blur = nullptr;
    std::optional<bool> m_blurs; // asked for; unset: a translucent window is blurred whole
    int m_globalsListener = 0;
    QRegion m_blurRegion;
    QPointer<LayerShellMirror> m_above; // the parent of a sub-surface
    QPointer<QWindow> m_parentWindow; // or the window whose own surface is the parent
    bool m_overParent = false;
    wl_surface *m_parentSurface = nullptr; // the sub-surface's parent, while there is one
    wl_subsurface *m_subsurface = nullptr;
    std::optional<QPoint> m_offset; // from the parent's top left
    wl_callback *m_frame = nullptr;
    wl_callback *m_keyboardCheck = nullptr; // answered once the compositor said where the keyboard went
    wl_callback *m_onDemandCheck = nullptr; // the same, for a surface that takes keys on demand
    OnDemandCheck m_onDemandCheckKind = OnDemandCheck::shown;
    bool m_keyboardLetGo = false; // on demand, and given up until the next click on it
    QTimer m_reclaimPause;
    QElapsedTimer m_lastReclaim;
    int m_reclaims = 0; // asked for the keyboard since the program last had it
    QElapsedTimer m_keptSince; // valid while the hidden window's surface stays for a cover to come
    bool m_configured = false;
    bool m_attached = false;
    bool m_dirty = false; // a change waits for a frame or a buffer
    bool m_painted = false; // the window has painted since it was shown
    QRect m_placed; // frame last asked of the compositor, relative to the output
    std::array<Buffer, 2> m_buffers;
    QTimer m_coalesce;
};
