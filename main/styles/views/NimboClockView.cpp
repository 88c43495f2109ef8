/*
 * Draws a digital or flip clock with an optional date line, and lets the clock or the date be
 * moved by mouse or arrow keys. A one-shot timer wakes the view at the next second or minute; the
 * new reading is compared with the old one and only changed artwork is repainted, with a short
 * flip if allowed. Painting, dirty areas, hit testing and dragging all take their geometry from
 * layoutFor(), so they agree on where things lie. That layout works in unscaled artwork units and
 * carries the origin and scale that map them to the view. Edited positions override the configured
 * ones inside the layout, and a callback passes them to the owner.
 */
#include "main/styles/views/NimboClockView.h"

#include "main/shell/PaintBands.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimeZone>

#include <cmath>
#include <numbers>

using NimboArtworkPainter::TextRun;

namespace {

// Card measures are in artwork units, before the layout's scale is applied.
constexpr double cardWidth = 116;
constexpr double cardHeight = 100;
constexpr double cardGap = 10;
constexpr double cardRadius = 10;
constexpr double flipDuration = 0.36;
// Extra room in view points around a dirty frame, for shadows and antialiasing that reach past the
// measured artwork.
constexpr double redrawOutset = 32;

double rowWidth(qsizetype groups)
{
    // Three groups take 2 * 10 + 3 * 116 = 368 units, two take 242.
    return double(groups - 1) * cardGap + cardWidth * double(groups);
}

QFont::Weight weightOr(const std::optional<NimboTextWeight> &weight, NimboTextWeight fallback)
{
    return fontWeight(weight.value_or(fallback));
}

QFont withKern(QFont font, double kern)
{
    // Pair kerning is turned off so that the given spacing is the only adjustment between letters.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    font.setKerning(false);
    return font;
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's alpha rather than multiplying it, so transparency already in the
    // colour is lost.
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

NimboClockView::NimboClockView(const NimboClockConfiguration &configuration, bool alongsideText, double bottomRestoreClearance,
                               std::optional<NimboColor> backdropColor, Clock &clock, QWidget *parent)
    : QWidget(parent), m_configuration(configuration), m_options(configuration.options()), m_alongsideText(alongsideText),
      m_bottomRestoreClearance(bottomRestoreClearance), m_backdropColor(backdropColor), m_clock(clock),
      m_updateTimer(clock.createTimer()), m_flipFrames(clock.createTimer())
{
    // The mouse passes through to whatever lies below until updateEditingInput() turns this off
    // for an editor.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    refreshFonts();

    // Each tick arms the next one itself, aimed at a clock boundary, so late wake-ups do not add
    // up.
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer.get(), &ClockTimer::timeout, this, &NimboClockView::tick);
    m_flipFrames->setSingleShot(false);
    connect(m_flipFrames.get(), &ClockTimer::timeout, this, &NimboClockView::flipFrame);
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &NimboClockView::clockEnvironmentChanged);

    // The formatters must be configured before the first reading, which takes its text from them.
    // Nothing ticks yet: updateAnimation() starts the timer once the view is visible and rendering
    // is enabled.
    configureFormatters();
    refreshReading(m_clock.now(), false);
}

NimboClockView::~NimboClockView()
{
    m_updateTimer->stop();
    m_flipFrames->stop();
}

void NimboClockView::refreshFonts() const
{
    // Sizes are view points: the point sizes follow the resolution of the
    // screen the view is on, so measuring and drawing agree there.
    const int dpi = NimboArtworkPainter::fontDpi(this);
    // Measuring and drawing both call this, so the fonts are rebuilt only when the resolution
    // differs from the one they were made for.
    if (dpi == m_fontDpi)
        return;
    m_fontDpi = dpi;
    const auto clockWeight = m_options.clockWeight;
    using NimboArtworkPainter::sized;
    using NimboArtworkPainter::systemFont;
    // Built at size 100 because layoutFor() divides its preferred height by 100 to get the scale.
    m_digitalFont = sized(::font(m_options.typeface, 100, weightOr(clockWeight, NimboTextWeight::light)), 100, this);
    // The sizes 16 and 14 here must match dateSize in layoutFor(), which works out the date's
    // enlargement from them.
    m_dateFont = systemFont(16, weightOr(m_options.dateWeight, NimboTextWeight::medium), this);
    m_warmWhiteDateFont = systemFont(14, weightOr(m_options.dateWeight, NimboTextWeight::medium), this);
    m_dailyPeriodFont = systemFont(26, weightOr(clockWeight, NimboTextWeight::medium), this);
    m_periodFont = systemFont(10, weightOr(clockWeight, NimboTextWeight::medium), this);
    m_flipFont = sized(::font(NimboClockTypeface::system, 73, weightOr(clockWeight, NimboTextWeight::medium)), 73, this);
}

QColor NimboClockView::ink() const
{
    return m_options.ink().toQColor();
}

void NimboClockView::setRenderingEnabled(bool enabled)
{
    // Only the flag changes here; updateAnimation() weighs it against the other conditions and
    // starts or stops the timers.
    m_renderingEnabled = enabled;
    updateAnimation();
}

void NimboClockView::setMinimumDateSize(double points)
{
    // Measured in view points as drawn, after scaling. Zero or less turns the minimum off.
    m_minimumDateSize = points;
    update();
}

// MARK: Formatters and readings

void NimboClockView::configureFormatters()
{
    m_formatters.configure(m_options.showsSeconds);
    // The second set, without seconds, serves only the accessible name. A clock that shows no
    // seconds can use its main formatter for that.
    if (!m_options.showsSeconds) {
        m_minuteFormatters.reset();
        return;
    }
    if (!m_minuteFormatters)
        m_minuteFormatters = std::make_unique<NimboClockFormatters>();
    m_minuteFormatters->configure(false);
}

