#pragma once

#include "platform/WakeChannel.h"

#include <QString>

// The wake daemon's Unix socket. Nothing is sent unless the socket and its
// folder belong to the trusted owner (root for the system's daemon) and the
// kernel says the peer runs as that owner too.
class SocketWakeChannel final : public WakeChannel
{
public:
    SocketWakeChannel(QString socketPath, uint trustedOwner);

    std::unique_ptr<Request> send(const QByteArray &body, double sentAt, Reply reply) override;

    // Whether the socket at `path` and its folder belong to `owner`.
    static bool isTrusted(const QString &path, uint owner);
    // The socket the daemon keeps for this user alone: the user's (or the
    // owner's), closed to everyone else, in a folder of the owner's.
    static bool isTrustedOwnSocket(const QString &path, uint owner);

private:
    QString m_path;
    uint m_owner;
};
