/*
 * Runs one asynchronous loop that switches between polling the transport for a playing player and
 * sending it the card's queued actions. refresh and perform only leave work behind and start the
 * loop if it is idle; workLoop takes a poll first, then one action, and arms a timer for the next
 * poll when nothing is left. Each step ends by calling its done callback, which re-enters the
 * loop, so a path that forgets done stalls it until the model is deactivated. setActive raises
 * m_generation, and callbacks compare it so that late answers from an earlier activation change
 * nothing. update alone replaces the shown player and calls onChange.
 */
#include "main/media/NimboPlayer.h"

#include "platform/Clock.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer, halves away from zero.
int roundedPercent(double fraction)
{
    return int(std::round(fraction * 100.0));
}

NimboPlayerPlayback withoutArtworkAndProgress(NimboPlayerPlayback playback)
{
    playback.state.artwork.reset();
    playback.state.progress.reset();
    return playback;
}

} // namespace

// Keeps references to the transport and the clock, so both must outlive this object. Nothing is
// polled until setActive(true).
NimboPlayer::NimboPlayer(PlayerTransport &transport, Clock &clock, double refreshInterval, double resumeWindow,
                         QObject *parent)
    : QObject(parent), m_transport(transport), m_clock(clock), m_refreshInterval(refreshInterval),
      m_resumeWindow(resumeWindow)
{
}

// Defined here because the header only forward-declares ClockTimer, and the unique_ptr needs the
// complete type to delete it.
NimboPlayer::~NimboPlayer() = default;

void NimboPlayer::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    ++m_generation;
    stopTimer();
    if (active) {
        refresh();
        return;
    }
    // Results of the running work arrive for an older generation and are dropped.
    m_working = false;
    m_shouldRefresh = false;
    m_actions.clear();
    m_pausedUntil.reset();
    m_artworkCache.clear();
    // Publishes an empty state if one was shown. m_audibleVolume is kept, so unmuting after a
    // later activation can still restore the level.
    update(std::nullopt, std::nullopt);
}

void NimboPlayer::setArtworkEnabled(bool enabled)
{
    if (enabled == m_artworkEnabled)
        return;
    m_artworkEnabled = enabled;
    // Strips the shown state at once instead of leaving picture and progress visible until the
    // poll below answers.
    if (!enabled && m_playback)
        update(withoutArtworkAndProgress(*m_playback), m_process);
    refresh();
}

void NimboPlayer::perform(const NimboPlayerAction &action)
{
    if (!m_active || !m_playback || !m_process)
        return;
    if (action.kind == NimboPlayerAction::Kind::volume) {
        // A NaN would get past the limits in run, and converting it to int is undefined.
        if (!std::isfinite(action.value))
            return;
        // A dragged slider leaves only its latest value waiting.
        if (!m_actions.isEmpty() && m_actions.last().action.kind == NimboPlayerAction::Kind::volume
            && m_actions.last().process == *m_process)
            m_actions.removeLast();
    }
    // The replacement above comes first, so a full queue still takes a newer slider value if it
    // ends with one for the same player. Other actions beyond 16 are dropped.
    if (m_actions.size() >= maximumQueuedActions)
        return;
    // The action is tied to the player shown now; run drops it if another one is shown when its
    // turn comes.
    m_actions.append({action, *m_process});
    startWork();
}

void NimboPlayer::updateAccess(bool asking, std::function<void()> onCompletion)
{
    // A newer query cancels the running one, which then reports nothing.
    const int task = ++m_accessTask;
    m_isRequestingAccess = asking;
    QPointer<NimboPlayer> self(this);
    m_transport.runningPlayers([self, task, asking, onCompletion](QList<NimboPlayerProcess> players) {
        if (self && self->m_accessTask == task)
            self->collectAccess(task, asking, players, {}, onCompletion);
    });
}

// Asks one player at a time: results.size() is the index of the next one, and the callback appends
// its answer and calls this again. With three players and one result, players.at(1) is asked next.
void NimboPlayer::collectAccess(int task, bool asking, QList<NimboPlayerProcess> players,
                                QList<NimboPlayerAccess> results, std::function<void()> onCompletion)
{
    if (results.size() < players.size()) {
        QPointer<NimboPlayer> self(this);
        const NimboPlayerProcess player = players.at(results.size());
        m_transport.access(player, asking, [=](NimboPlayerAccess access) mutable {
            if (!self || self->m_accessTask != task)
                return;
            results.append(access);
            self->collectAccess(task, asking, players, results, onCompletion);
        });
        return;
    }
    // Later entries of the list below override earlier ones, so denied and granted together give
    // granted. With no players the value stays noRunningPlayer.
    NimboPlayerAccess merged = NimboPlayerAccess::noRunningPlayer;
    for (NimboPlayerAccess candidate : {NimboPlayerAccess::unavailable, NimboPlayerAccess::denied,
                                        NimboPlayerAccess::needsAuthorization, NimboPlayerAccess::granted}) {
        if (results.contains(candidate))
            merged = candidate;
    }
    m_accessTask = 0;
    m_isRequestingAccess = false;
    // onAccessChange may delete this object, so refresh depends on the guard; onCompletion is a
    // parameter and can still be called.
    QPointer<NimboPlayer> self(this);
    if (onAccessChange)
        onAccessChange(merged);
    if (asking && self)
        refresh();
    if (onCompletion)
        onCompletion();
}

