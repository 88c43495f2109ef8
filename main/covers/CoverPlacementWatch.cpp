#include "main/covers/CoverPlacementWatch.h"

#include "main/covers/CoverWindow.h"
#include "platform/DisplaySystem.h"

#include <QEvent>
#include <QWindow>

namespace {
// Asked once more, then placed by the program itself as often as something
// still moves it (a window manager letting go of it late), never endlessly.
constexpr int kAskAgain = 1;
constexpr int kMostAttempts = 6;
constexpr int kSettleMs = 400;
} // namespace

CoverPlacementWatch::CoverPlacementWatch(CoverWindow &cover, DisplaySystem &displays)
    : QObject(&cover), m_cover(cover), m_displays(displays)
{
    m_settled.setSingleShot(true);
    m_settled.setInterval(kSettleMs);
    connect(&m_settled, &QTimer::timeout, this, &CoverPlacementWatch::check);
    cover.installEventFilter(this);
}

bool CoverPlacementWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_cover) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowStateChange)
            m_settled.start();
    }
    return QObject::eventFilter(watched, event);
}

void CoverPlacementWatch::check()
{
    const QRect asked = m_cover.askedFrame();
    // A lift resizes the cover on purpose.
    if (!m_cover.isVisible() || m_cover.lift || asked.isEmpty() || !m_cover.windowHandle())
        return;
    // At its frame but denied full screen (xfwm4 on a monitor not the
    // first), it lies among ordinary windows, beneath the desktop's own.
    if (m_cover.geometry() == asked && m_displays.liesAt(m_cover.windowHandle(), asked) && !m_cover.isDeniedFullScreen()) {
        // Taken out of the window manager's hands while it had not let go of
        // the cover yet (xfwm4 on a busy machine), the cover is unmapped by
        // it once more after it was shown again.
        if (m_cover.isOutsideWindowManager() && !m_displays.isMapped(m_cover.windowHandle()) && m_attempts < kMostAttempts) {
            ++m_attempts;
            m_cover.showAgain();
            m_settled.start();
            return;
        }
        if (m_attempts > 0 && onPlaced)
            onPlaced();
        m_attempts = 0;
        return;
    }
    if (m_attempts >= kMostAttempts)
        return;
    ++m_attempts;
    if (m_attempts <= kAskAgain) {
        m_displays.askForDisplay(m_cover.windowHandle(), asked);
        m_cover.setGeometry(asked);
    } else if (!m_cover.isOutsideWindowManager()) {
        m_cover.placeOutsideWindowManager();
        m_displays.placeUnmanaged(m_cover.windowHandle(), asked);
    } else {
        m_cover.setGeometry(asked);
        m_displays.placeUnmanaged(m_cover.windowHandle(), asked);
    }
    // Looked at again even if nothing moves.
    m_settled.start();
}
