/*
 * Draws a cross whose visibility follows two inputs: the hover state passed to setHovered() and
 * the widget's own keyboard focus. A change of either goes through settle(), which switches mouse
 * transparency at once and brings m_opacity to its target, directly or by animation. paintEvent()
 * only reads that opacity.
 */
#include "main/notices/NoticeCloseButton.h"

#include "main/notices/NoticeStyle.h"
#include "main/shell/Localization.h"

#include <QPainter>
#include <QVariantAnimation>

NoticeCloseButton::NoticeCloseButton(const QString &help, bool dark, QWidget *parent)
    : NoticeCloseButton(help, NoticeStyle::secondary(dark), 23, parent)
{
    // Replaces the accessible name that the delegated constructor took from the help text.
    setAccessibleName(L("关闭窗口"));
}

NoticeCloseButton::NoticeCloseButton(const QString &help, const QColor &color, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_side(side)
{
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void NoticeCloseButton::setHovered(bool hovered, bool animated)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    settle(animated);
}

void NoticeCloseButton::settle(bool animated)
{
    const double target = isShown() ? 1.0 : 0.0;
    setAttribute(Qt::WA_TransparentForMouseEvents, !isShown());
    // The old fade is stopped first, since deleteLater() alone would let it go on writing
    // m_opacity until the event loop deletes it.
    if (m_fade) {
        m_fade->stop();
        m_fade->deleteLater();
        m_fade = nullptr;
    }
    if (!animated) {
        m_opacity = target;
        update();
        return;
    }
    m_fade = new QVariantAnimation(this);
    // Starting at the current opacity means a fade reversed at 0.4 goes on from 0.4 without a
    // jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->setDuration(140);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    m_fade->start();
}

void NoticeCloseButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    settle(false);
}

void NoticeCloseButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    settle(false);
}

void NoticeCloseButton::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const QPixmap cross = NoticeStyle::symbol(QStringLiteral("xmark.circle.fill"), 13, m_color, devicePixelRatioF());
    painter.drawPixmap(QPointF((m_side - 13) / 2.0, (m_side - 13) / 2.0), cross);
    // The focus ring is drawn at full strength, whatever the cross's opacity.
    painter.setOpacity(1);
    NoticeStyle::paintFocusRing(painter, this, QRectF(rect()), m_side / 2.0);
}
