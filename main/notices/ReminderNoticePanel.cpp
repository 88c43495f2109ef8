#include "main/notices/ReminderNoticePanel.h"

#include "platform/WindowEffects.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWindow>

ReminderNoticePanel::ReminderNoticePanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString());
}

void ReminderNoticePanel::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    // The old view may be the one whose button is answering right now.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(contentFrame());
        content->show();
    }
}

void ReminderNoticePanel::setContentFrame(const QRect &frame)
{
    m_contentFrame = frame;
    if (m_content)
        m_content->setGeometry(contentFrame());
}

void ReminderNoticePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(contentFrame());
    // A cut taken before the resize would clip the content laid out anew.
    if (m_effects)
        update();
}

void ReminderNoticePanel::orderFront()
{
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
}

void ReminderNoticePanel::makeKeyAndOrderFront()
{
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
}

void ReminderNoticePanel::orderOut() { hide(); }

bool ReminderNoticePanel::isKey() const { return isActiveWindow(); }

bool ReminderNoticePanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Every repaint of the content comes through here; the shape follows on
    // the next turn, once the new layout has been painted.
    if (event->type() == QEvent::UpdateRequest && m_effects && !m_shapePending) {
        m_shapePending = true;
        QTimer::singleShot(0, this, [this] {
            m_shapePending = false;
            refreshShape();
        });
    }
    return handled;
}

void ReminderNoticePanel::refreshShape()
{
    if (!m_effects || m_effects->isCompositing()) {
        if (!mask().isEmpty())
            clearMask();
        return;
    }
    const QRegion painted = m_shape ? m_shape() : paintedRegion(this);
    // Setting an equal shape would repaint, and that would come back here.
    if (painted != mask())
        setMask(painted);
}

QRegion ReminderNoticePanel::paintedRegion(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The window's current cut must not clip what it is measured for: a
    // stack that grew would keep its old shape.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}
