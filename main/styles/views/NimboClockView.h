#pragma once

#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/views/NimboArtworkPainter.h"
#include "main/styles/views/NimboClockFormatters.h"
#include "main/styles/views/NimboPlacementDrag.h"
#include "platform/Clock.h"
#include "platform/SessionMonitor.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The clock of a cover: the time as digital text or flip cards, an optional
// date line, in the style's ink, opacity and shadow. Ticks on the next whole
// second or minute, and lets the user drag the clock or its date while
// position editing is on. Sizes are fractions of the view, which the owner
// lays over the whole cover. Built for one configuration; replaced, not changed.
class NimboClockView : public QWidget
{
    Q_OBJECT
public:
    struct Reading
    {
        QString time;
        QStringList digits;
        QString period;
        QString date;
        bool operator==(const Reading &) const = default;
    };

    struct DateLayout
    {
        QRectF frame;          // unscaled artwork coordinates
        QRectF target;         // view coordinates: where the date is grabbed
        QPointF defaultCenter; // view coordinates, zero offset
        double xLower = 0, xUpper = 0;
        double yLower = 0, yUpper = 0;
    };

    struct ClockPlacement
    {
        double horizontalLower = 0, horizontalUpper = 0;
        double verticalLower = 0, verticalUpper = 0;
    };

    struct ArtworkLayout
    {
        QSizeF size;
        double scale = 1;
        QPointF origin;
        QList<NimboArtworkPainter::TextRun> dateLabel; // empty without a date
        QSizeF dateLabelSize;
        double dateBandHeight = 0;
        std::optional<DateLayout> date;
        ClockPlacement placement;
        QRectF area;
    };

    NimboClockView(const NimboClockConfiguration &configuration, bool alongsideText, double bottomRestoreClearance,
                   std::optional<NimboColor> backdropColor, Clock &clock, QWidget *parent = nullptr);
    ~NimboClockView() override;

    const NimboClockConfiguration &configuration() const { return m_configuration; }
    const NimboClockStyleOptions &options() const { return m_options; }

    bool renderingEnabled() const { return m_renderingEnabled; }
    void setRenderingEnabled(bool enabled);
    // A miniature scales the date with the clock; below this height in view
    // points it would be a smudge, so it is drawn this large instead.
    void setMinimumDateSize(double points);

    // Starts or stops ticking from the current visibility.
    void updateAnimation();
    // The locale, time zone or system clock changed, or the machine woke.
    void clockEnvironmentChanged();
    // Rebuilds on the session's time-zone and clock changes and on wake, so a
    // cover left up shows neither the old zone's nor the pre-sleep time.
    void followSession(SessionMonitor &session);

    // The drawn clock and date, clipped to the view; empty when nothing is drawn.
    QRectF visibleArtworkFrame() const;

    // Position editing.
    void enableClockEditing(std::function<void(QPointF)> onCommit);
    void enableDateEditing(std::function<void(QPointF)> onCommit);
    void resetClockPosition();
    QRectF dateEditingArea() const;
    bool isPositionEditing() const { return m_editor != Editor::none; }
    // Whether a click at `point` (view coordinates) lands on this view.
    bool hitTest(QPointF point) const;

    // Read-only state for owners and tests.
    std::optional<Reading> reading() const { return m_reading; }
    std::optional<ArtworkLayout> artworkLayout() const;
    bool isTicking() const;
    qint64 tickRemaining() const;
    bool isFlipping() const { return m_flipStart.has_value(); }
    std::optional<QPointF> editedClockPosition() const { return m_editedClockPosition; }
    std::optional<QPointF> editedDateOffset() const { return m_editedDateOffset; }
    const NimboClockFormatters &formatters() const { return m_formatters; }

    // Cards of one reading; `width` is the unscaled artwork width.
    void drawFlip(QPainter &painter, const Reading &reading, double width, const QColor &color) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Editor { none, clock, date };

    // One screen pixel in view points. The artwork's fixed limits and
    // shadows are screen pixels, as the text's sizes are: a desktop scale
    // changes none of the artwork, which is a share of the screen.
    double screenPixel() const { return devicePixelRatioF() > 0 ? 1 / devicePixelRatioF() : 1.0; }

    double m_minimumDateSize = 0;

    void configureFormatters();
    void refreshReading(const QDateTime &date, bool animate);
    void scheduleTick(const QDateTime &after);
    void tick();
    bool canAnimate() const;

    void startFlip(const Reading &from);
    void stopFlip();
    void flipFrame();

    std::optional<ArtworkLayout> layoutFor(const Reading &reading) const;
    // How much a date font of `size` grows to reach the minimum date size at `scale`.
    double dateEnlargement(double size, double scale) const;
    QFont enlargedDate(const QFont &font, double size, double scale) const;
    QList<NimboArtworkPainter::TextRun> digitalTimeLabel(const Reading &reading, const QColor &color) const;
    QRectF editingArea() const;
    NimboArtworkPainter::Shadow standardShadow() const;
    QColor ink() const;
    // Resolves the fonts again when the view's screen resolution changed.
    void refreshFonts() const;
    void redisplayArtwork(const QRectF &frame);

    void dragTo(QPointF point);
    void moveEditor(QPointF center, const ArtworkLayout &layout, bool commit);
    void updateEditingInput();

    NimboClockConfiguration m_configuration;
    NimboClockStyleOptions m_options;
    bool m_alongsideText;
    double m_bottomRestoreClearance;
    std::optional<NimboColor> m_backdropColor;
    Clock &m_clock;
    NimboClockFormatters m_formatters;
    // The time a screen reader is given: to the minute, so that a seconds
    // clock does not rename itself every second.
    std::unique_ptr<NimboClockFormatters> m_minuteFormatters;
    std::optional<Reading> m_reading;
    std::optional<Reading> m_previousReading;
    std::optional<double> m_flipStart;
    std::unique_ptr<ClockTimer> m_updateTimer;
    std::unique_ptr<ClockTimer> m_flipFrames;
    Editor m_editor = Editor::none;
    std::function<void(QPointF)> m_commit;
    std::optional<QPointF> m_editedDateOffset;
    std::optional<QPointF> m_editedClockPosition;
    std::optional<NimboPlacementDrag> m_placementDrag;
    bool m_renderingEnabled = true;

    // Every card casts the same shadow; flip frames reuse it.
    mutable NimboArtworkPainter::ShadowCache m_cardShadow;
    // The digital time and the date, blurred once a reading rather than at
    // every paint of what lies beneath.
    mutable NimboArtworkPainter::ShadowedShapeCache m_timeShadow, m_dateShadow;
    mutable int m_fontDpi = 0;
    mutable QFont m_digitalFont, m_dateFont, m_warmWhiteDateFont, m_dailyPeriodFont, m_periodFont, m_flipFont;
};