void NimboClockView::refreshReading(const QDateTime &date, bool animate)
{
    // 1. Hour, minute and second of the local time.
    const QDateTime local = date.toTimeZone(QTimeZone::systemTimeZone());
    int hour = local.time().hour();
    const int minute = local.time().minute();
    // Held at zero when hidden, though the group is then not added to the digits at all.
    const int second = m_options.showsSeconds ? local.time().second() : 0;
    // Maps 0 to 12, 12 to 12 and 13 to 1, so midnight and noon both read twelve.
    if (m_formatters.usesTwelveHourTime())
        hour = ((hour + 11) % 12) + 1;

    // 2. The new reading.
    Reading next;
    next.time = m_formatters.time(date);
    QList<int> groups{hour, minute};
    if (m_options.showsSeconds)
        groups.append(second);
    for (int value : groups) {
        QString digits = m_formatters.number(value);
        // Without a locale number formatter the groups fall back to plain padded digits, such as
        // "07".
        if (digits.isEmpty())
            digits = QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
        next.digits.append(digits);
    }
    // An empty period is how the drawing code knows that there is no marker to place.
    next.period = m_formatters.usesTwelveHourTime() ? m_formatters.period(date) : QString();
    next.date = m_options.showsDate ? m_formatters.date(date) : QString();

    // 3. Unchanged: nothing to do.
    if (m_reading && *m_reading == next)
        return;

    // 4.
    const QRectF before = visibleArtworkFrame();

    // 5. Flip only what can be seen moving.
    if (animate && canAnimate() && m_configuration.style == NimboClockStyle::flip && m_reading
        && m_reading->digits != next.digits && !NimboAccessibilityDisplayOptions::shared().shouldReduceMotion())
        startFlip(*m_reading);
    else
        stopFlip();

    // 6.
    m_reading = next;
    // The name leaves the seconds out and is set only when its text differs, so a seconds clock
    // does not announce a new name every second.
    if (m_configuration.isVisible()) {
        QStringList label;
        for (const QString &part : {m_minuteFormatters ? m_minuteFormatters->time(date) : next.time, next.date})
            if (!part.isEmpty())
                label.append(part);
        if (const QString name = label.join(QStringLiteral(", ")); name != accessibleName())
            setAccessibleName(name);
    }

    // 7. Only the old and the new artwork, unless an editor shows guides.
    if (m_editor != Editor::none) {
        // Guides and the editing frame can lie outside the artwork, so the two partial updates
        // below would leave traces of them.
        update();
        return;
    }
    // The old frame was measured before m_reading was replaced, since visibleArtworkFrame() looks
    // at the current reading. Both are needed: a shorter text would otherwise leave its
    // predecessor's ends on screen.
    redisplayArtwork(before);
    redisplayArtwork(visibleArtworkFrame());
}

void NimboClockView::redisplayArtwork(const QRectF &frame)
{
    if (frame.isEmpty())
        return;
    // Clipped to the widget; toAlignedRect() then rounds outwards so that partly covered pixels
    // are included.
    const QRectF dirty = frame.adjusted(-redrawOutset, -redrawOutset, redrawOutset, redrawOutset) & QRectF(rect());
    if (!dirty.isEmpty())
        update(dirty.toAlignedRect());
}

// MARK: Ticking

void NimboClockView::scheduleTick(const QDateTime &after)
{
    const double interval = m_options.showsSeconds ? 1 : 60;
    const double t = Clock::referenceSeconds(after);
    // The next boundary strictly after `after`: with a 60-second interval, 125.4 gives (2 + 1) *
    // 60 = 180, and exactly 180 gives 240. A tick on the boundary therefore never arms itself for
    // the same instant.
    const double fire = (std::floor(t / interval) + 1) * interval;
    // On the instant itself: whatever else changes then (a rest's countdown)
    // is painted with it.
    m_updateTimer->startAt(Clock::fromReferenceSeconds(fire));
}

void NimboClockView::tick()
{
    // The time is read again for scheduling, so a slow refresh cannot aim at a boundary already
    // passed. When the view cannot animate, nothing is armed and the chain ends until
    // updateAnimation() restarts it.
    if (canAnimate()) {
        refreshReading(m_clock.now(), true);
        scheduleTick(m_clock.now());
    } else {
        stopFlip();
    }
}

bool NimboClockView::canAnimate() const
{
    // Gates both the ticking and the flip; a view that fails any one of these conditions does no
    // periodic work.
    return m_renderingEnabled && m_configuration.enabled && m_options.opacity > 0 && isVisible();
}

bool NimboClockView::isTicking() const
{
    return m_updateTimer->isActive();
}

qint64 NimboClockView::tickRemaining() const
{
    return m_updateTimer->remainingTime();
}

void NimboClockView::updateAnimation()
{
    if (canAnimate()) {
        // An active timer means that the reading is being kept current, so repeated calls from
        // show, parent and setting changes do no harm.
        if (m_updateTimer->isActive())
            return;
        // The reading may be long out of date after a pause, so it is brought up to date without a
        // flip before the next tick is set.
        refreshReading(m_clock.now(), false);
        scheduleTick(m_clock.now());
    } else {
        m_updateTimer->stop();
        stopFlip();
    }
}

void NimboClockView::clockEnvironmentChanged()
{
    // Timers and widgets may only be touched on their own thread, so a call from another one is
    // repeated through this object's event loop.
    if (QThread::currentThread() != thread()) {
        // Queued calls to a destroyed view are dropped with it.
        QMetaObject::invokeMethod(this, &NimboClockView::clockEnvironmentChanged, Qt::QueuedConnection);
        return;
    }
    // The timer has to stop first: updateAnimation() returns early while it is active, and the new
    // formatters would then wait for the old tick. If the view is hidden, the fresh reading waits
    // until it is shown.
    m_updateTimer->stop();
    stopFlip();
    configureFormatters();
    updateAnimation();
}

