#include "main/covers/CoverFocusReturn.h"

#include <utility>

CoverFocusReturn::CoverFocusReturn(ActiveWindow *active, QObject *parent) : QObject(parent), m_active(active)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &CoverFocusReturn::returnIfNoneActive);
}

void CoverFocusReturn::noteBeforeCovers()
{
    m_settle.stop();
    if (!m_active)
        return;
    m_active->refresh();
    m_before = m_active->current();
}

void CoverFocusReturn::coversGone()
{
    if (m_before)
        m_settle.start();
}

void CoverFocusReturn::returnIfNoneActive()
{
    const std::optional<ActiveWindow::Window> before = std::exchange(m_before, std::nullopt);
    if (!m_active || !before)
        return;
    m_active->refresh();
    if (!m_active->current())
        m_active->requestActivation(before->id);
}
