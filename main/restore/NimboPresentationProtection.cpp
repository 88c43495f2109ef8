/*
 * Keeps the open protected period and the recently closed ones, changed only by update() when
 * protection switches on or off, so that blocks() can answer for past moments as well.
 */
#include "main/restore/NimboPresentationProtection.h"

bool NimboPresentationProtection::update(bool enabled, bool mirrored, const QDateTime &now)
{
    // 1.
    const bool wanted = enabled && mirrored;
    if (wanted == isActive())
        return false;
    // 2.
    m_recentIntervals.removeIf([&now](const Interval &interval) { return interval.second.msecsTo(now) > kKeepClosedSeconds * 1000; });
    if (wanted) {
        // 3.
        m_startedAt = now;
        ++m_generation;
    } else {
        // 4. A clock set back never makes an interval end before it starts.
        m_recentIntervals.append({std::min(*m_startedAt, now), now});
        m_startedAt.reset();
    }
    return true;
}

bool NimboPresentationProtection::blocks(const QDateTime &at) const
{
    if (isActive())
        return true;
    // Both ends count, so an event at the very start or stop is blocked.
    for (const Interval &interval : m_recentIntervals)
        if (interval.first <= at && at <= interval.second)
            return true;
    return false;
}
