/*
 * Keeps a panel on a cover and derives whether it is drawn from three things: ordered in, having a
 * cover, and being opaque or fading in. Placing, ordering and opacity changes all end in
 * applyVisibility(), which settles it. A fade animates the opacity property, so its steps go
 * through setOpacity() as well.
 */
#include "main/restore/RestorePanel.h"

#include "main/covers/CoverWindow.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>

RestorePanel::RestorePanel(const QString &title) : m_effect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("restorePanel"));
    setAccessibleName(title);
    setAttribute(Qt::WA_TranslucentBackground);
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    hide();
}

void RestorePanel::place(CoverWindow *cover, const QRect &frame)
{
    if (!cover)
        return;
    if (cover != m_cover) {
        m_cover = cover;
        cover->addControl(this);
    }
    const QRect local(cover->mapFromGlobal(frame.topLeft()), frame.size());
    if (geometry() != local)
        setGeometry(local);
    applyVisibility();
}

CoverWindow *RestorePanel::cover() const { return m_cover; }

QRect RestorePanel::screenFrame() const
{
    if (!m_cover)
        return geometry();
    // Undoes the mapping of place(): pos() is in the cover's coordinates.
    return QRect(m_cover->mapToGlobal(pos()), size());
}

void RestorePanel::orderIn()
{
    m_orderedIn = true;
    applyVisibility();
}

void RestorePanel::orderOut()
{
    m_orderedIn = false;
    applyVisibility();
}

// Opacity is not asked, so a faded-out panel still counts as on screen here.
bool RestorePanel::isOnScreen() const { return m_orderedIn && m_cover && m_cover->isVisible(); }

void RestorePanel::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    m_effect->setOpacity(m_opacity);
    // Fully shown, the panel draws straight onto the cover.
    m_effect->setEnabled(m_opacity < 1);
    applyVisibility();
}

void RestorePanel::fade(bool shown, int durationMs)
{
    // A fade still running would go on writing the opacity against the new one.
    delete findChild<QPropertyAnimation *>(QStringLiteral("restorePanelFade"), Qt::FindDirectChildrenOnly);
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // The movement that brings a hidden button back often comes with the
    // click meant for it, before the fade's first frame.
    m_shownByFade = shown;
    const double target = shown ? 1 : 0;
    // setOpacity() is called even at the target: a fade-in reversed at opacity 0 must still be
    // taken off, now that m_shownByFade is false.
    if (durationMs <= 0 || m_opacity == target) {
        setOpacity(target);
        return;
    }
    // Without a start value it begins at the present opacity, so a fade turned round at 0.4 goes
    // on from 0.4.
    auto *animation = new QPropertyAnimation(this, "opacity", this);
    animation->setObjectName(QStringLiteral("restorePanelFade"));
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RestorePanel::applyVisibility()
{
    const bool drawn = m_orderedIn && m_cover && (m_opacity > 0 || m_shownByFade);
    // isHidden() tells the panel's own state; isVisible() would also be false while just the cover
    // is hidden.
    if (drawn == isHidden())
        setVisible(drawn);
    if (drawn)
        raise();
}
