/*
 * Lays out one notice card as a fixed-width column with an optional summary above optional
 * actions, and a close button floating over the top-right corner outside the layout. Both setters
 * go through place(), which swaps a widget in its slot and keeps the button on top. Enter, leave
 * and show events feed one hover flag that is passed on to the button, and the height follows from
 * the layout at the current width.
 */
#include "main/notices/FloatingNoticeCard.h"

#include "main/notices/NoticeCloseButton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QVBoxLayout>

#include <cmath>

FloatingNoticeCard::FloatingNoticeCard(double width, const QString &closeHelp, bool dark, bool reduceMotion,
                                       std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_reduceMotion(reduceMotion)
{
    setFixedWidth(int(std::lround(width)));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    m_close = new NoticeCloseButton(closeHelp, dark, this);
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
}

void FloatingNoticeCard::place(QWidget *&slot, QWidget *widget, int index)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (slot) {
        // The old widget may be the sender of the click that led here, so its deletion waits for
        // the event loop; the new widget must be a different one.
        layout->removeWidget(slot);
        slot->deleteLater();
    }
    slot = widget;
    // The index is capped at the item count, since QVBoxLayout holds no gaps.
    if (widget)
        layout->insertWidget(std::min(index, layout->count()), widget);
    m_close->raise();
    updateGeometry();
}

void FloatingNoticeCard::setSummary(QWidget *summary) { place(m_summary, summary, 0); }

// Without a summary the actions take index 0; a summary set later is inserted at 0 and pushes them
// down.
void FloatingNoticeCard::setActions(QWidget *actions) { place(m_actions, actions, m_summary ? 1 : 0); }

int FloatingNoticeCard::heightForWidth(int width) const
{
    return layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
}

QSize FloatingNoticeCard::sizeHint() const { return QSize(width(), heightForWidth(width())); }

void FloatingNoticeCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_close->setHovered(hovered, !m_reduceMotion);
}

void FloatingNoticeCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void FloatingNoticeCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

// A card rebuilt under the pointer starts hovered, as it would stay hovered
// had it not been replaced.
void FloatingNoticeCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (rect().contains(mapFromGlobal(QCursor::pos())) && !m_hovered) {
        m_hovered = true;
        m_close->setHovered(true, false);
    }
}

void FloatingNoticeCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Six pixels in from the top and right: a 320 wide card with a 20 wide button puts it at x =
    // 294.
    m_close->move(width() - 6 - m_close->width(), 6);
    m_close->raise();
}