void NimboClockView::followSession(SessionMonitor &session)
{
    // Each of these events can make the armed tick or the shown time wrong, so all three go
    // through the same full rebuild.
    for (auto signal : {&SessionMonitor::timeZoneChanged, &SessionMonitor::clockChanged, &SessionMonitor::systemDidWake})
        connect(&session, signal, this, &NimboClockView::clockEnvironmentChanged);
}

void NimboClockView::showEvent(QShowEvent *event)
{
    // Visibility is one of canAnimate()'s conditions, so showing the view is what normally starts
    // the ticking.
    QWidget::showEvent(event);
    updateAnimation();
}

void NimboClockView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void NimboClockView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A locale change invalidates the patterns. A new parent affects only whether the view can
    // animate, so the formatters are kept.
    if (event->type() == QEvent::LocaleChange)
        clockEnvironmentChanged();
    else if (event->type() == QEvent::ParentChange)
        updateAnimation();
}

void NimboClockView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout depends on the widget's size, so everything may move and a partial update would
    // not do.
    update();
}

// MARK: Flip animation

void NimboClockView::startFlip(const Reading &from)
{
    // Ends any flip still running before its state is overwritten. `from` is copied because the
    // caller replaces m_reading right afterwards.
    stopFlip();
    m_previousReading = from;
    m_flipStart = m_clock.uptime();
    // A frame every 33 ms gives about eleven frames over the flip's 0.36 seconds.
    m_flipFrames->start(33);
}

void NimboClockView::stopFlip()
{
    // Tested before the reset below: only a flip in progress needs one more repaint, to remove the
    // flap. An idle call costs no painting.
    if (m_previousReading)
        redisplayArtwork(visibleArtworkFrame());
    m_flipFrames->stop();
    m_flipStart.reset();
    m_previousReading.reset();
}

void NimboClockView::flipFrame()
{
    if (!m_flipStart)
        return;
    // Elapsed time ends the flip rather than a frame count, so delayed frames do not stretch it.
    if (!canAnimate() || m_clock.uptime() - *m_flipStart >= flipDuration) {
        stopFlip();
        return;
    }
    redisplayArtwork(visibleArtworkFrame());
}

void NimboClockView::drawFlip(QPainter &painter, const Reading &reading, double width, const QColor &color) const
{
    // 1.
    const qsizetype n = reading.digits.size();
    // Centres the cards in the artwork, which is wider than the row when the date line is. A width
    // of 400 with three groups starts at (400 - 368) / 2 = 16.
    const double startX = (width - rowWidth(n)) / 2;
    // 2. Linear progress; the flap's cosine gives the curve.
    double p = 1;
    // A late paint can come after the flip's end but before flipFrame() stops it; the clamp keeps
    // the flap from turning past its final place.
    if (m_flipStart)
        p = std::clamp((m_clock.uptime() - *m_flipStart) / flipDuration, 0.0, 1.0);

    const QColor cardColor = m_options.cardColor().toQColor();
    std::optional<QGradientStops> gradient;
    // With no end colour chosen, the top is the card colour blended slightly towards white; a
    // chosen end colour leaves the top as it is.
    if (m_options.cardFill == NimboClockCardFill::gradient) {
        const NimboColor start = m_options.cardGradientEndColor ? m_options.cardColor()
                                                                : m_options.cardColor().blended(0.055, NimboColor::white());
        gradient = QGradientStops{{0, start.toQColor()}, {1, m_options.effectiveCardGradientEndColor().toQColor()}};
    }
    refreshFonts();
    const QFont digitFont = withKern(m_flipFont, 0);
    const QFontMetricsF digitMetrics(digitFont, this);

    // Paints one half of a card or its flap. The digits and gradient are laid out for the whole
    // card and clipped to `part`, so the two halves meet at the seam without a break.
    auto paintPart = [&](const QRectF &part, const QRectF &card, const QString &digits) {
        painter.save();
        // Intersecting keeps the rounded card outline set by the caller; replacing the clip would
        // paint square corners.
        painter.setClipRect(part, Qt::IntersectClip);
        if (gradient) {
            QLinearGradient fill(QPointF(card.center().x(), card.top()), QPointF(card.center().x(), card.bottom()));
            fill.setStops(*gradient);
            painter.fillRect(part, fill);
        } else {
            painter.fillRect(part, cardColor);
        }
        const QSizeF size(digitMetrics.horizontalAdvance(digits), digitMetrics.height());
        // The text box is centred one unit below the card's middle.
        const QPointF topLeft(card.center().x() - size.width() / 2, card.center().y() + 1 - size.height() / 2);
        painter.setFont(digitFont);
        painter.setPen(color);
        // drawText() takes the baseline, so the ascent is added to the box's top.
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + digitMetrics.ascent()), digits);
        painter.restore();
    };

    const bool shadowed = m_options.shadowEnabled && m_options.shadowStrength > 0;
    const NimboArtworkPainter::Shadow shadow = standardShadow();
    for (qsizetype i = 0; i < n; ++i) {
        // 3.
        const QString &fresh = reading.digits[i];
        // Without a flip, or for a group that the old reading lacked, old equals fresh and the
        // card is drawn at rest.
        const QString old = m_previousReading && i < m_previousReading->digits.size() ? m_previousReading->digits[i] : fresh;
        // Unchanged groups stay still while others turn: from 09:59 to 10:00 both cards flip, from
        // 10:00 to 10:01 only the minutes do.
        const double q = old == fresh ? 1 : p;
        const QRectF card(startX + (cardWidth + cardGap) * double(i), 0, cardWidth, cardHeight);
        QPainterPath shape;
        shape.addRoundedRect(card, cardRadius, cardRadius);

        // 3.1 Body.
        auto body = [&](QPainter &p) { p.fillPath(shape, cardColor); };
        if (shadowed)
            NimboArtworkPainter::withCachedShadow(painter, card, shadow, body, m_cardShadow);
        else
            body(painter);

        // 3.2
        painter.save();
        // Holds the square halves, the flap and the seam inside the card's rounded corners.
        painter.setClipPath(shape, Qt::IntersectClip);
        const QRectF top(card.left(), card.top(), cardWidth, cardHeight / 2);
        const QRectF bottom = top.translated(0, top.height());
        // 3.3, 3.4
        paintPart(top, card, fresh);
        // The new top half is already in place behind the falling flap, while the old bottom half
        // stays until the flap has landed on it.
        paintPart(bottom, card, q < 1 ? old : fresh);
        // 3.5 The flap folds through the seam.
        if (q < 1) {
            // The cosine is the flap's height as seen from the front. At q = 0.25 it is 0.71, an
            // old top half at 71% height; at q = 0.75 it is -0.71, a new bottom half of the same
            // height.
            const double c = std::cos(q * std::numbers::pi);
            // Around q = 0.5 the flap is edge-on; skipping it avoids a scale of almost zero.
            if (std::abs(c) > 0.004) {
                painter.save();
                // Moving the card's centre to the origin and back makes the scaling act about the
                // seam, so the flap's hinge edge stays put.
                painter.translate(card.center());
                painter.scale(1, std::abs(c));
                painter.translate(-card.center());
                const QRectF flap = q < 0.5 ? top : bottom;
                paintPart(flap, card, q < 0.5 ? old : fresh);
                // Shading grows as the flap turns away: none when flat, about 0.06 at |c| = 0.71,
                // and close to 0.22 edge-on.
                const double darkening = (1 - std::abs(c)) * 0.22;
                if (darkening > 0)
                    painter.fillRect(flap, QColor::fromRgbF(0, 0, 0, float(darkening)));
                painter.restore();
            }
        }
        // 3.6 Seam.
        if (m_options.seamOpacity > 0)
            painter.fillRect(QRectF(card.left(), card.center().y() - m_options.seamWidth / 2, cardWidth, m_options.seamWidth),
                             m_options.effectiveSeamColor().toQColor(m_options.seamOpacity));
        // 3.7
        painter.restore();
    }

    // 4. The AM/PM marker never flips.
    if (!reading.period.isEmpty()) {
        const QList<TextRun> label{{reading.period, withKern(m_periodFont, 0.45), withAlpha(color, 0.84)}};
        const QSizeF size = NimboArtworkPainter::measure(label, this);
        // Sits at the top right of the last card, 10 units in from its edge and 7 down, over the
        // finished digits.
        NimboArtworkPainter::drawRuns(painter, QPointF(startX + cardWidth - size.width() - 10, 7), label);
    }
}

