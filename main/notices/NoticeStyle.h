#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <functional>

class QPainter;
class QRectF;
class QWidget;

// What the desktop asks of the notice windows' look, passed down to every
// card when it is built.
struct NoticeEnvironment
{
    bool dark = false;
    bool increasedContrast = false;
    bool reduceTransparency = false;
    bool reduceMotion = false;

    bool operator==(const NoticeEnvironment &) const = default;
};

// What a card needs besides its own values: the look, and the clock that
// dates the answers it offers (seconds since 2001-01-01 UTC).
struct NoticeCardContext
{
    NoticeEnvironment environment;
    std::function<double()> now;
};

// The drawing helpers the notice cards share: fonts in points (one point is
// one logical pixel), greys, tinted symbols and soft shadows.
namespace NoticeStyle {

QFont font(double pointSize, QFont::Weight weight = QFont::Normal);
// An sRGB grey of the given white level.
QColor grey(double white, double alpha = 1.0);
// The primary text colour of the appearance.
QColor primary(bool dark, double alpha = 1.0);
QColor secondary(bool dark);

// A bundled symbol ("bell", "xmark.circle.fill", ...) in `color`, `size`
// points square; the bell stands in for a symbol without an image.
QPixmap symbol(const QString &name, double size, const QColor &color, double devicePixelRatio = 1.0);

// A reminder's symbol on its tinted badge: a rounded square of
// `cornerRadius`, or a circle when the radius is negative.
// The ring a card's control wears while it has the keyboard focus, inside
// `shape` (radius `radius`; a capsule or a circle when it is half the height).
void paintFocusRing(QPainter &painter, const QWidget *control, const QRectF &shape, double radius);
void paintBadge(QPainter &painter, const QRectF &badge, const QString &symbolName, double symbolSize, bool dark,
                double cornerRadius, double devicePixelRatio);

// A blurred shadow of a rounded rectangle, approximated by rings of falling
// opacity: enough for a card's lift, cheap to paint.
void paintShadow(QPainter &painter, const QRectF &shape, double radius, const QColor &color, double blur,
                 double offsetY);

// The desktop's appearance as the widget's palette tells it.
bool isDark(const QWidget *widget);

} // namespace NoticeStyle