void NimboPlayer::refresh()
{
    if (!m_active)
        return;
    m_shouldRefresh = true;
    startWork();
}

void NimboPlayer::startWork()
{
    // A running loop picks up new flags and actions by itself, so a second one must not start
    // beside it.
    if (m_working)
        return;
    m_working = true;
    workLoop(m_generation);
}

void NimboPlayer::workLoop(int generation)
{
    QPointer<NimboPlayer> self(this);
    if (m_active && m_generation == generation) {
        // Polling goes before actions, and an accepted command sets this flag again. Two queued
        // mute presses are therefore separated by a poll, and the second is judged by freshly read
        // state.
        if (m_shouldRefresh) {
            stopTimer();
            m_shouldRefresh = false;
            poll(generation, [self, generation] {
                if (self)
                    self->workLoop(generation);
            });
            return;
        }
        if (!m_actions.isEmpty()) {
            const QueuedAction entry = m_actions.takeFirst();
            run(entry.action, entry.process, generation, [self, generation](bool accepted) {
                if (!self)
                    return;
                // Every accepted command is followed by a poll.
                if (accepted && self->m_generation == generation)
                    self->m_shouldRefresh = true;
                self->workLoop(generation);
            });
            return;
        }
    }
    // m_working now belongs to the newer generation; clearing it here would let a second loop
    // start beside that one.
    if (m_generation != generation)
        return;
    m_working = false;
    if (m_active)
        schedulePoll();
}

bool NimboPlayer::resumeWindowOpen() const
{
    return m_pausedUntil && *m_pausedUntil > m_clock.now();
}

void NimboPlayer::poll(int generation, std::function<void()> done)
{
    QPointer<NimboPlayer> self(this);
    m_transport.runningPlayers([self, generation, done](QList<NimboPlayerProcess> players) {
        if (!self)
            return;
        if (self->m_generation != generation) {
            done();
            return;
        }
        // The player already shown is asked first; the others keep source order.
        if (self->m_process) {
            // With C shown, the order A, B, C becomes C, A, B. A shown player that no longer runs
            // gives -1 and leaves the order alone.
            const qsizetype at = players.indexOf(*self->m_process);
            if (at > 0)
                players.move(at, 0);
        }
        if (players.isEmpty()) {
            self->m_pausedUntil.reset();
            self->update(std::nullopt, std::nullopt);
            done();
            return;
        }
        self->pollCandidate(generation, players, 0, std::nullopt, done);
    });
}

// Walks the list by calling itself with index + 1 after an answer. The first playing player is
// presented and ends the walk; a paused reading of the shown player is carried along as fallback,
// used only when nobody plays.
void NimboPlayer::pollCandidate(int generation, QList<NimboPlayerProcess> candidates, int index,
                                std::optional<Candidate> fallback, std::function<void()> done)
{
    if (index >= candidates.size()) {
        // A paused player stays only while it is the one shown and the album
        // presentation or a pause from the card keeps it.
        if (fallback && (m_artworkEnabled || resumeWindowOpen())) {
            present(fallback->playback, fallback->process, generation, done);
            return;
        }
        m_pausedUntil.reset();
        update(std::nullopt, std::nullopt);
        done();
        return;
    }
    const NimboPlayerProcess candidate = candidates.at(index);
    // Captured with the request so that its answer is judged by what was asked. The window can
    // close while answers are pending, which is why the end of the walk checks it again.
    const bool includePaused = m_process == candidate && (m_artworkEnabled || resumeWindowOpen());
    QPointer<NimboPlayer> self(this);
    m_transport.playback(
        candidate, includePaused, m_artworkEnabled,
        [self, generation, candidates, index, fallback, done, candidate,
         includePaused](std::optional<NimboPlayerPlayback> reading) {
            if (!self)
                return;
            if (self->m_generation != generation) {
                done();
                return;
            }
            if (reading && reading->state.isPlaying) {
                // The pause deadline belonged to the player shown before and must not keep this
                // one on the card.
                if (self->m_process != candidate)
                    self->m_pausedUntil.reset();
                self->present(*reading, candidate, generation, done);
                return;
            }
            std::optional<Candidate> next = fallback;
            if (reading && includePaused)
                next = Candidate{*reading, candidate};
            self->pollCandidate(generation, candidates, index + 1, next, done);
        });
}

