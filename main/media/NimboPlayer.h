#pragma once

#include "platform/PlayerTransport.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// The model behind the player card: finds which supported player runs and
// what it plays, publishes one state (or none), and carries the card's
// actions back to the player. Polls only while active. Main thread only.
class NimboPlayer : public QObject
{
    Q_OBJECT
public:
    NimboPlayer(PlayerTransport &transport, Clock &clock, double refreshInterval, double resumeWindow,
                QObject *parent = nullptr);
    ~NimboPlayer() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Artwork, progress and seeking: on exactly for the album presentation.
    void setArtworkEnabled(bool enabled);
    bool artworkEnabled() const { return m_artworkEnabled; }
    void perform(const NimboPlayerAction &action);
    // Queries (asking false) or requests the permission of every running
    // player; reports through onAccessChange, then calls onCompletion.
    void updateAccess(bool asking, std::function<void()> onCompletion = {});
    bool isRequestingAccess() const { return m_isRequestingAccess; }

    const std::optional<NimboPlayerState> &state() const { return m_state; }
    const std::optional<NimboPlayerProcess> &process() const { return m_process; }

    std::function<void(const std::optional<NimboPlayerState> &)> onChange;
    std::function<void(NimboPlayerAccess)> onAccessChange;

    static constexpr int maximumQueuedActions = 16;
    static constexpr int artworkCacheSize = 8;
    // A failed artwork lookup is not repeated for this long (seconds).
    static constexpr double artworkRetryDelay = 15;

private:
    struct ArtworkCacheEntry
    {
        NimboPlayerProcess process;
        QString trackID;
        std::optional<QByteArray> image;
        double checkedAt = 0;
    };
    struct QueuedAction
    {
        NimboPlayerAction action;
        NimboPlayerProcess process;
    };
    struct AudibleVolume
    {
        NimboPlayerProcess process;
        int volume = 0;
    };
    struct Candidate
    {
        NimboPlayerPlayback playback;
        NimboPlayerProcess process;
    };

    void collectAccess(int task, bool asking, QList<NimboPlayerProcess> players, QList<NimboPlayerAccess> results,
                       std::function<void()> onCompletion);
    void refresh();
    void startWork();
    void workLoop(int generation);
    void poll(int generation, std::function<void()> done);
    void pollCandidate(int generation, QList<NimboPlayerProcess> candidates, int index,
                       std::optional<Candidate> fallback, std::function<void()> done);
    void run(const NimboPlayerAction &action, const NimboPlayerProcess &process, int generation,
             std::function<void(bool)> done);
    void afterCommand(const NimboPlayerCommand &command, bool volumeChange, const NimboPlayerState &state,
                      bool nativeMute, const NimboPlayerProcess &process, int generation,
                      std::function<void(bool)> done);
    void present(const NimboPlayerPlayback &playback, const NimboPlayerProcess &process, int generation,
                 std::function<void()> done);
    void update(const std::optional<NimboPlayerPlayback> &playback, const std::optional<NimboPlayerProcess> &process);
    void schedulePoll();
    void stopTimer();
    bool resumeWindowOpen() const;

    PlayerTransport &m_transport;
    Clock &m_clock;
    double m_refreshInterval;
    double m_resumeWindow;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_working = false;
    int m_accessTask = 0;
    bool m_isRequestingAccess = false;
    int m_generation = 0;
    bool m_active = false;
    bool m_shouldRefresh = false;
    std::optional<NimboPlayerProcess> m_process;
    std::optional<NimboPlayerPlayback> m_playback;
    std::optional<QDateTime> m_pausedUntil;
    bool m_artworkEnabled = false;
    QList<ArtworkCacheEntry> m_artworkCache;
    std::optional<AudibleVolume> m_audibleVolume;
    QList<QueuedAction> m_actions;
    std::optional<NimboPlayerState> m_state;
};
