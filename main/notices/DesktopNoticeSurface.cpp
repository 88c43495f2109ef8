/*
 * Wraps a notice card in a painted rounded background of the same size. The card becomes a child
 * and supplies the measures: its width is fixed at construction, and its height is asked for
 * through heightForWidth(). On each resize the card is stretched over the whole surface, so the
 * background shows only where the card itself paints nothing.
 */
#include "main/notices/DesktopNoticeSurface.h"

#include <QPainter>

DesktopNoticeSurface::DesktopNoticeSurface(QWidget *card, const NoticeEnvironment &environment, bool showsOutline,
                                           QWidget *parent)
    : QWidget(parent)
    , m_card(card)
    , m_environment(environment)
    , m_showsOutline(showsOutline)
{
    // From here on the surface owns the card and deletes it with itself. The card needs its final
    // width beforehand, since it is read once, on the next line.
    card->setParent(this);
    setFixedWidth(card->width());
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor DesktopNoticeSurface::fillColor() const
{
    const bool dark = m_environment.dark;
    const double alpha = m_environment.reduceTransparency ? 1.0 : 0.9;
    return dark ? QColor::fromRgbF(0.16f, 0.16f, 0.18f, float(alpha)) : QColor::fromRgbF(0.97f, 0.97f, 0.98f, float(alpha));
}

QColor DesktopNoticeSurface::outlineColor() const
{
    if (!m_showsOutline)
        return Qt::transparent;
    return NoticeStyle::grey(m_environment.dark ? 1.0 : 0.0, m_environment.increasedContrast ? 0.45 : 0.18);
}

int DesktopNoticeSurface::heightForWidth(int width) const { return m_card->heightForWidth(width); }

QSize DesktopNoticeSurface::sizeHint() const { return QSize(width(), heightForWidth(width())); }

void DesktopNoticeSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the card, so this is what keeps its size equal to the surface's.
    m_card->setGeometry(rect());
}

void DesktopNoticeSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(rect()), 18, 18);
    if (m_showsOutline) {
        painter.setPen(QPen(outlineColor(), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 0.5 pen so that the whole line stays inside the widget. The radius
        // shrinks by the same 0.25 to run parallel to the fill's corner.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 17.75, 17.75);
    }
}