// MARK: Layout

QList<TextRun> NimboClockView::digitalTimeLabel(const Reading &reading, const QColor &color) const
{
    const QFont font = withKern(m_digitalFont, 0);
    // The marker is looked up inside the formatted time, so its place follows the locale. A time
    // that does not contain it gives -1 and stays a single run.
    const qsizetype at = reading.period.isEmpty() ? -1 : reading.time.indexOf(reading.period);
    if (m_configuration.style != NimboClockStyle::digital || !m_options.dailyTypography || at < 0)
        return {{reading.time, font, color}};
    // "09:41 PM" becomes "09:41 " and a smaller, fainter "PM"; a marker that comes first gives the
    // marker and then the rest. Empty pieces are left out.
    QList<TextRun> runs;
    if (at > 0)
        runs.append({reading.time.left(at), font, color});
    runs.append({reading.period, withKern(m_dailyPeriodFont, 0), withAlpha(color, 0.84)});
    if (at + reading.period.size() < reading.time.size())
        runs.append({reading.time.mid(at + reading.period.size()), font, color});
    return runs;
}

std::optional<NimboClockView::ArtworkLayout> NimboClockView::artworkLayout() const
{
    if (!m_reading)
        return std::nullopt;
    return layoutFor(*m_reading);
}

double NimboClockView::dateEnlargement(double size, double scale) const
{
    // A size of 16 at scale 0.5 is drawn at 8; with a minimum of 12 the factor is 1.5. Text that
    // is already large enough gets exactly 1, and the check for drawn > 0 prevents a division by
    // zero.
    const double drawn = size * scale;
    return m_minimumDateSize > 0 && drawn > 0 && drawn < m_minimumDateSize ? m_minimumDateSize / drawn : 1;
}

QFont NimboClockView::enlargedDate(const QFont &font, double size, double scale) const
{
    const double k = dateEnlargement(size, scale);
    // The exact comparison works because dateEnlargement() returns a literal 1 when nothing is to
    // grow; the cached font is then reused.
    if (k == 1)
        return font;
    return NimboArtworkPainter::systemFont(size * k, weightOr(m_options.dateWeight, NimboTextWeight::medium), this);
}

