/*
 * Logs blur requests in order and keeps the latest region for each blurred window.
 */
#include "platform/fake/FakeWindowEffects.h"

void FakeWindowEffects::setBlurBehind(QWindow *window, bool enabled, const QRegion &region)
{
    m_calls.append(Call{window, enabled, region});
    // A call with a null window is logged but changes no blur state.
    if (!window)
        return;
    if (enabled)
        m_blurred.insert(window, region);
    else
        m_blurred.remove(window);
}

std::optional<QRegion> FakeWindowEffects::blurBehind(const QWindow *window) const
{
    const auto it = m_blurred.constFind(window);
    if (it == m_blurred.constEnd())
        return std::nullopt;
    return *it;
}
