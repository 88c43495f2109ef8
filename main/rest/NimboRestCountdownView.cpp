/*
 * Draws a capsule card with a ring, a title and the time left, and a separate button that goes
 * over the card's right end. update takes the state, derives the scale, progress and button width,
 * and returns the size the card wants; once the view has that size, placeAction passes the scale
 * to the button and returns its frame. paintEvent keeps the card and title in an image that is
 * redrawn only when its size, scale, button width or contrast changes, and draws the ring's
 * progress, the time and the focus outline over it each time. placement is a search on plain
 * rectangles and uses no widget state.
 */
#include "main/rest/NimboRestCountdownView.h"

#include "main/shell/Localization.h"
#include "main/shell/PaintBands.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font;
    // Qt takes only pixel sizes above zero, hence the floor of 1. Sizes become whole pixels: 12 at
    // scale 0.85 is 10.2 and gives 10.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QFont digitsFont(double size)
{
    QFont font = systemFont(size, QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// The desktop asks for more contrast: the card is solid and its texts and
// ring full strength, the extend button solid light with dark text.
bool strongContrast() { return NimboAccessibilityDisplayOptions::shared().shouldIncreaseContrast(); }

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const double r = rect.height() / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

// ---- Extend button -----------------------------------------------------------------

NimboRestCountdownAction::NimboRestCountdownAction(std::function<void()> extend, QWidget *parent)
    : QAbstractButton(parent), onExtend(std::move(extend))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Reached by Tab only while the cover holds the keyboard for a screen
    // reader, never by a click.
    setFocusPolicy(Qt::NoFocus);
    setText(title());
    setAccessibleName(L("延长小憩 %@ 分钟", QStringLiteral("5")));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onExtend)
            onExtend();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    // The drawing methods read the contrast setting as they paint, so a change needs no more than
    // a repaint.
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            qOverload<>(&QWidget::update));
}

void NimboRestCountdownAction::keyPressEvent(QKeyEvent *event)
{
    // Return presses it as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // animateClick shows the button pressed for a moment before clicked is emitted.
        // Auto-repeat is left out above, so a held key extends the rest once.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QString NimboRestCountdownAction::title() { return L("+%@ 分钟", QStringLiteral("5")); }

void NimboRestCountdownAction::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    QWidget::update();
}

double NimboRestCountdownAction::preferredWidth(double scale)
{
    // Measured with the font drawTitle uses. The 26 is 2 on each side for the capsule's inset and
    // 11 on each side between capsule and text.
    return std::ceil(26 * scale + QFontMetricsF(systemFont(12 * scale, QFont::DemiBold)).horizontalAdvance(title()));
}

// The inset also holds the focus ring of the strong-contrast look: it lies 1 s outside the capsule
// with a pen 1.5 s wide, so it reaches 1.75 s of the 2 s at the sides.
static QRectF actionCapsule(const QSize &size, double s) { return QRectF(QPointF(), size).adjusted(2 * s, 4 * s, -2 * s, -4 * s); }

void NimboRestCountdownAction::paintEvent(QPaintEvent *event)
{
    // Repainted with the countdown beneath, once a second: the capsule's
    // antialiased edges blend in thin bands on this thread.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PaintBands::paint(p, event->region(), PaintBands::kShapeRows, [&](const QRect &) { drawCapsule(p); });
    drawTitle(p);
}

void NimboRestCountdownAction::paintButton(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    drawCapsule(p);
    drawTitle(p);
}

void NimboRestCountdownAction::drawCapsule(QPainter &p) const
{
    const QRectF frame = actionCapsule(size(), m_scale);
    const QPainterPath shape = capsule(frame);
    if (strongContrast()) {
        p.fillPath(shape, isDown() ? QColor::fromRgbF(0.75, 0.75, 0.75) : QColor::fromRgbF(0.92, 0.92, 0.92));
        // The ring goes round the light capsule, on the dark card.
        if (hasFocus())
            p.strokePath(capsule(frame.adjusted(-m_scale, -m_scale, m_scale, m_scale)),
                         QPen(Qt::white, 1.5 * m_scale));
        return;
    }
    p.fillPath(shape, QColor::fromRgbF(1, 1, 1, isDown() ? 0.28 : 0.13));
    if (hasFocus())
        p.strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.95), 2 * m_scale));
}

