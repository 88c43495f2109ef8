#pragma once

#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

// Which displays join a rest while it runs: connected now, and connected
// neither when the rest began nor at any change since. A display that was
// left out of the rest and comes back is not one of them.
class RestDisplayArrivals
{
public:
    // Told the displays connected after each change (and once at the start),
    // with the rest running then, if any; answers those that just joined it.
    QSet<QString> update(const std::optional<QUuid> &session, const QStringList &connected);

private:
    std::optional<QSet<QString>> m_connected;
    std::optional<QUuid> m_session;
    QSet<QString> m_seen;
};
