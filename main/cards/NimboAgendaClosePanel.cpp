#include "main/cards/NimboAgendaClosePanel.h"

#include "main/notices/NoticeStyle.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

NimboAgendaClosePanel::NimboAgendaClosePanel(const QString &title, QWidget *cover)
    : QWidget(cover, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                         | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(title);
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
    setGeometry(QRect(int(cardFrame.right() - 24 - 7), int(cardFrame.top() + 7), 24, 24));
    if (!isVisible())
        QWidget::show();
    raise();
    updateHover(pointer);
}

void NimboAgendaClosePanel::updateHover(const QPoint &pointer)
{
    const bool inside = isVisible() && m_cardFrame.contains(pointer);
    if (inside == m_showsButton)
        return;
    m_showsButton = inside;
    setAttribute(Qt::WA_TransparentForMouseEvents, !inside);
    auto *fade = static_cast<QGraphicsOpacityEffect *>(m_button->graphicsEffect());
    if (reducesMotion) {
        fade->setOpacity(inside ? 1 : 0);
        return;
    }
    auto *animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(140);
    animation->setEndValue(inside ? 1.0 : 0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NimboAgendaClosePanel::closeAgenda()
{
    if (onClose)
        onClose();
}
