#include "main/covers/RestDisplayArrivals.h"

QSet<QString> RestDisplayArrivals::update(const std::optional<QUuid> &session, const QStringList &connected)
{
    const QSet<QString> now(connected.cbegin(), connected.cend());
    const std::optional<QSet<QString>> before = std::exchange(m_connected, now);
    if (!session) {
        m_session.reset();
        return {};
    }
    // What was connected before this change was there when the rest began,
    // or came while it ran.
    if (m_session != session) {
        m_session = session;
        m_seen = before.value_or(now);
    }
    const QSet<QString> joined = now - m_seen;
    m_seen |= now;
    return joined;
}
