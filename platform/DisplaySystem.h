#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QString>

#include <optional>

class QMenu;
class QScreen;
class QWidget;
class QWindow;

// One connected display as the rest of the program sees it.
struct DisplayInfo
{
    quint32 id = 0;             // numeric display identifier
    QString identifier;         // stable: a UUID, "display-<id>" only when nothing names the display
    QString name;               // human-readable name
    QString screenName;         // the QScreen carrying it
    QRect frame;                // global coordinates
    QRect visibleFrame;         // frame less panels and docks
    bool builtIn = false;       // laptop panel (eDP, LVDS, DSI)
    bool main = false;          // the primary display
    quint32 mirrorOf = 0;       // id of the display it mirrors, 0 when it mirrors none
    double scale = 1.0;         // device pixel ratio
    QString connector;          // output (connector) name, e.g. "HDMI-1"; may be empty
    QByteArray edid;            // the monitor's EDID; empty when it sent none

    bool operator==(const DisplayInfo &) const = default;
};

// The connected displays and their changes.
class DisplaySystem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Connected displays, the main display first.
    virtual QList<DisplayInfo> displays() const = 0;

    std::optional<DisplayInfo> display(quint32 id) const;
    std::optional<DisplayInfo> displayWithIdentifier(const QString &identifier) const;
    std::optional<DisplayInfo> mainDisplay() const;
    // The QScreen showing the display, if Qt knows one.
    static QScreen *screenFor(const DisplayInfo &display);

    // What the display shows now, at its device resolution; null where the
    // session does not let a program read the screen.
    virtual QImage grabDisplay(const DisplayInfo &display) const
    {
        Q_UNUSED(display);
        return {};
    }

    // Whether two or more online displays show one picture (a mirror set);
    // false whenever it cannot be told.
    virtual bool isMirroring() const;

    // Whether the session tells a program where the pointer is wherever it
    // lies (X11). Where it tells only while the pointer lies over one of the
    // program's own windows (Wayland), QCursor::pos() gives the last place
    // it was seen there, which may be long ago and on another display.
    virtual bool tellsPointerEverywhere() const { return true; }

    // Placing the program's windows while covers are up. Each kind of window
    // has one way, which works on X11, sway, KWin and GNOME alike:
    // - a cover: showAsCover();
    // - a card or panel on a cover (reminder cards, the player card):
    //   showAbove(), through NimboOverlayCardPanel::placeOnCover();
    // - a menu opened from a cover or from a card on one: popUpMenuOver(),
    //   through NimboOverlayCardPanel::popUpMenu();
    // - the status menu where the tray host shows none: popUpMenu();
    // - a notice floating over other windows, and its backdrop:
    //   showFloating(), showBeneath();
    // - an application window kept off covered displays (settings, history),
    //   and a panel opened beside its window (the colour panel): placeWindow();
    // - a sheet over its window: SettingsSheet, which brings the sheet back
    //   over its window as a taskbar would (WindowActivation).
    // Where a desktop cannot do one, the README's Wayland table says so.

    // Keeps a window on every workspace, so that switching workspaces does not
    // hide it, and out of the task list and window switcher. Nothing where the
    // session has no such notion.
    virtual void showOnAllWorkspaces(QWindow *window) { Q_UNUSED(window); }
    // Keeps a cover, not yet shown, over its whole display above everything
    // on every workspace, whatever the user focuses; by default the same as
    // showOnAllWorkspaces().
    virtual void showAsCover(QWindow *window) { showOnAllWorkspaces(window); }
    // The first covers of a rest are about to be made: keys typed from now on
    // reach no other window, where the session lets a program take the
    // keyboard before its covers show. Ends as a cover takes it, or when
    // asked (the covers went before one showed).
    virtual void holdKeyboardForCovers(bool hold) { Q_UNUSED(hold); }

    // Hands the keyboard to the shown cover `window`, also away from another
    // of the program's windows that has it, where the session needs more for
    // it than QWidget::activateWindow(). False where it lets no program move
    // the keyboard between its own windows (a Wayland compositor that wants a
    // click or a key for it) and `window` does not have it.
    virtual bool giveCoverKeyboard(QWindow *window)
    {
        Q_UNUSED(window);
        return true;
    }

    // Whether the keys typed now go to `window`.
    virtual bool hasKeyboard(const QWindow *window) const;

    // Whether the session says where a window really lies and lets a
    // program put its own windows where it likes (X11): a cover then checks
    // that it landed on its display, and places itself there when not.
    virtual bool letsCoversPlaceThemselves() const { return false; }
    // Asks the window manager to keep the full-screen `window` on the display
    // at `frame`, not on one of its own choosing. Nothing where the session
    // has no such request.
    virtual void askForDisplay(QWindow *window, const QRect &frame)
    {
        Q_UNUSED(window);
        Q_UNUSED(frame);
    }
    // Whether the shown `window` is mapped as far as the server knows, where
    // the session tells (X11): a window manager letting go of a window late
    // may unmap it after the program has shown it again on its own.
    virtual bool isMapped(QWindow *window) const
    {
        Q_UNUSED(window);
        return true;
    }
    // Whether the shown `window` lies at `frame` as far as the server knows,
    // where the session tells (X11): a window manager that refuses a move or
    // resizes a window on its own (xfwm4 makes a full-screen window as large
    // as the whole screen when it learnt of its monitors late) can leave the
    // toolkit believing the window is where it asked.
    virtual bool liesAt(QWindow *window, const QRect &frame) const
    {
        Q_UNUSED(window);
        Q_UNUSED(frame);
        return true;
    }
    // Puts a window that no window manager holds at `frame` on the server,
    // whatever the toolkit believes it has already.
    virtual void placeUnmanaged(QWindow *window, const QRect &frame)
    {
        Q_UNUSED(window);
        Q_UNUSED(frame);
    }

    // Keeps the shown `window`, a panel transient for one of the program's
    // windows, above that window whichever of the two is clicked, also where
    // that window is modal and the window manager would stack it over the
    // panel at every click. Asked after every showing. Nothing where the
    // window manager keeps a transient above its parent anyway.
    virtual void keepAboveItsOwner(QWindow *window) { Q_UNUSED(window); }

    // Lets clicks on the shown `window` reach what lies beneath it, or takes
    // them again, on the surface the session really shows for it (a layer
    // surface showing the window, or the window's own surface on Wayland),
    // which the window's own flag does not reach; passing, it still takes
    // them within `kept` (window coordinates), as the pointer over the
    // window's controls goes untold there while it passes. Nothing on X11,
    // where the flag shapes the window itself and the pointer is told.
    virtual void setPassesPointer(QWindow *window, bool passes, const QRegion &kept = {})
    {
        Q_UNUSED(window);
        Q_UNUSED(passes);
        Q_UNUSED(kept);
    }

    // Hides the pointer on every display, whatever window lies beneath it,
    // or shows it again; the session shows it again when the program ends,
    // however it ends (X11). False where the session lets no program do that
    // and only a window's own cursor can be blank (Wayland).
    virtual bool setPointerHidden(bool hidden)
    {
        Q_UNUSED(hidden);
        return false;
    }

    enum class FloatingLevel
    {
        aboveWindows,    // above normal windows
        aboveEverything, // above full-screen windows and panels too
    };
    // Keeps a window, not yet shown, floating at its own frame (never tiled
    // into a workspace) and taking the keyboard only when `takesKeys` and
    // clicked. Nothing where the window's own hints do that already (X11).
    virtual void showFloating(QWindow *window, FloatingLevel level, bool takesKeys)
    {
        Q_UNUSED(window);
        Q_UNUSED(level);
        Q_UNUSED(takesKeys);
    }
    // Keeps `window` (a backdrop), shown floating, directly beneath `above`,
    // whatever order the compositor gives its floating windows. Nothing where
    // raising `above` does that (X11).
    virtual void showBeneath(QWindow *window, QWindow *above)
    {
        Q_UNUSED(window);
        Q_UNUSED(above);
    }
    // Keeps `window` (a card on a cover) directly above `beneath` (the
    // cover), at its own frame, whatever order the compositor keeps and
    // wherever it would place a window of its own; never tiled, taking
    // clicks. Asked again with another `beneath`, it follows that one.
    // Nothing where the window manager keeps a transient above its parent (X11).
    virtual void showAbove(QWindow *window, QWindow *beneath)
    {
        Q_UNUSED(window);
        Q_UNUSED(beneath);
    }
    // Whether the compositor ignores where a floating window asks to be and
    // places it itself (GNOME on Wayland). A window shown above another with
    // showBeneath() then goes over it where the compositor likes: only one as
    // large as the window beneath lies exactly where it was meant to.
    virtual bool placesFloatingWindowsItself() const { return false; }
    // Opens the pop-up `menu` where the desktop tells no place for it (a
    // tray host that shows no menu of its own): at the pointer where the
    // session can tell where it is, else at `fallback`; its submenus beside
    // their items and a click beside it closing it. By default at `fallback`.
    virtual void popUpMenu(QMenu *menu, QPoint fallback);
    // Opens the pop-up `menu` at `at`, from `over`: a cover, or a card shown
    // on one with showAbove(). It lies above that window, its submenus
    // beside their items, and a click beside it closes it, whatever the
    // compositor would do with a window of its own (tile it, place it
    // elsewhere, stack it beneath the covers). By default a plain pop-up.
    virtual void popUpMenuOver(QMenu *menu, QPoint at, QWindow *over);

    // Puts the application window `window` (settings, history, the colour
    // panel), shown or about to be, with its frame's top left at `origin`
    // (global): a move where the session lets a program place its own
    // windows (X11), sway's IPC on sway once sway has mapped it, KWin's
    // scripting on KWin. On GNOME the window stays where the compositor put it.
    virtual void placeWindow(QWidget *window, QPoint origin);
    // Where the session shows the application `window`, or will show it
    // again: its frame, decorations included, on the layout of all displays.
    // The toolkit's frame by default (X11 tells it); on Wayland, where Qt
    // only repeats its own last request, the compositor's word: sway's tree,
    // KWin's window list. None where nothing tells (mutter, a window the
    // compositor has not mapped, or will map anew): a placement must not
    // trust the toolkit's frame then.
    virtual std::optional<QRect> shownFrame(const QWidget *window) const;
    // The display `window` lies on, by the middle of shownFrame(); where
    // nothing tells, the one the compositor last said it entered. None
    // without a window.
    QScreen *screenOf(const QWidget *window) const;

signals:
    // Displays were added, removed, moved, resized or re-mirrored.
    void displaysChanged();
};
