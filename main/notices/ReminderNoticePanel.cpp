#include "main/notices/ReminderNoticePanel.h"

#include <QGuiApplication>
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
        content->setGeometry(rect());
        content->show();
    }
}

void ReminderNoticePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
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