void NimboRestCountdownAction::drawTitle(QPainter &p) const
{
    p.setFont(systemFont(12 * m_scale, QFont::DemiBold));
    p.setPen(strongContrast() ? QColor(Qt::black) : QColor::fromRgbF(1, 1, 1, 0.95));
    p.drawText(actionCapsule(size(), m_scale), Qt::AlignCenter, text());
}

// ---- Countdown -------------------------------------------------------------------------

NimboRestCountdownView::NimboRestCountdownView(QWidget *parent) : QWidget(parent)
{
    // This attribute covers child widgets as well, so an extend button that is a child of this
    // view would get no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(L("小憩剩余"));
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &NimboRestCountdownView::requestRedraw);
}

QString NimboRestCountdownView::spokenText(int seconds)
{
    // Rounds up and never says zero: 61 seconds are spoken as 2 minutes, 60 as 1 and 0 as 1.
    const int minutes = std::max(1, int(std::ceil(seconds / 60.0)));
    return L("小憩剩余约 %@ 分钟", QLocale().toString(minutes));
}

void NimboRestCountdownView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Named in full because this class's own update hides the one of QWidget. The call goes past
    // requestRedraw, so focus changes are not counted in m_redrawRequests.
    QWidget::update();
}

void NimboRestCountdownView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    QWidget::update();
}

