#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The outside music players the card can show, and the readings and commands
// that travel between the now-playing engine and them.

enum class NimboPlayerSource { music, spotify };

// In the order running players are reported (Music first).
inline constexpr NimboPlayerSource kNimboPlayerSources[] = {NimboPlayerSource::music, NimboPlayerSource::spotify};

// The identifier the source is known by (kept from the players' own naming,
// so stored and reported values stay stable).
QString nimboPlayerSourceIdentifier(NimboPlayerSource source);
// The name the card shows for the player.
QString nimboPlayerSourceName(NimboPlayerSource source);

struct NimboPlayerProcess
{
    NimboPlayerSource source = NimboPlayerSource::music;
    qint32 pid = 0;
    bool operator==(const NimboPlayerProcess &) const = default;
};

struct NimboPlayerProgress
{
    double position = 0;
    double duration = 0;
    // System uptime when the position was read.
    double sampledAt = 0;
    // The track a seek must name; absent makes the timeline display-only.
    std::optional<QString> seekTrackID;
    bool operator==(const NimboPlayerProgress &) const = default;
};

struct NimboPlayerState
{
    NimboPlayerSource source = NimboPlayerSource::music;
    QString title;
    QString artist;
    bool isPlaying = false;
    // 0...1; absent when the player has no readable volume.
    std::optional<double> volume;
    bool isMuted = false;
    // An encoded picture (JPEG thumbnail); the engine fills it.
    std::optional<QByteArray> artwork;
    std::optional<NimboPlayerProgress> progress;
    // The name the player gives itself; empty: the source's name.
    QString playerName;
    bool operator==(const NimboPlayerState &) const = default;

    QString shownPlayerName() const { return playerName.isEmpty() ? nimboPlayerSourceName(source) : playerName; }
};

struct NimboPlayerPlayback
{
    NimboPlayerState state;
    // The player can be muted without touching its volume.
    bool nativeMute = false;
    std::optional<QString> artworkTrackID;
    bool operator==(const NimboPlayerPlayback &) const = default;
};

// What the user asked for on the card.
struct NimboPlayerAction
{
    enum class Kind { volume, seek, playPause, previous, next, mute };
    Kind kind = Kind::playPause;
    // The volume (0...1) or the seek position in seconds.
    double value = 0;
    // The track the card showed when seeking.
    QString trackID;

    static NimboPlayerAction volume(double v) { return {Kind::volume, v, {}}; }
    static NimboPlayerAction seek(double position, const QString &trackID) { return {Kind::seek, position, trackID}; }
    static NimboPlayerAction make(Kind kind) { return {kind, 0, {}}; }
    bool operator==(const NimboPlayerAction &) const = default;
};

// What is sent to a player.
struct NimboPlayerCommand
{
    enum class Kind { setMuted, setVolume, seek, playPause, previous, next };
    Kind kind = Kind::playPause;
    bool muted = false;
    // Percent, 0...100 once sent.
    int level = 0;
    double position = 0;
    QString trackID;

    static NimboPlayerCommand setMuted(bool b) { return {Kind::setMuted, b, 0, 0, {}}; }
    static NimboPlayerCommand setVolume(int level) { return {Kind::setVolume, false, level, 0, {}}; }
    static NimboPlayerCommand seek(double position, const QString &trackID)
    {
        return {Kind::seek, false, 0, position, trackID};
    }
    static NimboPlayerCommand make(Kind kind) { return {kind, false, 0, 0, {}}; }
    bool operator==(const NimboPlayerCommand &) const = default;
};

enum class NimboPlayerAccess { noRunningPlayer, needsAuthorization, granted, denied, unavailable };

// Reads and drives the running players. Every operation answers later, on the
// main thread, never from inside the call; conversations with the players run
// one at a time.
class PlayerTransport
{
public:
    virtual ~PlayerTransport() = default;

    // At most one process per source, in source order.
    virtual void runningPlayers(std::function<void(QList<NimboPlayerProcess>)> done) = 0;
    virtual void access(const NimboPlayerProcess &process, bool asking,
                        std::function<void(NimboPlayerAccess)> done) = 0;
    // Nothing when the player cannot be read, or is neither playing nor (with
    // includePaused) paused. Progress and track identities only with
    // includeArtworkIdentity.
    virtual void playback(const NimboPlayerProcess &process, bool includePaused, bool includeArtworkIdentity,
                          std::function<void(std::optional<NimboPlayerPlayback>)> done) = 0;
    // A small encoded picture of the current track, only while it still has
    // the given identity.
    virtual void artwork(const NimboPlayerProcess &process, const QString &trackID,
                         std::function<void(std::optional<QByteArray>)> done) = 0;
    // True only when the player accepted the command.
    virtual void send(const NimboPlayerCommand &command, const NimboPlayerProcess &process,
                      std::function<void(bool)> done) = 0;
};
