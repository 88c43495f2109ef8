/*
 * Darkens a screen with a black window whose opacity falls as the percent rises, or through a
 * session veil when the dimmer supplies one. The constructor makes that choice once. After that
 * setPercent and the show, hide, move and resize handlers all end in updateVeil, which works out
 * the veil's state afresh from the widget, so no handler has to say what changed.
 */
#include "main/displays/NimboDimmingPanel.h"

#include "platform/ScreenDimmer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

NimboDimmingPanel::NimboDimmingPanel(ScreenDimmer *dimmer, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Nimbrella dimming"));
    if (dimmer)
        m_veil = dimmer->createVeil();
    // The widget still gets its geometry, visibility and events without being mapped, and
    // updateVeil reads the veil's state from them.
    if (m_veil)
        setAttribute(Qt::WA_DontShowOnScreen);
}

NimboDimmingPanel::~NimboDimmingPanel() = default;

void NimboDimmingPanel::setPercent(int percent)
{
    m_percent = std::clamp(percent, 0, 100);
    setWindowOpacity(1.0 - m_percent / 100.0);
    updateVeil();
}

void NimboDimmingPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void NimboDimmingPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateVeil();
}

void NimboDimmingPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateVeil();
}

void NimboDimmingPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateVeil();
}

void NimboDimmingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateVeil();
}

void NimboDimmingPanel::updateVeil()
{
    if (!m_veil)
        return;
    // The panel's frame is its screen's: the screen it overlaps most.
    QScreen *screen = nullptr;
    // Starting at 0 with a strict comparison means a frame that overlaps no screen leaves `screen`
    // null and hides the veil; on equal areas the first screen wins.
    qint64 most = 0;
    const QRect frame = geometry();
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            screen = s;
        }
    }
    if (!isVisible())
        screen = nullptr;
    // All black, the veil leaves the desktop's bars in view, as the window
    // does on X11 by taking the screen's available area.
    if (screen)
        m_veil->show(screen, windowOpacity(), m_percent == 0);
    else
        m_veil->hide();
}
