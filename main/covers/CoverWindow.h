#pragma once

#include "main/covers/CoverBackdrop.h"
#include "main/covers/RestoreButtonStyle.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboStyle.h"

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class DisplaySystem;
class NimboClockView;
class NimboMediaView;
class NimboRestCountdownAction;
class NimboRestCountdownView;
class NimboRestWakeWarning;
class NimboTextView;
class NimboYouTubeCoverView;
class QGraphicsOpacityEffect;
class QScreen;
class RibbedGlassView;
class TidalGlowView;
class WindowEffects;

// A dark translucent pane standing in for the system's frosted material,
// over the window manager's blur where it offers one, else over the cover's
// own blurred picture of the screen.
class CoverFrostView : public QWidget
{
    Q_OBJECT
public:
    explicit CoverFrostView(double opacity, QWidget *parent = nullptr);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    static QColor tint() { return QColor(30, 30, 34, 214); }
    // Over the window manager's blur the screen beneath shows through half,
    // as through the material: with the dark tint the dimmed cover would
    // be all but black there, darker than the glass its preview shows.
    static QColor tintOverBlur() { return QColor(30, 30, 34, 128); }
    void setOverBlur(bool over);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_opacity;
    bool m_overBlur = false;
};

// A view filled with one colour (its alpha included).
class CoverColorView : public QWidget
{
    Q_OBJECT
public:
    explicit CoverColorView(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The borderless, always-on-top window that covers one display: its
// background surface built from a kind and an appearance, the text and clock
// overlays placed on it, the reveal transitions (fade, frosted dissolve,
// lift), and switching animation on and off as it is shown or hidden.
class CoverWindow : public QWidget
{
    Q_OBJECT
public:
    struct Lift
    {
        QRect originalFrame;
        QPointer<QWidget> clipView;
        QPointer<QWidget> surface;
    };
    struct BlurTransition
    {
        QPointer<QWidget> container;
        QPointer<CoverFrostView> effect;
        QPointer<QWidget> surface;
    };

    explicit CoverWindow(Clock &clock, QWidget *parent = nullptr);
    ~CoverWindow() override;

    Clock &clock() const { return m_clock; }
    // Where the window manager offers it, a frosted cover asks for real blur
    // behind its tint. None (the default) keeps the tint alone.
    WindowEffects *windowEffects() const { return m_windowEffects; }
    void setWindowEffects(WindowEffects *effects);
    // Where the session shows the cover: the mouse passes through the
    // surface really on screen, and the window manager's frame (X11), which
    // would take the clicks, is left.
    void setDisplaySystem(DisplaySystem *displays) { m_displays = displays; }
    bool isBlurBehindOffered() const;
    // What the display showed just before the cover appeared (a display of
    // logical size `size`). Without blur behind the window a frosted cover
    // is opaque: this picture, blurred, or where there is none the frosted
    // glass its preview draws.
    void setBackdrop(const QImage &snapshot, QSize size);
    void setBackdrop(CoverBackdrop backdrop) { m_backdrop = std::move(backdrop); }
    const CoverBackdrop &backdrop() const { return m_backdrop; }

    QString displayIdentifier;
    std::optional<NimboStyle> appliedStyle;
    // The appearance the surface was built from.
    std::optional<NimboAppearance> appliedAppearance;
    QPointer<RibbedGlassView> ribbedGlassView;
    QPointer<NimboTextView> textOverlay;
    QPointer<NimboClockView> clockOverlay;
    bool usesOnlineVideo = false;
    std::function<void()> onYouTubePlaybackLayoutChange;
    // Escape pressed on the cover itself (not in a prompt or field on it).
    std::function<void()> onEscape;
    // Any key pressed on the cover itself, first; true when it took the key.
    std::function<bool(QKeyEvent *)> onKey;
    bool playsMediaAudio = false;
    // Something more important is on screen: online video waits.
    bool blocksYouTubePlayback = false;
    QColor nimboBackground = Qt::transparent;
    bool nimboIsOpaque = false;
    std::optional<RestoreButtonStyle> transitionStyle;
    double revealProgress = 0;
    std::optional<Lift> lift;
    std::optional<BlurTransition> blurTransition;

    bool rendersAnimatedArtwork() const { return m_rendersAnimatedArtwork; }
    void setRendersAnimatedArtwork(bool on);

    // Mouse events pass through to the windows beneath.
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignore);

    // Shown above other windows, raised to the front, without taking focus.
    void orderFrontRegardless();
    void orderOut();
    void setFrame(const QRect &frame);
    // The frame last asked for with setFrame(); the window manager may have
    // put the window elsewhere.
    QRect askedFrame() const { return m_askedFrame; }
    // Takes the cover, shown, out of the window manager's hands (X11): it is
    // shown again exactly at its asked frame, which then nothing moves.
    void placeOutsideWindowManager();
    // Maps the cover again where something else unmapped it behind its back.
    void showAgain();
    // Let go of by the window manager with the keyboard, the cover is
    // taking it back from the window it was handed to.
    bool isTakingKeyboardBack() const { return m_keyboardReturn && m_keyboardReturn->isActive(); }
    // The keyboard stayed with another program after all.
    std::function<void()> onKeyboardNotTakenBack;
    bool isOutsideWindowManager() const;
    // Shown, the cover has just left the window manager's hands.
    std::function<void()> onLeftWindowManager;
    // Asks the window manager to keep the cover full screen on its display
    // (above panels), except while a lift resizes it.
    void setPrefersFullScreen(bool on);
    // Full screen asked for and not given: the window manager holds the
    // cover as an ordinary window, which other windows may stack above
    // (xfwm4, with its compositor or without).
    bool isDeniedFullScreen() const;

    // `video` is the online video the display shows with a media style, if any.
    void applyStyle(NimboStyle style, const NimboAppearance &appearance,
                    const std::optional<NimboYouTubeVideo> &video = std::nullopt);
    void setNimboSurface(QWidget *view);
    QWidget *contentView() const { return m_contentView; }
    QWidget *currentSurface() const;
    TidalGlowView *tidalGlowSurface() const;
    NimboMediaView *mediaSurface() const;
    NimboYouTubeCoverView *onlineVideoSurface() const;
    // Tells an online-video surface whether it is seen and may play now.
    void updateOnlineVideoPlayback();
    // Online-video surfaces never load in the self-check.
    static void setLoadsOnlineVideo(bool loads);

    // Reveal transitions; progress 0 is covered, 1 revealed.
    void beginTransition(RestoreButtonStyle style, double start);
    void beginLift();
    void beginBlurTransition();
    void setRevealProgress(double progress);
    void finishLift();
    void settleTransition();
    // What the blur shows at a progress.
    static double blurFrostAlpha(double p);
    static double blurSurfaceAlpha(double p);
    // The lift's window height at a progress for an original height.
    static int liftHeight(double p, int originalHeight);
    double surfaceAlpha() const;

    // Surface formulas of the background kinds.
    static double frostedFrostOpacity(double strength);
    static double frostedTintAlpha(double strength);
    static double ribbedFrostOpacity(double transparency);

    // Pins `view` to every edge of `parent`, above its other children.
    static void fill(QWidget *parent, QWidget *view);
    static CoverFrostView *addFrost(QWidget *parent, double opacity, bool overBlur = false);

    bool canBecomeKey() const;
    // A restore PIN challenge placed on this cover; while it is here the
    // cover may take the keyboard.
    QPointer<QWidget> pinChallenge;
    // The owner's password prompt placed on this cover, taking the keyboard
    // as a PIN challenge does.
    QPointer<QWidget> passwordPrompt;
    // A preview's cover takes the keyboard, so that Escape ends the preview
    // and keys reach no window left open behind it.
    bool takesPreviewKeyboard = false;
    // With a screen reader on and every display resting, one cover takes
    // the keyboard so that its countdown and buttons can be reached.
    bool takesRestKeyboard = false;
    void takePreviewKeyboard();
    // Of a preview's covers, the one that takes the keyboard: the primary
    // screen's, else the first.
    static CoverWindow *previewKeyboardCover(const QList<CoverWindow *> &covers);

    // Controls drawn inside the cover (the restore panel, a PIN challenge,
    // the password prompt): whatever keeps the cover above other windows
    // keeps them too, on every window manager and compositor. They stay
    // above the cover's surface as it changes, and take the mouse where the
    // cover otherwise lets it through.
    void addControl(QWidget *control);
    // Lets the mouse through everywhere except over a shown control or the
    // play button of a video waiting to be started, for the pointer at
    // `globalPointer`; a cover that takes the mouse keeps it.
    void updateMouseThrough(const QPoint &globalPointer);
    // Where the cover keeps hearing the pointer (its coordinates) while it
    // lets clicks through, where the session tells the pointer only over the
    // program's own surfaces: the restore button's place, to which a motion
    // brings the faded button back, so that a click there ends the rest.
    void setPointerArea(const QRect &area);
    // Takes the keyboard when canBecomeKey allows it.
    void makeKey();
    // The overlay whose position is being edited takes the keyboard, so the
    // arrow keys move it without a click first.
    void focusPositionEditor();
    // Screen rectangles of the drawn text and clock, which cards avoid.
    QList<QRect> textAndClockArtwork() const;
    QList<QRect> textArtwork() const;
    QList<QRect> clockArtwork() const;
    // A prompt's frame on the cover (its coordinates) moved up or down as
    // little as it takes to keep 12 clear of the text and, where there is
    // room, of the clock: over the clock rather than the text when there is
    // no room for both, and then over its whole height where it can be
    // rather than through it; left where it is when even the text leaves none.
    QRect clearOfArtwork(const QRect &frame) const;
    // What cards and notices keep clear of: the text and clock, the battery
    // card and the rest countdown.
    QList<QRect> fixedArtwork() const;
    // The battery card on the current surface, set by whoever shows it.
    QPointer<QWidget> batteryOverlay;
    // Whether the window paints its style's opaque background now (a blur
    // keeps it clear until it settles).
    bool isOpaqueNow() const { return nimboIsOpaque && !blurTransition; }

    // The countdown of a short rest, with its extend button in a small panel
    // above the cover (CoverWindowRestCountdown.cpp); the rest's wake warning.
    QPointer<NimboRestCountdownView> restCountdown;
    QPointer<QWidget> restCountdownActionPanel;
    QPointer<NimboRestWakeWarning> wakeWarning;
    void showRestCountdown(int seconds, int total, QScreen *screen, const QList<QRectF> &avoiding,
                           std::function<void()> onExtend);
    void removeRestCountdown();
    std::optional<QRectF> restCountdownFrame() const;
    NimboRestCountdownAction *restCountdownAction() const;
    void updateRestCountdownActionVisibility();
    // The free part of a screen where rest cards go (screen coordinates).
    static QRectF restCardRegion(const QScreen *screen);
    // Moves a view given in screen coordinates onto the current surface, on top.
    void placeOnSurface(QWidget *view, const QRectF &screenFrame);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setContentView(QWidget *view);
    void syncSurfaces(bool shown);
    void applyWindowBackground();
    void setSurfaceAlpha(QWidget *surface, double alpha);
    void setWindowAlpha(double alpha);
    void moveSurface(const std::function<void()> &move);
    void layoutLift();
    void applyFullScreenState();
    void applyBlurBehind();
    void applyInputTransparency(bool transparent);
    // Where the cover's controls take clicks, in its own coordinates.
    QRegion clickableRegion() const;
    void leaveWindowManager();
    void keepKeyboardThroughRelease();
    // How long a window manager is given to hand on the keyboard of a
    // window it let go of.
    static constexpr int kReleaseMs = 2000;
    static constexpr int kReleaseCheckMs = 100;
    // Whether the keys typed now go to one of the program's windows other than the cover.
    bool keyboardIsWithAnotherOwnWindow() const;
    void raiseControls();

    QPointer<QTimer> m_keyboardReturn;
    Clock &m_clock;
    QPointer<QWidget> m_contentView;
    bool m_rendersAnimatedArtwork = true;
    bool m_ignoresMouseEvents = false;
    bool m_inputTransparent = false;
    QRegion m_keptForClicks; // taking clicks while the rest lets them through
    QRect m_pointerArea;
    QList<QPointer<QWidget>> m_controls;
    bool m_prefersFullScreen = false;
    QRect m_askedFrame;
    WindowEffects *m_windowEffects = nullptr;
    DisplaySystem *m_displays = nullptr;
    // The fade drawn in the cover's own pixels where the window's opacity
    // cannot be set: the background's alpha and the views given it.
    double m_drawnAlpha = 1;
    QList<QPointer<QWidget>> m_fadedViews;
    QList<QPointer<QWidget>> m_opaqueViews; // painting themselves opaque when the cover is not fading
    bool m_blurBehind = false;
    CoverBackdrop m_backdrop;
};