std::optional<NimboClockView::ArtworkLayout> NimboClockView::layoutFor(const Reading &reading) const
{
    // Measuring needs fonts for the current resolution, and this can be reached before any
    // painting has refreshed them.
    refreshFonts();
    const QRectF bounds(rect());
    const bool flip = m_configuration.style == NimboClockStyle::flip;
    const bool daily = !flip && m_options.dailyTypography;

    // 1. Area inside the margin.
    const double pixel = screenPixel();
    const double side = std::min(bounds.width(), bounds.height());
    // A side of 400 gives a margin of 18; a side of 1080 would give 48.6 and is capped at 48 when
    // pixel is 1.
    const double margin = std::min(0.045 * side, 48 * pixel);
    QRectF area = bounds.adjusted(margin, margin, -margin, -margin);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(area.width() > 0) || !(area.height() > 0))
        return std::nullopt;

    // 2. Room by position.
    const NimboClockPosition position = m_options.position;
    switch (position) {
    case NimboClockPosition::automatic:
        // Keeps the clock in the upper half, ending 6 points above the view's middle; at least 1
        // point of height remains so that the layout can go on.
        if (m_alongsideText)
            area.setHeight(std::max(bounds.center().y() - area.top() - 6, 1.0));
        break;
    case NimboClockPosition::bottom:
    case NimboClockPosition::bottomLeft:
    case NimboClockPosition::bottomRight:
    case NimboClockPosition::custom: {
        const double reserve = std::min(0.12 * area.height(), 66 * pixel);
        // The margin already covers part of the clearance, and area.top() equals that margin. A
        // clearance of 120 with a margin of 48 needs 72 more, which then wins over a reserve of
        // 66.
        const double need = position == NimboClockPosition::bottom ? m_bottomRestoreClearance - area.top() : 0;
        area.setHeight(area.height() - std::max(reserve, need));
        break;
    }
    default:
        break;
    }
    // Checked again because the clearance may have used up the whole height.
    if (!(area.height() > 0))
        return std::nullopt;

    // 3. Preferred scale.
    const double base = daily ? 0.19 : 0.185;
    // With a side of 1080 and an option scale of 1, the standard base gives 0.185 * 1080 / 100,
    // about 2, so a 100-unit card is drawn about 200 points high.
    const double preferred = base * side / 100.0 * m_options.scale;

    ArtworkLayout layout;
    layout.area = area;
    const QColor inkColor = ink();

    // 4. Date label.
    const bool warmWhiteDate = flip && m_options.cardPalette == NimboColorPreset::white;
    const double dateSize = warmWhiteDate ? 14 : 16;
    if (!reading.date.isEmpty()) {
        // On white cards the date takes its colour from the backdrop behind it, not from the ink
        // used for the digits.
        if (warmWhiteDate) {
            layout.dateLabel = {{reading.date, withKern(enlargedDate(m_warmWhiteDateFont, dateSize, preferred), 0.5),
                                 NimboClockStyleOptions::dateColor(m_backdropColor).toQColor()}};
        } else if (!daily) {
            layout.dateLabel = {{reading.date, withKern(enlargedDate(m_dateFont, dateSize, preferred), 0.7), withAlpha(inkColor, 0.84)}};
        } else {
            // The size is chosen in view points. With side 1080, pixel 1 and preferred 2.052, the
            // clamp gives 12, the clock's share gives 30.8, and the cap brings it down to 23.
            const double s = pixel * std::min(std::max(std::clamp(0.037 * side / pixel, 8.0, 12.0), 0.15 * 100 * preferred / pixel), 23.0);
            // Dividing by the preferred scale cancels the painter's scaling, so 23 points become
            // about 11.2 units. The spacing below is treated the same way.
            const QFont font = NimboArtworkPainter::systemFont(s / preferred, weightOr(m_options.dateWeight, NimboTextWeight::medium), this);
            layout.dateLabel = {{reading.date, withKern(font, 0.6 / preferred), withAlpha(inkColor, 0.84)}};
        }
        layout.dateLabelSize = NimboArtworkPainter::measure(layout.dateLabel, this);
    }

    // 5. Date band.
    if (!layout.dateLabel.isEmpty()) {
        // The daily band is the label's height plus padding above and below it. The other styles
        // use a fixed band that grows with the enlarged date, so larger text still fits.
        if (daily)
            layout.dateBandHeight =
                layout.dateLabelSize.height() + 2 * pixel * std::clamp(0.065 * 100 * preferred / pixel, 4.0, 12.0) / preferred;
        else
            layout.dateBandHeight = (flip ? 35 : 24) * dateEnlargement(dateSize, preferred);
    }

    // 6. Artwork size.
    const QSizeF clock = flip ? QSizeF(rowWidth(reading.digits.size()), cardHeight)
                              : NimboArtworkPainter::measure(digitalTimeLabel(reading, inkColor), this);
    // The band lies below the clock and adds only height; the wider of clock and date sets the
    // width.
    layout.size = QSizeF(std::max(clock.width(), layout.dateLabelSize.width()), clock.height() + layout.dateBandHeight);
    if (!(layout.size.width() > 0) || !(layout.size.height() > 0))
        return std::nullopt;

    // 7. Scale and free space.
    layout.scale = std::min({preferred, area.width() / layout.size.width(), area.height() / layout.size.height()});
    const QSizeF scaled = layout.size * layout.scale;
    // Rounding can make the artwork a hair larger than the area when it fills it, so negative
    // leftovers are raised to zero.
    const QSizeF free(std::max(area.width() - scaled.width(), 0.0), std::max(area.height() - scaled.height(), 0.0));

    // 8. Origin.
    const double left = area.left(), middle = area.left() + free.width() / 2, right = area.left() + free.width();
    const double top = area.top(), centre = area.top() + free.height() / 2, low = area.top() + free.height();
    switch (position) {
    case NimboClockPosition::automatic:
    case NimboClockPosition::center: layout.origin = {middle, centre}; break;
    case NimboClockPosition::top: layout.origin = {middle, top}; break;
    case NimboClockPosition::bottom: layout.origin = {middle, low}; break;
    case NimboClockPosition::topLeft: layout.origin = {left, top}; break;
    case NimboClockPosition::topRight: layout.origin = {right, top}; break;
    case NimboClockPosition::bottomLeft: layout.origin = {left, low}; break;
    case NimboClockPosition::bottomRight: layout.origin = {right, low}; break;
    case NimboClockPosition::custom: {
        // The custom position is a share of the free space, not a point: (0.25, 1) with 400 by 300
        // free moves the clock 100 right and 300 down. A position edited in this view takes
        // precedence over the configured one.
        const QPointF p = m_editedClockPosition.value_or(m_options.customPosition);
        layout.origin = {left + free.width() * p.x(), top + free.height() * p.y()};
        break;
    }
    }

    // 9. Date layout.
    if (!layout.dateLabel.isEmpty()) {
        const double w = layout.dateLabelSize.width(), h = layout.dateLabelSize.height();
        // The offset is in view points and is not scaled; an edited one takes precedence here as
        // well.
        const QPointF offset = m_editedDateOffset.value_or(QPointF(m_options.dateOffsetX, m_options.dateOffsetY));
        const double band = layout.dateBandHeight;
        // Centres the date within the band under the clock: a band of 35 and a height of 19 leave
        // 8 units above and below.
        const QPointF defaultLocal((layout.size.width() - w) / 2, (band - h) / 2 + layout.size.height() - band);
        const QPointF defaultOrigin = layout.origin + defaultLocal * layout.scale;
        const QSizeF scaledDate(w * layout.scale, h * layout.scale);
        // A stored offset may no longer suit the present size of the view, so the date is pulled
        // back inside the area.
        const QPointF viewOrigin(std::min(area.right() - scaledDate.width(), std::max(area.left(), defaultOrigin.x() + offset.x())),
                                 std::min(area.bottom() - scaledDate.height(), std::max(area.top(), defaultOrigin.y() + offset.y())));
        DateLayout date;
        // Turned back into artwork units, because paintEvent() draws the date under the same
        // translation and scale as the clock.
        date.frame = QRectF((viewOrigin - layout.origin) / layout.scale, QSizeF(w, h));
        // Makes small dates easier to grab: a height of 10 gets 9 on each side, 28 in all, while a
        // height of 20 gets the minimum of 6.
        const double padY = std::max((28 - scaledDate.height()) / 2, 6.0);
        date.target = QRectF(viewOrigin, scaledDate).adjusted(-10, -padY, 10, padY);
        date.defaultCenter = defaultOrigin + QPointF(scaledDate.width() / 2, scaledDate.height() / 2);
        // Limits for the date's centre, not its corner: within 64 points of the default place and
        // with the whole text inside the area.
        date.xLower = std::max(area.left() + scaledDate.width() / 2, date.defaultCenter.x() - 64);
        // The upper limit is never below the lower one, which std::clamp() in moveEditor()
        // requires.
        date.xUpper = std::max(date.xLower, std::min(date.defaultCenter.x() + 64, area.right() - scaledDate.width() / 2));
        date.yLower = std::max(area.top() + scaledDate.height() / 2, date.defaultCenter.y() - 64);
        date.yUpper = std::max(date.yLower, std::min(date.defaultCenter.y() + 64, area.bottom() - scaledDate.height() / 2));
        layout.date = date;
    }

    // 10. Where the artwork's centre may go.
    layout.placement.horizontalLower = area.left() + scaled.width() / 2;
    // When the artwork fills the area, both limits coincide; the editing code takes that as having
    // no room to move along this axis.
    layout.placement.horizontalUpper = std::max(layout.placement.horizontalLower, area.right() - scaled.width() / 2);
    layout.placement.verticalLower = area.top() + scaled.height() / 2;
    layout.placement.verticalUpper = std::max(layout.placement.verticalLower, area.bottom() - scaled.height() / 2);
    return layout;
}

