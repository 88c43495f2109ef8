#include "main/displays/NimboDimmingPanel.h"

#include <QPainter>

NimboDimmingPanel::NimboDimmingPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Nimbrella dimming"));
}

void NimboDimmingPanel::setPercent(int percent)
{
    m_percent = std::clamp(percent, 0, 100);
    setWindowOpacity(1.0 - m_percent / 100.0);
}

void NimboDimmingPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}
