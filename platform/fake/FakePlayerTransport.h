#pragma once

#include "platform/PlayerTransport.h"

#include <QHash>
#include <QList>

#include <functional>

// Players in memory. Each answers later through the event loop, or, with
// holdReplies, only when the test releases it; commands act on the stored
// readings the way a player would.
class FakePlayerTransport final : public PlayerTransport
{
public:
    struct Player
    {
        NimboPlayerProcess process;
        // Absent: the player cannot be read.
        std::optional<NimboPlayerPlayback> reading;
        NimboPlayerAccess access = NimboPlayerAccess::granted;
        bool acceptsCommands = true;
    };

    void runningPlayers(std::function<void(QList<NimboPlayerProcess>)> done) override;
    void access(const NimboPlayerProcess &process, bool asking, std::function<void(NimboPlayerAccess)> done) override;
    void playback(const NimboPlayerProcess &process, bool includePaused, bool includeArtworkIdentity,
                  std::function<void(std::optional<NimboPlayerPlayback>)> done) override;
    void artwork(const NimboPlayerProcess &process, const QString &trackID,
                 std::function<void(std::optional<QByteArray>)> done) override;
    void send(const NimboPlayerCommand &command, const NimboPlayerProcess &process,
              std::function<void(bool)> done) override;

    // In source order, as the running players are reported.
    QList<Player> players;
    // Artwork by track identity.
    QHash<QString, QByteArray> artworks;

    struct PlaybackCall
    {
        NimboPlayerProcess process;
        bool includePaused = false;
        bool includeArtworkIdentity = false;
    };
    QList<PlaybackCall> playbackCalls;
    QList<QPair<NimboPlayerCommand, NimboPlayerProcess>> sentCommands;
    QList<QString> artworkRequests;
    QList<QPair<NimboPlayerProcess, bool>> accessRequests;
    int runningPlayersCalls = 0;

    bool holdReplies = false;
    int pendingReplies() const { return int(m_pending.size()); }
    // Answers the oldest held call; false when none is held.
    bool releaseOne();
    void releaseAll();

    Player *player(const NimboPlayerProcess &process);
    void setPlaying(const NimboPlayerProcess &process, bool playing);

private:
    void reply(std::function<void()> answer);
    QList<std::function<void()>> m_pending;
};
