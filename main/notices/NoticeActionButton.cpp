/*
 * Paints a flat rounded button whose colours, font weight and size are all derived from one style
 * value fixed at construction. The constructor sets the font from weight(), sizeHint() measures
 * with it and paintEvent() draws with it, so layout and painting agree on the text width. Pressed
 * and focused states are read at paint time.
 */
#include "main/notices/NoticeActionButton.h"

#include "main/notices/NoticeStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

NoticeActionButton::NoticeActionButton(const QString &title, const Style &style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(title);
    setFont(NoticeStyle::font(13, weight()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QColor NoticeActionButton::fillColor() const
{
    if (!m_style.emphasized)
        return NoticeStyle::primary(m_style.dark, 0.09);
    // The dark fill is either near-white 0.9 or dim 0.22. textColor() tests the same flags, so its
    // 0.12 text lands only on the near-white one.
    if (m_style.dark)
        return NoticeStyle::grey(m_style.usesLightEmphasisInDarkMode ? 0.9 : 0.22);
    return NoticeStyle::grey(0.14);
}

QColor NoticeActionButton::textColor() const
{
    if (!m_style.emphasized)
        return NoticeStyle::primary(m_style.dark);
    if (m_style.dark && m_style.usesLightEmphasisInDarkMode)
        return NoticeStyle::grey(0.12);
    return Qt::white;
}

QFont::Weight NoticeActionButton::weight() const
{
    return m_style.emphasized && m_style.dark && m_style.usesLightEmphasisInDarkMode ? QFont::DemiBold : QFont::Medium;
}

QSize NoticeActionButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 22 pixels are the two 11-pixel insets of paintEvent(); change them together. An advance
    // of 40.2 gives 41 + 22 = 63.
    const int width = int(std::ceil(metrics.horizontalAdvance(text()))) + 22;
    const int height = std::max(int(std::ceil(m_style.minimumHeight)), int(std::ceil(metrics.height())) + 6);
    return QSize(width, height);
}

void NoticeActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fillColor();
    if (isDown())
        fill.setAlphaF(fill.alphaF() * 0.74f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // With the fill brush still set, the ring would lay the translucent tint on a second time.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(QRectF(rect()).adjusted(11, 0, -11, 0), Qt::AlignCenter, text());
}