QRectF NimboClockView::visibleArtworkFrame() const
{
    // The same conditions as in paintEvent(), so a clock that is not drawn asks for no repainting.
    if (!m_configuration.enabled || !(m_options.opacity > 0) || !m_reading)
        return {};
    const auto layout = layoutFor(*m_reading);
    if (!layout)
        return {};
    // The band is left out and the date's real frame added instead, since an offset may have moved
    // the date away from its band.
    QRectF frame(layout->origin, QSizeF(layout->size.width() * layout->scale,
                                        (layout->size.height() - layout->dateBandHeight) * layout->scale));
    if (layout->date)
        frame |= QRectF(layout->origin + layout->date->frame.topLeft() * layout->scale, layout->date->frame.size() * layout->scale);
    return frame & QRectF(rect());
}

// MARK: Drawing

NimboArtworkPainter::Shadow NimboClockView::standardShadow() const
{
    const double s = m_options.shadowStrength;
    const double a = m_options.shadowAngle * std::numbers::pi / 180;
    const NimboColor color = m_configuration.effectiveShadowColor();
    // A shadow colour that was not chosen but works out as white is drawn fainter than the others.
    const double factor = m_options.shadowColor ? 0.84 : color == NimboColor::white() ? 0.64 : 0.84;
    const double pixel = screenPixel();
    // The cube keeps weak shadows close: strength 0.5 moves the shadow by 1 pixel unit and
    // strength 1 by 8, while the blur radius goes from 5 to 8.
    const double d = 8 * s * s * s * pixel;
    // Angles run clockwise from the right on screen: 90 lies straight below.
    return {color.toQColor(factor * s), QPointF(std::cos(a) * d, std::sin(a) * d), (6 * s + 2) * pixel};
}