QString NimboRestCountdownView::timeText(int seconds)
{
    // Below zero shows 00:00. There is no hours field, so 3725 seconds show as 62:05.
    seconds = std::max(0, seconds);
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

void NimboRestCountdownView::requestRedraw()
{
    // Counts requests, not paints: one update call can add two, and Qt may merge them into one
    // paint.
    ++m_redrawRequests;
    QWidget::update();
}

// The scale is the screen's shorter side over 900, kept between 0.85 and 1.25: 1080 gives 1.2,
// while 700 would give 0.78 and is raised to 0.85. The view is not resized here; that is left to
// the caller, who gets the size back.
QSizeF NimboRestCountdownView::update(int seconds, int total, const QSizeF &screenSize, bool includesAction)
{
    // 1, 2.
    const double scale = std::clamp(std::min(screenSize.width(), screenSize.height()) / 900.0, 0.85, 1.25);
    // A total below 1 gives an empty ring instead of a division by zero, and more seconds than the
    // total give a full one. Negative seconds give a negative share, which drawProgress treats as
    // empty.
    const double progress = total < 1 ? 0.0 : std::min(1.0, double(seconds) / double(total));
    // 3.
    if (seconds != m_remainingSeconds || progress != m_progress || scale != m_scale) {
        m_remainingSeconds = seconds;
        m_progress = progress;
        m_scale = scale;
        // A screen reader speaks each change of the focused card's
        // description: the minutes, not every second.
        if (const QString spoken = spokenText(seconds); spoken != accessibleDescription())
            setAccessibleDescription(spoken);
        requestRedraw();
    }
    // 4.
    const double actionWidth = includesAction ? NimboRestCountdownAction::preferredWidth(scale) : 0;
    // placeAction and drawTime both measure from the card's right edge with this width, so at 0
    // the time moves into the button's room.
    if (actionWidth != m_actionWidth) {
        m_actionWidth = actionWidth;
        requestRedraw();
    }
    // 5, 6.
    const QFontMetricsF title(systemFont(11 * scale, QFont::Medium));
    const QFontMetricsF digits(digitsFont(16 * scale));
    // A time narrower than 00:00 does not shrink the card, but a wider one, such as 100:00, still
    // widens it.
    const double timeWidth = std::max(digits.horizontalAdvance(timeText(seconds)), digits.horizontalAdvance(QStringLiteral("00:00")));
    // The 69 is 12 for the margins of cardRect, 35 before the title, 15 after the time and 7
    // between title and time. Change it together with the offsets in drawTitle and drawTime.
    return QSizeF(std::ceil(69 * scale + title.horizontalAdvance(L("小憩剩余")) + timeWidth + actionWidth),
                  std::ceil(46 * scale));
}

QRectF NimboRestCountdownView::cardRect() const
{
    // The margins hold the shadow from drawCard, which reaches 4 s to the sides and 2 + 4 = 6 s
    // below the card; after the move up there are 7 s below.
    const double s = m_scale;
    // Moved up by 1 s: y grows downward here.
    return QRectF(rect()).adjusted(6 * s, 6 * s, -6 * s, -6 * s).translated(0, -1 * s);
}

// Call it after update and after the view has its new size, since cardRect follows the widget's
// rectangle. A null action is accepted and just gives the frame.
QRectF NimboRestCountdownView::placeAction(NimboRestCountdownAction *action) const
{
    if (action && action->scale() != m_scale)
        action->setScale(m_scale);
    const QRectF card = cardRect();
    return QRectF(card.right() - m_actionWidth - 4 * m_scale, card.top(), m_actionWidth, card.height());
}

// Tries tops from the highest down, and at each the centre, the left edge and the right edge; the
// first free frame wins. In an area of 1000 by 800 at the origin, a card of 200 by 40 and an
// obstacle 200 by 30 at (400, 0), the centre frame hits the grown obstacle and the left one at (0,
// 0) is returned. Gaps at other horizontal positions are not tried, so an empty result does not
// prove the area is full.
std::optional<QRectF> NimboRestCountdownView::placement(const QSizeF &size, const QRectF &area, const QList<QRectF> &avoiding)
{
    // 1.
    if (area.width() < size.width() || area.height() < size.height())
        return std::nullopt;
    // 2.
    QList<QRectF> obstacles;
    for (const QRectF &r : avoiding) {
        // Growing the obstacle lets a plain overlap test keep the distance. QRectF does not count
        // touching edges as overlap, so a card exactly 10 points away is free.
        const QRectF grown = r.adjusted(-10, -10, 10, 10);
        if (grown.intersects(area))
            obstacles.append(grown);
    }
    // 3. Tops of the card: at the area's top, then just below each obstacle.
    const double first = area.top();
    QList<double> below;
    for (const QRectF &o : std::as_const(obstacles)) {
        // The grown bottom is the nearest top allowed under this obstacle. It counts only if the
        // card still ends inside the area.
        const double top = o.bottom();
        if (top + size.height() <= area.bottom() && top > first)
            below.append(top);
    }
    std::stable_sort(below.begin(), below.end());
    QList<double> candidates{first};
    candidates += below;
    // 4.
    for (double top : std::as_const(candidates)) {
        for (double left : {area.center().x() - size.width() / 2, area.left(), area.right() - size.width()}) {
            const QRectF card(QPointF(left, top), size);
            if (std::none_of(obstacles.begin(), obstacles.end(), [&](const QRectF &o) { return o.intersects(card); }))
                return card;
        }
    }
    // 5.
    return std::nullopt;
}

void NimboRestCountdownView::paintEvent(QPaintEvent *event)
{
    // Repainted once a second, each time on this thread: the card is drawn
    // once per look in thin bands (its antialiased edges hold dozens of spans
    // a row), and only the ring's rows draw the progress in such bands; text
    // does not go to Qt's pool.
    const double dpr = devicePixelRatioF();
    // The image is sized in device pixels: 200 by 46 at a ratio of 1.5 needs 300 by 69.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_card.size() != pixels || m_card.devicePixelRatio() != dpr || m_cardScale != m_scale
        || m_cardActionWidth != m_actionWidth || m_cardStrong != strongContrast()) {
        m_card = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is opened, so the drawing methods can go on using the widget's
        // coordinates.
        m_card.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, and those outside the capsule have to be clear.
        m_card.fill(Qt::transparent);
        m_cardScale = m_scale;
        m_cardActionWidth = m_actionWidth;
        m_cardStrong = strongContrast();
        QPainter card(&m_card);
        PaintBands::paint(card, QRegion(rect()), PaintBands::kShapeRows, [&](const QRect &) { drawCard(card); });
        drawTitle(card);
    }
    QPainter p(this);
    PaintBands::paint(p, event->region(), PaintBands::kPlainRows, [&](const QRect &) { p.drawImage(QPoint(0, 0), m_card); });
    // The ring's rectangle is the middle of the stroke, so it is grown to take in half the pen,
    // 0.75 s, and the soft edges.
    const QRect ring = ringRect().adjusted(-2 * m_scale, -2 * m_scale, 2 * m_scale, 2 * m_scale).toAlignedRect();
    PaintBands::paint(p, event->region() & ring, PaintBands::kShapeRows, [&](const QRect &) { drawProgress(p); });
    drawTime(p);
    // Focus is not among the values that renew the image, so its outline has to be drawn outside
    // it.
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(capsule(cardRect().adjusted(m_scale, m_scale, -m_scale, -m_scale)),
                     QPen(QColor::fromRgbF(1, 1, 1, 0.95), 2 * m_scale));
    }
}

