#include "main/rest/NimboRestCountdownView.h"

#include "main/shell/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font;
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
    setFocusPolicy(Qt::NoFocus);
    setText(title());
    setAccessibleName(L("延长小憩 %@ 分钟", QStringLiteral("5")));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onExtend)
            onExtend();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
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
    return std::ceil(26 * scale + QFontMetricsF(systemFont(12 * scale, QFont::DemiBold)).horizontalAdvance(title()));
}

static QRectF actionCapsule(const QSize &size, double s) { return QRectF(QPointF(), size).adjusted(2 * s, 4 * s, -2 * s, -4 * s); }

void NimboRestCountdownAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale;
    const QRectF inner = actionCapsule(size(), s);
    p.fillPath(capsule(inner), QColor::fromRgbF(1, 1, 1, isDown() ? 0.28 : 0.13));
    p.setFont(systemFont(12 * s, QFont::DemiBold));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.95));
    p.drawText(inner, Qt::AlignCenter, text());
}

// ---- Countdown -------------------------------------------------------------------------

NimboRestCountdownView::NimboRestCountdownView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(L("小憩剩余"));
}

QString NimboRestCountdownView::timeText(int seconds)
{
    seconds = std::max(0, seconds);
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

void NimboRestCountdownView::requestRedraw()
{
    ++m_redrawRequests;
    QWidget::update();
}

QSizeF NimboRestCountdownView::update(int seconds, int total, const QSizeF &screenSize, bool includesAction)
{
    // 1, 2.
    const double scale = std::clamp(std::min(screenSize.width(), screenSize.height()) / 900.0, 0.85, 1.25);
    const double progress = total < 1 ? 0.0 : std::min(1.0, double(seconds) / double(total));
    // 3.
    if (seconds != m_remainingSeconds || progress != m_progress || scale != m_scale) {
        m_remainingSeconds = seconds;
        m_progress = progress;
        m_scale = scale;
        setAccessibleDescription(timeText(seconds));
        requestRedraw();
    }
    // 4.
    const double actionWidth = includesAction ? NimboRestCountdownAction::preferredWidth(scale) : 0;
    if (actionWidth != m_actionWidth) {
        m_actionWidth = actionWidth;
        requestRedraw();
    }
    // 5, 6.
    const QFontMetricsF title(systemFont(11 * scale, QFont::Medium));
    const QFontMetricsF digits(digitsFont(16 * scale));
    const double timeWidth = std::max(digits.horizontalAdvance(timeText(seconds)), digits.horizontalAdvance(QStringLiteral("00:00")));
    return QSizeF(std::ceil(69 * scale + title.horizontalAdvance(L("小憩剩余")) + timeWidth + actionWidth),
                  std::ceil(46 * scale));
}

QRectF NimboRestCountdownView::cardRect() const
{
    const double s = m_scale;
    // Moved up by 1 s: y grows downward here.
    return QRectF(rect()).adjusted(6 * s, 6 * s, -6 * s, -6 * s).translated(0, -1 * s);
}

QRectF NimboRestCountdownView::placeAction(NimboRestCountdownAction *action) const
{
    if (action && action->scale() != m_scale)
        action->setScale(m_scale);
    const QRectF card = cardRect();
    return QRectF(card.right() - m_actionWidth - 4 * m_scale, card.top(), m_actionWidth, card.height());
}

std::optional<QRectF> NimboRestCountdownView::placement(const QSizeF &size, const QRectF &area, const QList<QRectF> &avoiding)
{
    // 1.
    if (area.width() < size.width() || area.height() < size.height())
        return std::nullopt;
    // 2.
    QList<QRectF> obstacles;
    for (const QRectF &r : avoiding) {
        const QRectF grown = r.adjusted(-10, -10, 10, 10);
        if (grown.intersects(area))
            obstacles.append(grown);
    }
    // 3. Tops of the card: at the area's top, then just below each obstacle.
    const double first = area.top();
    QList<double> below;
    for (const QRectF &o : std::as_const(obstacles)) {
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

void NimboRestCountdownView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale;
    const QRectF card = cardRect();
    const QPainterPath shape = capsule(card);
    // 3. Shadow, then the fill.
    {
        p.save();
        for (int i = 4; i >= 1; --i) {
            const double spread = 4 * s * i / 4.0;
            p.fillPath(capsule(card.translated(0, 2 * s).adjusted(-spread, -spread, spread, spread)),
                       QColor::fromRgbF(0, 0, 0, 0.25 / 4));
        }
        p.restore();
    }
    p.fillPath(shape, QColor::fromRgbF(0.06, 0.07, 0.09, 0.82));
    // 4.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08), 0.5 * s));
    p.drawPath(shape);
    // 5, 6.
    const QPointF centre(card.left() + 21 * s, card.center().y());
    const QRectF ring(centre - QPointF(7 * s, 7 * s), QSizeF(14 * s, 14 * s));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.23), 1.5 * s));
    p.drawEllipse(ring);
    if (m_progress > 0) {
        QPen arc(QColor::fromRgbF(1, 1, 1, 0.9), 1.5 * s);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // From the top, clockwise over the remaining share.
        p.drawArc(ring, 90 * 16, -int(std::round(360 * 16 * m_progress)));
    }
    // 7.
    p.setFont(systemFont(11 * s, QFont::Medium));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.73));
    p.drawText(QRectF(card.left() + 35 * s, card.top(), card.width(), card.height()), Qt::AlignLeft | Qt::AlignVCenter,
               L("小憩剩余"));
    // 8.
    const QFont digits = digitsFont(16 * s);
    p.setFont(digits);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.94));
    const QString time = timeText(m_remainingSeconds);
    const double width = QFontMetricsF(digits).horizontalAdvance(time);
    p.drawText(QRectF(card.right() - m_actionWidth - 15 * s - width, card.top(), width + 1, card.height()),
               Qt::AlignLeft | Qt::AlignVCenter, time);
}