// Shows a reading with artwork from the cache or a new lookup. During a lookup done is held back
// until the answer, so queued actions wait for it.
void NimboPlayer::present(const NimboPlayerPlayback &playback, const NimboPlayerProcess &process, int generation,
                          std::function<void()> done)
{
    if (!m_artworkEnabled) {
        update(withoutArtworkAndProgress(playback), process);
        done();
        return;
    }
    if (!playback.artworkTrackID) {
        update(playback, process);
        done();
        return;
    }
    const QString trackID = *playback.artworkTrackID;
    const double now = m_clock.uptime();
    for (const ArtworkCacheEntry &entry : std::as_const(m_artworkCache)) {
        if (entry.process != process || entry.trackID != trackID)
            continue;
        if (entry.image) {
            NimboPlayerPlayback shown = playback;
            shown.state.artwork = entry.image;
            update(shown, process);
            done();
            return;
        }
        // An entry without an image records a failed lookup. Checked at 100 s, it blocks another
        // try until 115 s; after that the code below asks again.
        if (now - entry.checkedAt < artworkRetryDelay) {
            NimboPlayerPlayback shown = playback;
            shown.state.artwork.reset();
            update(shown, process);
            done();
            return;
        }
    }
    // Title and controls show while the picture loads.
    NimboPlayerPlayback shown = playback;
    shown.state.artwork.reset();
    update(shown, process);

    QPointer<NimboPlayer> self(this);
    m_transport.artwork(process, trackID,
                        [self, generation, process, trackID, shown, done](std::optional<QByteArray> image) {
                            if (!self)
                                return;
                            if (self->m_generation != generation) {
                                done();
                                return;
                            }
                            auto &cache = self->m_artworkCache;
                            // Keeps one entry per player and track when a failed lookup is
                            // retried. The new entry goes to the end, so a ninth one pushes out
                            // the entry stored longest ago.
                            cache.removeIf([&](const ArtworkCacheEntry &e) {
                                return e.process == process && e.trackID == trackID;
                            });
                            cache.append({process, trackID, image, self->m_clock.uptime()});
                            if (cache.size() > artworkCacheSize)
                                cache.removeFirst();
                            // Artwork may have been switched off during the lookup. The image
                            // stays cached, but showing it would undo the stripped state.
                            if (self->m_artworkEnabled) {
                                NimboPlayerPlayback withImage = shown;
                                withImage.state.artwork = image;
                                self->update(withImage, process);
                            }
                            done();
                        });
}

void NimboPlayer::update(const std::optional<NimboPlayerPlayback> &playback,
                         const std::optional<NimboPlayerProcess> &process)
{
    // Process and playback are replaced even when the published state turns out equal, because run
    // checks them. onChange comes last, so a listener sees the new values.
    m_process = process;
    m_playback = playback;
    std::optional<NimboPlayerState> newState;
    if (playback)
        newState = playback->state;
    // Volume 0 is skipped, so the last audible level survives muting. At least 1 is stored: 0.003
    // rounds to 0, and restoring that would leave the player silent.
    if (process && playback && playback->state.volume && *playback->state.volume > 0)
        m_audibleVolume = AudibleVolume{*process, std::max(1, roundedPercent(*playback->state.volume))};
    if (newState == m_state)
        return;
    m_state = newState;
    if (onChange)
        onChange(m_state);
}

