#pragma once

#include "main/styles/NimboTextConfiguration.h"
#include "main/styles/views/NimboPlacementDrag.h"
#include "platform/Clock.h"

#include <QFont>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The custom text of a cover: wrapped horizontal lines or vertical columns
// of upright characters at one of nine places, typed out or faded in, and
// draggable to a custom place while the owner lets it be edited. Built for
// one configuration; the layout is cached until the view's size changes.
class NimboTextView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxCharacters = 512;

    struct HorizontalLayout
    {
        std::shared_ptr<QTextLayout> layout;
        int lineCount = 0;       // lines that fit the container
        int laidOutLength = 0;   // UTF-16 length of the text on those lines
        double containerWidth = 0;
        double lineSpacing = 0;
        QPointF origin;
        QRectF block;
    };

    struct VerticalGlyph
    {
        int characterIndex = 0;
        QString text;
        QPointF origin;
        QRectF cell;
    };

    struct VerticalLayout
    {
        QList<VerticalGlyph> glyphs;
        QList<QPointF> insertionPoints;
        QRectF block;
    };

    struct Placement
    {
        QRectF block;
        double horizontalLower = 0, horizontalUpper = 0;
        double verticalLower = 0, verticalUpper = 0;
        double midpointY = 0;

        QPointF center(QPointF normalized) const;
        QPointF normalizedPosition(QPointF center, QPointF preserving) const;
    };

    struct TypewriterState
    {
        int count = 0;
        bool showsCaret = false;
        std::optional<double> nextFrameDelay;
    };

    NimboTextView(const NimboTextConfiguration &configuration, bool alongsideAutomaticClock, double bottomRestoreClearance,
                  Clock &clock, QWidget *parent = nullptr);
    ~NimboTextView() override;

    const NimboTextConfiguration &configuration() const { return m_configuration; }
    static bool isBlank(const NimboTextConfiguration &configuration);

    QRectF visibleArtworkFrame();
    // A preview shows a screen this many times its own size: the fixed
    // margins of a cover shrink with it, so the text keeps the lines it
    // has on the cover.
    void setScreenScale(double scale);

    // Effects.
    bool renderingEnabled() const { return m_renderingEnabled; }
    void setRenderingEnabled(bool enabled);
    bool preservesAnimationDuringMove() const { return m_preservesAnimationDuringMove; }
    void setPreservesAnimationDuringMove(bool on) { m_preservesAnimationDuringMove = on; }
    void updateAnimation();
    TypewriterState typewriterState(double t) const;

    // Editing.
    void setOnPositionCommit(std::function<void(QPointF)> commit);
    bool isPositionEditing() const { return bool(m_onPositionCommit); }
    QPointF editingTranslation();
    QRectF textEditingArea();
    bool hitTest(QPointF point);
    std::optional<QPointF> editedPosition() const { return m_editedPosition; }

    // Read-only state for owners and tests.
    const QList<QString> &characters() const { return m_characters; }
    const QFont &textFont() const { return m_font; }
    std::optional<HorizontalLayout> horizontalLayout();
    std::optional<VerticalLayout> verticalLayout();
    std::optional<Placement> placement();
    QRectF textArea();
    bool isAnimating() const { return m_animationStart.has_value(); }
    bool hasTimer() const;
    // Characters shown, caret shown and alpha factor at this moment.
    struct EffectState
    {
        int count = 0;
        bool showsCaret = false;
        double alpha = 1;
    };
    EffectState effectState() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void prepareLayout();
    void layOutHorizontally(const QRectF &area);
    void layOutVertically(const QRectF &area);
    double anchoredY(const QRectF &area, double height, bool horizontal) const;
    bool canRunEffect() const;
    void scheduleTypewriterFrame(double t);
    void typewriterFired();
    void fadeFrame();
    void redrawText();
    void drawHorizontal(QPainter &painter, int count, bool showsCaret);
    void drawVertical(QPainter &painter, int count, bool showsCaret);
    void drawCaret(QPainter &painter, QPointF at, double height);
    void dragTo(QPointF point);
    QPointF currentPosition() const;
    void updateEditingInput();
    // Text sizes and spacings are screen pixels, as the clock beside it is a
    // share of the screen: a desktop scale (Xft.dpi, a Wayland output
    // scale) enlarges neither, so the cover's artwork keeps its proportions.
    double pixels(double screenPixels) const { return screenPixels / (m_pixelRatio > 0 ? m_pixelRatio : 1.0); }
    double textSize() const { return pixels(m_configuration.size); }

    NimboTextConfiguration m_configuration;
    bool m_alongsideAutomaticClock;
    double m_bottomRestoreClearance;
    double m_screenScale = 1;
    Clock &m_clock;
    QFont m_font;
    QList<QString> m_characters;
    QList<int> m_characterBoundaries;
    QString m_joined;
    std::optional<HorizontalLayout> m_horizontalLayout;
    std::optional<VerticalLayout> m_verticalLayout;
    QRectF m_layoutBounds;
    int m_fontDpi = 0;
    double m_pixelRatio = 0; // the device pixel ratio the layout was made at
    QRectF m_textArea;
    std::optional<double> m_animationStart;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_preservesAnimationDuringMove = false;
    std::optional<Placement> m_placement;
    std::function<void(QPointF)> m_onPositionCommit;
    std::optional<QPointF> m_editedPosition;
    std::optional<NimboPlacementDrag> m_placementDrag;
    bool m_renderingEnabled = true;
};
