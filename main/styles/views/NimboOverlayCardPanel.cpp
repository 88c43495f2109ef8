#include "main/styles/views/NimboOverlayCardPanel.h"

#include "main/styles/views/NimboOverlayCardSurface.h"
#include "platform/DisplaySystem.h"
#include "platform/WindowEffects.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainterPath>
#include <QWindow>

NimboOverlayCardPanel::NimboOverlayCardPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(0, 0);
}

void NimboOverlayCardPanel::setImmersivePlayerKeyboardWindow(bool on)
{
    if (on == m_immersive)
        return;
    m_immersive = on;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !on);
    // Changing window flags hides a window; keep it where it was.
    if (shown)
        show();
}

void NimboOverlayCardPanel::popUpMenu(QMenu *menu, QPoint at)
{
    if (!m_displays) {
        menu->popup(at);
        return;
    }
    winId();
    m_displays->popUpMenuOver(menu, at, windowHandle());
}

void NimboOverlayCardPanel::placeOnCover(QWidget *cover)
{
    // Before it first shows: a window of its own, even for a moment, would
    // be tiled or placed by the compositor, or stacked beneath the covers.
    if (cover && m_displays) {
        winId();
        m_displays->showAbove(windowHandle(), cover->windowHandle());
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QWindow *parent = cover ? cover->windowHandle() : nullptr;
    winId();
    QWindow *handle = windowHandle();
    if (!handle)
        return;
    // No window manager stacks a window it manages above one it does not:
    // on a cover out of its hands the card leaves them too.
    const bool unmanaged = parent && parent->flags().testFlag(Qt::X11BypassWindowManagerHint);
    const bool leaves = handle->flags().testFlag(Qt::X11BypassWindowManagerHint) != unmanaged;
    if (handle->transientParent() == parent && !leaves)
        return;
    const bool shown = isVisible();
    // Withdrawn first, so that the window manager lets go of it.
    if (shown && leaves)
        hide();
    handle->setTransientParent(parent);
    if (leaves)
        handle->setFlag(Qt::X11BypassWindowManagerHint, unmanaged);
    // The window manager reads it when the window is mapped.
    if (shown) {
        hide();
        show();
    }
}

void NimboOverlayCardPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_immersive) {
        if (QWidget *focus = focusWidget())
            focus->clearFocus();
        emit resignedKey();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NimboOverlayCardPanel::fadesAsWindow() const { return !m_windowEffects || m_windowEffects->setsWindowOpacity(); }

void NimboOverlayCardPanel::setFadeOpacity(double opacity)
{
    if (fadesAsWindow())
        setWindowOpacity(opacity);
}

void NimboOverlayCardPanel::setWindowEffects(WindowEffects *effects)
{
    if (effects == m_windowEffects)
        return;
    if (m_windowEffects && m_blurBehind && windowHandle())
        m_windowEffects->setBlurBehind(windowHandle(), false);
    m_blurBehind = false;
    m_windowEffects = effects;
    applyBlurBehind();
}

QRegion NimboOverlayCardPanel::cardRegion() const
{
    const auto *card = findChild<NimboOverlayCardSurface *>();
    if (!card || card->size().isEmpty())
        return {};
    QPainterPath path;
    path.addRoundedRect(QRectF(QRect(card->mapTo(this, QPoint(0, 0)), card->size())), card->radius(), card->radius());
    return QRegion(path.toFillPolygon().toPolygon());
}

// Only the card is blurred: the rest of the panel is clear, and blurring it
// would show as a blurred box around the rounded corners.
void NimboOverlayCardPanel::applyBlurBehind()
{
    auto *card = findChild<NimboOverlayCardSurface *>();
    if (card != m_watchedCard) {
        if (m_watchedCard)
            m_watchedCard->removeEventFilter(this);
        m_watchedCard = card;
        if (card)
            card->installEventFilter(this);
    }
    QWindow *handle = windowHandle();
    if (!m_windowEffects || !handle || !isVisible())
        return;
    const QRegion region = cardRegion();
    const bool wanted = !region.isEmpty() && m_windowEffects->isBlurBehindAvailable();
    if (wanted)
        m_windowEffects->setBlurBehind(handle, true, region);
    else if (m_blurBehind)
        m_windowEffects->setBlurBehind(handle, false);
    m_blurBehind = wanted;
}

void NimboOverlayCardPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyBlurBehind();
}

void NimboOverlayCardPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyBlurBehind();
}

bool NimboOverlayCardPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedCard && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        applyBlurBehind();
    return QWidget::eventFilter(watched, event);
}

void NimboOverlayCardPanel::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved)
        applyBlurBehind();
}