void NimboPlayer::run(const NimboPlayerAction &action, const NimboPlayerProcess &process, int generation,
                      std::function<void(bool)> done)
{
    if (!m_process || *m_process != process || !m_playback) {
        done(false);
        return;
    }
    const NimboPlayerState state = m_playback->state;
    const bool nativeMute = m_playback->nativeMute;
    NimboPlayerCommand command;
    bool volumeChange = false;
    switch (action.kind) {
    case NimboPlayerAction::Kind::volume: {
        if (!state.volume) {
            done(false);
            return;
        }
        // Limits the value before rounding: 1.4 gives 100, 0.426 gives 43.
        const int level = action.value <= 0 ? 0 : roundedPercent(std::min(action.value, 1.0));
        command = NimboPlayerCommand::setVolume(level);
        volumeChange = true;
        break;
    }
    case NimboPlayerAction::Kind::seek: {
        // The position is meant for one track, so the seek is refused if the shown track has
        // changed since the action was made.
        if (!std::isfinite(action.value) || !m_artworkEnabled || !state.progress || !state.progress->seekTrackID
            || *state.progress->seekTrackID != action.trackID) {
            done(false);
            return;
        }
        // With a duration of 240, a value of 250 becomes 240 and -5 becomes 0.
        command = NimboPlayerCommand::seek(std::min(std::max(action.value, 0.0), state.progress->duration),
                                           action.trackID);
        break;
    }
    case NimboPlayerAction::Kind::playPause:
        command = NimboPlayerCommand::make(NimboPlayerCommand::Kind::playPause);
        break;
    case NimboPlayerAction::Kind::previous:
        command = NimboPlayerCommand::make(NimboPlayerCommand::Kind::previous);
        break;
    case NimboPlayerAction::Kind::next:
        command = NimboPlayerCommand::make(NimboPlayerCommand::Kind::next);
        break;
    // A native mute is toggled when the volume is unknown or not zero. At volume 0 lifting the
    // mute alone would stay silent, so the last branch works through the level instead.
    case NimboPlayerAction::Kind::mute:
        if (!state.volume) {
            if (!nativeMute) {
                done(false);
                return;
            }
            command = NimboPlayerCommand::setMuted(!state.isMuted);
        } else if (*state.volume != 0 && nativeMute) {
            command = NimboPlayerCommand::setMuted(!state.isMuted);
        } else {
            // Without a mute of its own the player is muted through its volume.
            const int restore = m_audibleVolume && m_audibleVolume->process == process ? m_audibleVolume->volume : 50;
            // Muted at 70, the player is sent 0; the next press sends the remembered 70, or 50 if
            // no level is known for this player.
            command = NimboPlayerCommand::setVolume(state.isMuted ? restore : 0);
            volumeChange = true;
        }
        break;
    }
    QPointer<NimboPlayer> self(this);
    m_transport.send(command, process,
                     [self, command, volumeChange, state, nativeMute, process, generation, done](bool ok) {
                         if (!self)
                             return;
                         if (!ok || self->m_generation != generation) {
                             done(false);
                             return;
                         }
                         self->afterCommand(command, volumeChange, state, nativeMute, process, generation, done);
                     });
}

void NimboPlayer::afterCommand(const NimboPlayerCommand &command, bool volumeChange, const NimboPlayerState &state,
                               bool nativeMute, const NimboPlayerProcess &process, int generation,
                               std::function<void(bool)> done)
{
    // state dates from before the command, so isPlaying means the player has just been paused. A
    // window of 30 s then keeps it on the card for 30 s, even without the album presentation.
    if (command.kind == NimboPlayerCommand::Kind::playPause) {
        if (state.isPlaying)
            m_pausedUntil = m_clock.now().addMSecs(qint64(m_resumeWindow * 1000));
        else
            m_pausedUntil.reset();
    }
    // Level 0 leaves here without being remembered, so the earlier level remains for unmuting.
    if (!volumeChange || command.level < 1) {
        done(true);
        return;
    }
    QPointer<NimboPlayer> self(this);
    auto remember = [self, process, generation, level = command.level, done] {
        if (!self)
            return;
        if (self->m_generation == generation)
            self->m_audibleVolume = AudibleVolume{process, level};
        done(true);
    };
    // A natively muted player could stay silent at its new level, so the mute is lifted too. That
    // result is ignored, as the volume command itself was accepted.
    if (nativeMute && state.isMuted) {
        m_transport.send(NimboPlayerCommand::setMuted(false), process, [remember](bool) { remember(); });
        return;
    }
    remember();
}

void NimboPlayer::schedulePoll()
{
    double delay = m_refreshInterval;
    // Polls at the pause deadline if that comes before the usual interval, so a paused player
    // leaves the card on time: 0.4 s left and an interval of 2 s give 400 ms. The floor is 50 ms.
    if (!m_artworkEnabled && m_pausedUntil) {
        const double left = double(m_clock.now().msecsTo(*m_pausedUntil)) / 1000.0;
        delay = std::min(std::max(left, 0.05), m_refreshInterval);
    }
    stopTimer();
    m_timer = m_clock.createTimer();
    // Fires once; the next timer is armed only after the loop has run dry, so slow answers cannot
    // pile up polls.
    m_timer->setSingleShot(true);
    QPointer<NimboPlayer> self(this);
    connect(m_timer.get(), &ClockTimer::timeout, this, [self] {
        if (self)
            self->refresh();
    });
    m_timer->start(qint64(std::llround(delay * 1000)));
}

void NimboPlayer::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // It may be the timer whose timeout is being delivered.
    m_timer.release()->deleteLater();
}
