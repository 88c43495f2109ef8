#pragma once

#include <QPointer>
#include <QWidget>

class DisplaySystem;
class NimboOverlayCardSurface;
class QMenu;
class WindowEffects;

// A frameless, always-on-top tool window that hosts an overlay card above the
// covers without taking focus from the application in front, unless its owner
// lets it take the keyboard for the immersive player.
class NimboOverlayCardPanel : public QWidget
{
    Q_OBJECT
public:
    NimboOverlayCardPanel();

    bool isImmersivePlayerKeyboardWindow() const { return m_immersive; }
    void setImmersivePlayerKeyboardWindow(bool on);

    bool canBecomeKey() const { return m_immersive; }
    bool canBecomeMain() const { return false; }

    // Where the window manager offers it, the card's rounded rectangle gets
    // real blur behind its tint. None (the default) keeps the tint alone.
    WindowEffects *windowEffects() const { return m_windowEffects; }
    void setWindowEffects(WindowEffects *effects);
    // Whether the card fades as a window; where the platform cannot set a
    // window's opacity (a sub-surface on Wayland) it shows and goes whole.
    bool fadesAsWindow() const;
    void setFadeOpacity(double opacity);
    // The card surface's rounded rectangle in panel coordinates; empty
    // without a card.
    QRegion cardRegion() const;
    // The display layer, which places the panel on its cover and the menus
    // opened from it; none (tests): only the window manager's hint is given.
    void setDisplays(DisplaySystem *displays) { m_displays = displays; }
    // Keeps the panel, shown or not yet, on `cover` and directly above it
    // (DisplaySystem::showAbove(), and a transient of the cover for an X11
    // window manager, which lifts a focused full-screen window over every
    // other but its transients). Every card or panel on a cover is placed
    // through this; none for a panel shown without a cover.
    void placeOnCover(QWidget *cover);
    // Opens `menu` at `at` above the panel, as a menu opened from a cover.
    void popUpMenu(QMenu *menu, QPoint at);

signals:
    // Escape in immersive mode: the panel gave up the keyboard and stays shown.
    void resignedKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void applyBlurBehind();

    bool m_immersive = false;
    WindowEffects *m_windowEffects = nullptr;
    DisplaySystem *m_displays = nullptr;
    bool m_blurBehind = false;
    QPointer<NimboOverlayCardSurface> m_watchedCard;
};