void NimboClockView::paintEvent(QPaintEvent *event)
{
    // 1.
    if (!m_configuration.enabled || !(m_options.opacity > 0) || !m_reading)
        return;
    // Worked out once and shared by all bands, which must agree on every position.
    const auto layout = layoutFor(*m_reading);
    if (!layout)
        return;
    const Reading &reading = *m_reading;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // A seconds clock repaints once a second, in bands that keep the blends
    // of its pictures on this thread.
    PaintBands::paint(painter, event->region(), PaintBands::kPlainRows, [&](const QRect &) {
        // 2.
        painter.save();
        // The transform is set inside the band callback and undone at its end, so it does not pile
        // up from one band to the next.
        painter.translate(layout->origin);
        painter.scale(layout->scale, layout->scale);

        const QColor inkColor = ink();
        const bool shadowed = m_options.shadowEnabled && m_options.shadowStrength > 0;
        const bool flip = m_configuration.style == NimboClockStyle::flip;
        // Two device pixels: antialiasing may reach past a glyph's outline.
        const double inkSlack = 2 * screenPixel() / layout->scale;
        QRectF layerRect(QPointF(0, 0), layout->size);
        // A date moved by its offset may lie outside the artwork's own rectangle, and the layer
        // has to cover it too.
        if (layout->date)
            layerRect |= layout->date->frame;
        // Room for shadows, in artwork units.
        layerRect.adjust(-28, -28, 28, 28);

        // 3. One transparency layer keeps overlapping glyphs and shadows from adding up.
        NimboArtworkPainter::inLayer(painter, layerRect, m_options.opacity, [&](QPainter &p) {
            // 4. Clock.
            if (flip) {
                drawFlip(p, reading, layout->size.width(), inkColor);
            } else {
                const QList<TextRun> label = digitalTimeLabel(reading, inkColor);
                const QSizeF size = NimboArtworkPainter::measure(label, this);
                // The time is narrower than the artwork when the date is the wider of the two, so
                // it is centred separately.
                const QPointF at((layout->size.width() - size.width()) / 2, 0);
                auto draw = [&](QPainter &q) { NimboArtworkPainter::drawRuns(q, at, label); };
                if (shadowed)
                    NimboArtworkPainter::withShadow(p, NimboArtworkPainter::inkBounds(label, at, this, inkSlack), standardShadow(),
                                                    draw, m_timeShadow, NimboArtworkPainter::keyOf(label));
                else
                    draw(p);
            }
            // 5. Date.
            if (!layout->dateLabel.isEmpty() && layout->date) {
                const QPointF at = layout->date->frame.topLeft();
                auto draw = [&](QPainter &q) { NimboArtworkPainter::drawRuns(q, at, layout->dateLabel); };
                const QRectF frame = NimboArtworkPainter::inkBounds(layout->dateLabel, at, this, inkSlack);
                const QString key = NimboArtworkPainter::keyOf(layout->dateLabel);
                if (flip && m_options.cardPalette == NimboColorPreset::white) {
                    // The date under white cards gets a plain black shadow without an offset,
                    // instead of the configured colour and angle.
                    if (shadowed)
                        NimboArtworkPainter::withShadow(p, frame, {QColor::fromRgbF(0, 0, 0, float(0.5 * m_options.shadowStrength)), {}, 2 * screenPixel()},
                                                        draw, m_dateShadow, key);
                    else
                        draw(p);
                } else if (shadowed) {
                    NimboArtworkPainter::withShadow(p, frame, standardShadow(), draw, m_dateShadow, key);
                } else {
                    draw(p);
                }
            }
    });
    // 6.
    painter.restore();
    });

    // 7. Editing guides over the clock.
    const QRectF area = editingArea();
    // Drawn after the transform has been undone, in view coordinates and outside the opacity
    // layer, so a faint clock still has clear guides.
    if (!area.isEmpty())
        NimboPlacementDrag::drawGuides(painter, QRectF(rect()), area, m_placementDrag ? &*m_placementDrag : nullptr);
}

// MARK: Position editing

QRectF NimboClockView::editingArea() const
{
    // An empty rectangle means that nothing can be grabbed; hit testing, key handling and the
    // guides all rely on that.
    if (m_editor == Editor::none || !m_reading)
        return {};
    const auto layout = layoutFor(*m_reading);
    if (!layout)
        return {};
    // The padding is equal on all sides, so the rectangle's centre is still the artwork's centre,
    // which the drag and key code pass on as the item's position.
    if (m_editor == Editor::clock)
        return QRectF(layout->origin, layout->size * layout->scale).adjusted(-8, -8, 8, 8);
    return layout->date ? layout->date->target : QRectF();
}

QRectF NimboClockView::dateEditingArea() const
{
    return m_editor == Editor::date ? editingArea() : QRectF();
}

bool NimboClockView::hitTest(QPointF point) const
{
    if (m_editor == Editor::none)
        return false;
    const QRectF area = editingArea();
    return !area.isEmpty() && area.contains(point);
}

void NimboClockView::updateEditingInput()
{
    const bool editing = m_editor != Editor::none;
    // Input is opened only for the time of editing; otherwise the clock must not take clicks or
    // focus from what lies around it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !editing);
    setMouseTracking(editing);
    setFocusPolicy(editing ? Qt::StrongFocus : Qt::NoFocus);
    // Said as the editor takes the keyboard: which keys move it, and how to leave.
    setAccessibleDescription(editing ? L("方向键移动位置，Tab 键前往按钮，Return 键完成，Esc 键退出。") : QString());
}

void NimboClockView::enableClockEditing(std::function<void(QPointF)> onCommit)
{
    // Only the custom position reads the edited value in layoutFor(), so editing under any other
    // would move nothing.
    if (m_options.position != NimboClockPosition::custom)
        return;
    m_editor = Editor::clock;
    // The callback receives the position as shares of the free space, from 0 to 1 on each axis.
    m_commit = std::move(onCommit);
    m_placementDrag.reset();
    updateEditingInput();
    update();
}

void NimboClockView::enableDateEditing(std::function<void(QPointF)> onCommit)
{
    m_editor = Editor::date;
    // Unlike for the clock, the callback receives an offset in view points from the date's default
    // place.
    m_commit = std::move(onCommit);
    m_placementDrag.reset();
    updateEditingInput();
    update();
}

