/*
 * Turns the backdrop choice into two percentages, blur and dimming, and paints from them.
 * updateEffect() is the meeting point: a new backdrop or a change of the desktop's settings leads
 * there, and it recomputes both, asks the window manager for blur and schedules a repaint.
 * Painting goes from the bottom up: the snapshot if there is one, the tint, then the black layer.
 */
#include "main/notices/AttentionBackdropView.h"

#include "main/styles/views/NimboBoxBlur.h"
#include "platform/DesktopAccessibility.h"
#include "platform/WindowEffects.h"

#include <QPainter>
#include <QWindow>

AttentionBackdropView::AttentionBackdropView(DesktopAccessibility *accessibility, WindowEffects *effects, QWidget *parent)
    : QWidget(parent)
    , m_accessibility(accessibility)
    , m_effects(effects)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
    if (accessibility)
        connect(accessibility, &DesktopAccessibility::changed, this, &AttentionBackdropView::updateEffect);
    updateEffect();
}

void AttentionBackdropView::setBackdrop(const NimboReminderBackdrop &backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    updateEffect();
}

void AttentionBackdropView::updateEffect()
{
    const bool reduce = m_accessibility && m_accessibility->reducesTransparency();
    m_blurPercent = m_backdrop.blurPercent(reduce);
    m_dimPercent = m_backdrop.dimPercent(reduce);
    applyBlurBehind();
    update();
}

void AttentionBackdropView::applyBlurBehind()
{
    const bool wanted = m_blurPercent > 0 && m_effects && m_effects->isBlurBehindAvailable();
    QWidget *top = window();
    // Called to switch blur on, or to switch it off after it was wanted. A window for which blur
    // was never wanted is left alone.
    if (m_effects && top && top->windowHandle() && (wanted || m_blurBehind))
        m_effects->setBlurBehind(top->windowHandle(), wanted);
    m_blurBehind = wanted;
}

void AttentionBackdropView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Repeated here because the native window may not have existed when the effect was last
    // computed, and without its handle the request is not sent.
    applyBlurBehind();
}

void AttentionBackdropView::setSnapshot(const QImage &snapshot)
{
    m_snapshot = snapshot;
    m_painted = QImage();
    // No blur percentage in use matches -1, so the next paint rebuilds the picture from the new
    // snapshot.
    m_paintedBlur = -1;
    update();
}

void AttentionBackdropView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_snapshot.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // In device pixels: 1000 points at a ratio of 1.5 need 1500 pixels. The ratio set on the
        // picture below brings it back to 1000 points when drawn.
        const QSize target = size() * ratio;
        // Made once per blur and size: stretching the whole screen at each
        // paint is the costly part.
        if (m_paintedBlur != m_blurPercent || m_painted.size() != target) {
            QImage source = m_snapshot;
            if (m_blurPercent > 0) {
                // Blurred at a quarter of the size: the same look at a sixteenth of the work.
                const QImage reduced = m_snapshot.scaled(m_snapshot.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // The strength runs from just above 2 to 16: a blur of 50 percent gives 2 + 0.5 *
                // 14 = 9, applied to the reduced picture.
                source = NimboBoxBlur::blurred(reduced, 2.0 + m_blurPercent / 100.0 * 14.0);
            }
            m_painted = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_painted.setDevicePixelRatio(ratio);
            m_paintedBlur = m_blurPercent;
        }
        painter.drawImage(QPoint(0, 0), m_painted);
    }
    if (m_blurPercent > 0) {
        // The frosted layer's own tint, at the blur's opacity.
        painter.fillRect(rect(), QColor::fromRgbF(0.12f, 0.12f, 0.14f, float(0.5 * blurOpacity())));
    }
    // Painted last, so it darkens the snapshot and the tint alike.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(dimOpacity())));
}
