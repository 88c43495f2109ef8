/*
 * Answers for media players from the list in `players`. A request is first noted in a call record,
 * its answer is worked out at once from the stored player, and reply() delivers that answer later.
 * An answer therefore shows the state at the time of the request, even if the test changes the
 * player before releasing it. Commands alter the stored reading straight away, so a following
 * playback() sees the effect while the sender's own answer is still held.
 */
#include "platform/fake/FakePlayerTransport.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

void FakePlayerTransport::reply(std::function<void()> answer)
{
    // Looked at when the answer is queued: clearing holdReplies later does not deliver answers
    // already held, which still need releaseOne() or releaseAll().
    if (holdReplies) {
        m_pending.append(std::move(answer));
        return;
    }
    QTimer::singleShot(0, [answer = std::move(answer)] { answer(); });
}

bool FakePlayerTransport::releaseOne()
{
    if (m_pending.isEmpty())
        return false;
    // Taken off the list before it runs, so the answer may itself make requests that append to
    // m_pending.
    m_pending.takeFirst()();
    return true;
}

void FakePlayerTransport::releaseAll()
{
    // Also delivers answers that get held while earlier ones are running.
    while (releaseOne()) {
    }
}

// The pointer leads into `players`, so it must not be kept across changes to that list.
FakePlayerTransport::Player *FakePlayerTransport::player(const NimboPlayerProcess &process)
{
    for (Player &p : players) {
        if (p.process == process)
            return &p;
    }
    return nullptr;
}

void FakePlayerTransport::setPlaying(const NimboPlayerProcess &process, bool playing)
{
    if (Player *p = player(process); p && p->reading)
        p->reading->state.isPlaying = playing;
}

void FakePlayerTransport::runningPlayers(std::function<void(QList<NimboPlayerProcess>)> done)
{
    ++runningPlayersCalls;
    QList<NimboPlayerProcess> list;
    for (const Player &p : std::as_const(players))
        list.append(p.process);
    reply([done, list] { done(list); });
}

void FakePlayerTransport::access(const NimboPlayerProcess &process, bool asking,
                                 std::function<void(NimboPlayerAccess)> done)
{
    accessRequests.append({process, asking});
    const Player *p = player(process);
    const NimboPlayerAccess result = p ? p->access : NimboPlayerAccess::unavailable;
    reply([done, result] { done(result); });
}

void FakePlayerTransport::playback(const NimboPlayerProcess &process, bool includePaused, bool includeArtworkIdentity,
                                   std::function<void(std::optional<NimboPlayerPlayback>)> done)
{
    playbackCalls.append({process, includePaused, includeArtworkIdentity});
    std::optional<NimboPlayerPlayback> reading;
    if (const Player *p = player(process); p && p->reading && p->access == NimboPlayerAccess::granted
        && (p->reading->state.isPlaying || includePaused)) {
        reading = p->reading;
        // Only the copy is stripped; the stored reading keeps its fields. Image data has to be
        // asked for through artwork().
        reading->state.artwork.reset();
        if (!includeArtworkIdentity) {
            reading->state.progress.reset();
            reading->artworkTrackID.reset();
        }
    }
    reply([done, reading] { done(reading); });
}

void FakePlayerTransport::artwork(const NimboPlayerProcess &process, const QString &trackID,
                                  std::function<void(std::optional<QByteArray>)> done)
{
    artworkRequests.append(trackID);
    std::optional<QByteArray> image;
    // An image is given only for the track the reading names now, even if `artworks` also holds
    // others.
    if (const Player *p = player(process); p && p->reading && p->reading->artworkTrackID == trackID
        && artworks.contains(trackID))
        image = artworks.value(trackID);
    reply([done, image] { done(image); });
}

void FakePlayerTransport::send(const NimboPlayerCommand &command, const NimboPlayerProcess &process,
                               std::function<void(bool)> done)
{
    sentCommands.append({command, process});
    Player *p = player(process);
    bool ok = p && p->reading && p->acceptsCommands && p->access == NimboPlayerAccess::granted;
    if (ok) {
        NimboPlayerState &state = p->reading->state;
        switch (command.kind) {
        case NimboPlayerCommand::Kind::setMuted:
            ok = p->reading->nativeMute;
            if (ok)
                state.isMuted = command.muted;
            break;
        case NimboPlayerCommand::Kind::setVolume:
            ok = state.volume.has_value();
            if (ok) {
                // Level 35 becomes 0.35 and level 150 becomes 1.0. Without a native mute, silence
                // counts as muted: level 0 sets isMuted and a higher level clears it.
                state.volume = std::clamp(command.level, 0, 100) / 100.0;
                if (!p->reading->nativeMute)
                    state.isMuted = *state.volume == 0;
            }
            break;
        case NimboPlayerCommand::Kind::seek:
            // A seek meant for another track than the current one is refused.
            ok = state.progress && state.progress->seekTrackID == command.trackID;
            if (ok)
                state.progress->position = command.position;
            break;
        case NimboPlayerCommand::Kind::playPause:
            state.isPlaying = !state.isPlaying;
            break;
        // Accepted, but the reading stays as it is; a test that wants another track sets it
        // itself.
        case NimboPlayerCommand::Kind::previous:
        case NimboPlayerCommand::Kind::next:
            break;
        }
    }
    reply([done, ok] { done(ok); });
}
