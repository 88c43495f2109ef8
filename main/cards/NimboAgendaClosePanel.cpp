/*
 * Puts a tool button at a card's top-right corner inside the cover and fades it as the pointer
 * enters and leaves the card. show() stores the card's rectangle and the callback, then passes the
 * pointer to updateHover(), which switches mouse handling, visibility and opacity together when
 * the pointer crosses the edge. A click reaches the stored callback through closeAgenda(), and
 * conceal() resets the same state without a fade. The rectangle and the pointer must both be in
 * global coordinates.
 */
#include "main/cards/NimboAgendaClosePanel.h"

#include "main/notices/NoticeStyle.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

NimboAgendaClosePanel::NimboAgendaClosePanel(const QString &title, QWidget *cover) : QWidget(cover)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title);
    hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_button->setIcon(QIcon(NoticeStyle::symbol(QStringLiteral("xmark.circle.fill"), 13, QColor::fromRgbF(1, 1, 1, 0.75),
                                                devicePixelRatioF())));
    m_button->setIconSize(QSize(13, 13));
    m_button->setAccessibleName(title);
    m_button->setToolTip(title);
    layout->addWidget(m_button);
    auto *fade = new QGraphicsOpacityEffect(m_button);
    fade->setOpacity(0);
    m_button->setGraphicsEffect(fade);
    connect(m_button, &QToolButton::clicked, this, &NimboAgendaClosePanel::closeAgenda);
}

void NimboAgendaClosePanel::show(const QRectF &cardFrame, std::function<void()> close, const QPoint &pointer)
{
    m_cardFrame = cardFrame;
    onClose = std::move(close);
    // The button is 24 wide with a gap of 7: a card whose right edge is at 400 and top at 50 puts
    // the corner at (369, 57), so the button ends at 393.
    const QPoint corner(int(cardFrame.right() - 24 - 7), int(cardFrame.top() + 7));
    setGeometry(QRect(parentWidget() ? parentWidget()->mapFromGlobal(corner) : corner, QSize(24, 24)));
    raise();
    // Must be set before updateHover(), which treats every pointer as outside until a card has
    // been placed.
    m_placed = true;
    updateHover(pointer);
}

void NimboAgendaClosePanel::updateHover(const QPoint &pointer)
{
    const bool inside = m_placed && m_cardFrame.contains(pointer);
    // Pointer moves that stay on one side of the edge end here, so they start no further
    // animation.
    if (inside == m_showsButton)
        return;
    m_showsButton = inside;
    setAttribute(Qt::WA_TransparentForMouseEvents, !inside);
    // Hidden outside the card, so that nothing of the window stands on the cover.
    if (inside) {
        // Qualified because this class's own show() hides the inherited one. The widget has to be
        // visible before the fade in starts.
        QWidget::show();
        raise();
    }
    auto *fade = static_cast<QGraphicsOpacityEffect *>(m_button->graphicsEffect());
    if (NimboAccessibilityDisplayOptions::shared().shouldReduceMotion()) {
        fade->setOpacity(inside ? 1 : 0);
        setVisible(inside);
        return;
    }
    // With no start value the animation begins at the current opacity, so a pointer that turns
    // back halfway through a fade causes no jump.
    auto *animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(140);
    animation->setEndValue(inside ? 1.0 : 0.0);
    if (!inside)
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            // The pointer may have come back during the fade out; hiding then would remove a
            // button that is meant to be showing.
            if (!m_showsButton)
                hide();
        });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NimboAgendaClosePanel::closeAgenda()
{
    if (onClose)
        onClose();
}

void NimboAgendaClosePanel::conceal()
{
    // Without this reset, the next show() with the pointer over the card would find no change in
    // updateHover() and leave the widget hidden.
    m_showsButton = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    static_cast<QGraphicsOpacityEffect *>(m_button->graphicsEffect())->setOpacity(0);
    hide();
}