void NimboClockView::mousePressEvent(QMouseEvent *event)
{
    const QRectF area = editingArea();
    // Ignoring a press outside the item lets Qt offer it to the parent widget.
    if (!hitTest(event->position()) || area.isEmpty()) {
        event->ignore();
        return;
    }
    // The item's centre is stored with the grab point, so the drag can be worked out for the
    // centre, the point that all limits refer to.
    m_placementDrag = NimboPlacementDrag(event->position(), area.center());
    // After a click, the arrow keys go on from where the mouse left off.
    setFocus(Qt::MouseFocusReason);
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void NimboClockView::dragTo(QPointF point)
{
    if (!m_placementDrag || !m_reading)
        return;
    const auto layout = layoutFor(*m_reading);
    if (!layout)
        return;
    // 1. Guides inside the item's travel only.
    const QRectF bounds(rect());
    // A guide beyond the limits is left out, since the item could never reach it.
    QList<double> guidesX, guidesY;
    auto within = [](double v, double lo, double hi) { return lo <= v && v <= hi; };
    if (m_editor == Editor::clock) {
        if (within(bounds.center().x(), layout->placement.horizontalLower, layout->placement.horizontalUpper))
            guidesX.append(bounds.center().x());
        if (within(bounds.center().y(), layout->placement.verticalLower, layout->placement.verticalUpper))
            guidesY.append(bounds.center().y());
    } else if (m_editor == Editor::date && layout->date) {
        const DateLayout &d = *layout->date;
        // The date can line up with the view's middle and with its own default place.
        for (double x : {bounds.center().x(), d.defaultCenter.x()})
            if (within(x, d.xLower, d.xUpper))
                guidesX.append(x);
        for (double y : {bounds.center().y(), d.defaultCenter.y()})
            if (within(y, d.yLower, d.yUpper))
                guidesY.append(y);
    } else {
        return;
    }
    // 2., 3.
    NimboPlacementDrag copy = *m_placementDrag;
    // position() works on a copy that is kept only once it reports movement, so a plain click
    // leaves both the drag and the item as they were.
    const QPointF center = copy.position(point, guidesX, guidesY);
    if (copy.moved) {
        m_placementDrag = copy;
        // Nothing is committed during the drag; mouseReleaseEvent() does that once at the end.
        moveEditor(center, *layout, false);
    }
}

void NimboClockView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_placementDrag) {
        dragTo(event->position());
        event->accept();
        return;
    }
    // Without a drag, moving the mouse only changes the cursor, and the event is left for the
    // parent.
    if (m_editor != Editor::none) {
        if (hitTest(event->position()))
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }
    event->ignore();
}

void NimboClockView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_placementDrag) {
        event->ignore();
        return;
    }
    // The release point may differ from the last move, so it is applied before the result is
    // committed.
    dragTo(event->position());
    // A click without movement commits nothing, even if an earlier edit has left a value behind.
    if (m_placementDrag->moved && m_commit) {
        if (m_editor == Editor::clock && m_editedClockPosition)
            m_commit(*m_editedClockPosition);
        else if (m_editor == Editor::date && m_editedDateOffset)
            m_commit(*m_editedDateOffset);
    }
    m_placementDrag.reset();
    update();
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void NimboClockView::moveEditor(QPointF center, const ArtworkLayout &layout, bool commit)
{
    // update() only schedules a paint, so it may come before the new position is stored.
    update();
    if (m_editor == Editor::clock) {
        const QPointF previous = m_editedClockPosition.value_or(m_options.customPosition);
        auto normalise = [](double c, double lower, double upper, double kept) {
            // Limits of 300 and 900 turn a centre of 450 into 0.25. Without room on an axis, the
            // previous share is kept, so it applies again when the view grows.
            return upper - lower > 0 ? std::clamp((c - lower) / (upper - lower), 0.0, 1.0) : kept;
        };
        const ClockPlacement &pl = layout.placement;
        m_editedClockPosition = QPointF(normalise(center.x(), pl.horizontalLower, pl.horizontalUpper, previous.x()),
                                        normalise(center.y(), pl.verticalLower, pl.verticalUpper, previous.y()));
        if (commit && m_commit)
            m_commit(*m_editedClockPosition);
    } else if (m_editor == Editor::date && layout.date) {
        const DateLayout &d = *layout.date;
        const QPointF clamped(std::clamp(center.x(), d.xLower, d.xUpper), std::clamp(center.y(), d.yLower, d.yUpper));
        // Stored relative to the default centre, matching how layoutFor() adds it to the default
        // origin.
        m_editedDateOffset = clamped - d.defaultCenter;
        if (commit && m_commit)
            m_commit(*m_editedDateOffset);
    }
}

void NimboClockView::keyPressEvent(QKeyEvent *event)
{
    // Arrows with these modifiers go to the base class, so shortcuts are not swallowed; Shift only
    // lengthens the step from 1 to 10.
    const Qt::KeyboardModifiers blocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    QPointF step;
    const double size = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left: step = {-size, 0}; break;
    case Qt::Key_Right: step = {size, 0}; break;
    case Qt::Key_Down: step = {0, size}; break;
    case Qt::Key_Up: step = {0, -size}; break;
    default: break;
    }
    const QRectF area = editingArea();
    // A null step means a key other than an arrow. It goes on to QWidget, as does every key when
    // no editor has an area.
    if (step.isNull() || (event->modifiers() & blocking) || area.isEmpty() || !m_reading) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto layout = layoutFor(*m_reading);
    if (!layout) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Each key press is a finished move and is committed at once, unlike the steps of a drag.
    moveEditor(area.center() + step, *layout, true);
    event->accept();
}

void NimboClockView::resetClockPosition()
{
    if (m_editor != Editor::clock)
        return;
    m_placementDrag.reset();
    QPointF normalised(0.5, 0.5);
    if (m_reading) {
        if (const auto layout = layoutFor(*m_reading)) {
            const ClockPlacement &pl = layout->placement;
            // The target is the middle of the view, not of the usable area. With limits of 200 and
            // 800 and a middle of 540 the share is about 0.57 rather than 0.5.
            const QPointF target = QRectF(rect()).center();
            auto normalise = [](double c, double lower, double upper) {
                return upper - lower > 0 ? std::clamp((c - lower) / (upper - lower), 0.0, 1.0) : 0.5;
            };
            normalised = {normalise(target.x(), pl.horizontalLower, pl.horizontalUpper),
                          normalise(target.y(), pl.verticalLower, pl.verticalUpper)};
        }
    }
    // Kept as an edited value, so the view shows it at once without waiting for new options.
    // Without a reading or a layout it is the plain (0.5, 0.5).
    m_editedClockPosition = normalised;
    update();
    if (m_commit)
        m_commit(normalised);
}