// The same layers as a paint, without the stored image or the focus outline.
void NimboRestCountdownView::paintCard(QPainter &p) const
{
    drawCard(p);
    drawProgress(p);
    drawTitle(p);
    drawTime(p);
}

QRectF NimboRestCountdownView::ringRect() const
{
    const double s = m_scale;
    const QRectF card = cardRect();
    // The ring spans 14 s to 28 s from the card's left edge, which leaves 7 s before the title at
    // 35 s.
    const QPointF centre(card.left() + 21 * s, card.center().y());
    return QRectF(centre - QPointF(7 * s, 7 * s), QSizeF(14 * s, 14 * s));
}

void NimboRestCountdownView::drawCard(QPainter &p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale;
    const QRectF card = cardRect();
    const QPainterPath shape = capsule(card);
    // 3. Shadow, then the fill.
    for (int i = 4; i >= 1; --i) {
        // Four faint capsules, 4 s down to 1 s larger than the card, make a soft edge. Where all
        // overlap, their 0.0625 each add up to 1 - 0.9375^4, about 0.23.
        const double spread = 4 * s * i / 4.0;
        p.fillPath(capsule(card.translated(0, 2 * s).adjusted(-spread, -spread, spread, spread)), QColor::fromRgbF(0, 0, 0, 0.25 / 4));
    }
    const bool strong = strongContrast();
    p.fillPath(shape, QColor::fromRgbF(0.06, 0.07, 0.09, strong ? 1 : 0.82));
    // 4.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, strong ? 0.6 : 0.08), (strong ? 1 : 0.5) * s));
    // Only the pen is set here, so this and the ellipse below rely on a painter without a brush;
    // with one, both would be filled.
    p.drawPath(shape);
    // 5.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, strong ? 0.5 : 0.23), 1.5 * s));
    p.drawEllipse(ringRect());
    p.restore();
}

void NimboRestCountdownView::drawProgress(QPainter &p) const
{
    // 6. From the top, clockwise over the remaining share.
    if (m_progress <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen arc(QColor::fromRgbF(1, 1, 1, strongContrast() ? 1 : 0.9), 1.5 * m_scale);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts arcs in sixteenths of a degree from three o'clock, with negative spans running
    // clockwise. A progress of 0.25 gives a span of -1440, the quarter from twelve to three
    // o'clock.
    p.drawArc(ringRect(), 90 * 16, -int(std::round(360 * 16 * m_progress)));
    p.restore();
}

void NimboRestCountdownView::drawTitle(QPainter &p) const
{
    // 7.
    const double s = m_scale;
    const QRectF card = cardRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(systemFont(11 * s, QFont::Medium));
    p.setPen(QColor::fromRgbF(1, 1, 1, strongContrast() ? 1 : 0.73));
    p.drawText(QRectF(card.left() + 35 * s, card.top(), card.width(), card.height()), Qt::AlignLeft | Qt::AlignVCenter,
               L("小憩剩余"));
    p.restore();
}

void NimboRestCountdownView::drawTime(QPainter &p) const
{
    // 8.
    const double s = m_scale;
    const QRectF card = cardRect();
    const QFont digits = digitsFont(16 * s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(digits);
    p.setPen(QColor::fromRgbF(1, 1, 1, strongContrast() ? 1 : 0.94));
    const QString time = timeText(m_remainingSeconds);
    const double width = QFontMetricsF(digits).horizontalAdvance(time);
    // The left edge comes from the measured width, so the time ends 15 s before the button's width
    // whatever its digits. The extra 1 keeps rounding from clipping the last digit.
    p.drawText(QRectF(card.right() - m_actionWidth - 15 * s - width, card.top(), width + 1, card.height()),
               Qt::AlignLeft | Qt::AlignVCenter, time);
    p.restore();
}
