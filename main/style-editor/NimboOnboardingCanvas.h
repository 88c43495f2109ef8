#pragma once

#include "main/restore/RestoreButtonPosition.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboColor.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/NimboTextConfiguration.h"
#include "main/styles/OverlayEnumerations.h"

#include <QPointer>
#include <QWidget>

#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"

#include <optional>

class Clock;
class NimboClockView;
class NimboOnboardingRestoreMarker;
class NimboTextView;
class UserDefaults;
struct NimboDisplayStyle;

// A cover in miniature: a style's background, custom text and clock drawn by
// the cover's own views at a reduced scale, a small restore button where the
// real one sits and placeholder cards where the overlay cards would appear.
// Used as the style editor's live preview, as the library's style tiles and
// in the quick-setup window.
class NimboOnboardingCanvas : public QWidget
{
    Q_OBJECT
public:
    struct SampleCard
    {
        QString symbol;
        QString label;
        NimboOverlayCardPosition position = NimboOverlayCardPosition::topRight;
        QPointF point;
        bool operator==(const SampleCard &) const = default;
    };

    // How the overlays are scaled down for a canvas.
    struct OverlayScale
    {
        double factor = 1;
        double minimumSize = 8;
        bool dropsEffect = false;
    };

    NimboOnboardingCanvas(Clock &clock, UserDefaults &defaults, bool editorPreview, bool isThumbnail,
                          QWidget *parent = nullptr);
    ~NimboOnboardingCanvas() override;

    bool editorPreview() const { return m_editorPreview; }
    bool isThumbnail() const { return m_isThumbnail; }

    // Set the background before the overlays: it decides whether overlays
    // may show and the solid colour the clock is drawn against.
    void setBackground(NimboStyle style, const NimboAppearance &appearance);
    void setOverlays(const NimboTextConfiguration &text, const NimboClockConfiguration &clock);
    void setSampleCards(const NimboDisplayStyle &style);
    // Removes the clock and the background, ending their animation.
    void stop();
    // The clock shown now and every later one keep to the session's time
    // zone, clock and wake, as the covers' clocks do.
    void followSession(SessionMonitor &session);

    QWidget *scene() const { return m_scene; }
    QWidget *background() const { return m_background; }
    NimboTextView *textView() const { return m_textView; }
    NimboClockView *clockView() const { return m_clockView; }
    NimboOnboardingRestoreMarker *restoreMarker() const { return m_restoreMarker; }
    const QList<SampleCard> &sampleCards() const { return m_sampleCards; }
    const QList<QWidget *> &sampleCardViews() const { return m_sampleCardViews; }
    bool showsRestOverlays() const { return m_showsRestOverlays; }
    std::optional<NimboColor> solidBackdrop() const { return m_solidBackdrop; }
    double restoreClearance() const;

    static OverlayScale overlayScale(bool editorPreview, bool isThumbnail, std::optional<double> screenWidth,
                                     double canvasWidth);
    // The text configuration as drawn on a canvas of that scale.
    static NimboTextConfiguration scaledText(const NimboTextConfiguration &text, const OverlayScale &scale);
    // Where the marker goes in a canvas of `bounds` for a button of `button`
    // in `screen` (both in screen coordinates).
    static QRectF markerFrame(const QRectF &bounds, const QRectF &screen, const QRectF &button, QSizeF marker);

    // The quick-setup canvas keeps a screen's shape, 0.64 as high as wide.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutCanvas();
    void layoutRestoreMarker();
    void layoutPreviewText();
    void keepArtworkClearOfOverlays();
    void layoutSampleCards();
    QScreen *currentScreen() const;

    Clock &m_clock;
    UserDefaults &m_defaults;
    const bool m_editorPreview;
    const bool m_isThumbnail;
    QList<SampleCard> m_sampleCards;
    QList<QWidget *> m_sampleCardViews;
    QWidget *m_scene;
    const RestoreButtonPosition m_restorePosition;
    const QPointF m_restoreCustomPoint;
    NimboOnboardingRestoreMarker *m_restoreMarker = nullptr;
    QPointer<QWidget> m_background;
    std::optional<NimboColor> m_solidBackdrop;
    bool m_showsRestOverlays = true;
    QPointer<NimboTextView> m_textView;
    QPointer<NimboClockView> m_clockView;
    QPointer<SessionMonitor> m_session;
};
