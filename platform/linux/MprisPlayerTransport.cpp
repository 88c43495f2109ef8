/*
 * Finds the players on the given bus, reads what they play, fetches cover pictures and carries out
 * commands, handing results to callbacks. runningPlayers has to come first: it stores one bus name
 * per source in m_names, and context turns that name into the unique connection that the other
 * conversations talk to. These conversations run as jobs on m_queue, whose single thread lets the
 * worker-only maps go without a lock. Identities link the jobs: playback hands one out, and
 * artwork and seek act only while the current track still yields the same one.
 */
#include "platform/linux/MprisPlayerTransport.h"

#include "platform/Clock.h"
#include "platform/NimboPlayerTrack.h"
#include "platform/WebTransfer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kMprisPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kMprisPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kMprisNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// A picture fetched over the network may take this long in all.
constexpr int kMprisArtworkFetchTimeout = 10000;

QVariant mprisPlain(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>())
        return mprisPlain(value.value<QDBusVariant>().variant());
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map;
            argument >> map;
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = mprisPlain(it.value());
            return map;
        }
        if (argument.currentType() == QDBusArgument::ArrayType) {
            QStringList list;
            argument >> list;
            return list;
        }
    }
    return value;
}

std::optional<double> mprisNumber(const QVariant &value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return d;
}

// Joins a list of two artists A and B into "A, B"; a missing key gives an empty string. The
// metadata must have gone through mprisPlain, or the list is not yet a QStringList.
QString mprisText(const QVariantMap &metadata, const QString &key)
{
    const QVariant value = metadata.value(key);
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// Takes an id sent as an object path or as a plain string. NoTrack is a valid path but names no
// track, so it counts as absent, as an empty id does.
std::optional<QString> mprisTrackPath(const QVariantMap &metadata)
{
    const QVariant value = metadata.value(QStringLiteral("mpris:trackid"));
    QString path = value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path() : value.toString();
    if (path.isEmpty() || path == kMprisNoTrack)
        return std::nullopt;
    return path;
}

// MPRIS gives the length in microseconds and the callers want seconds: 215000000 becomes 215.0.
// The range is not checked here; readPlayback does that before it reports progress.
std::optional<double> mprisTrackDuration(const QVariantMap &metadata)
{
    const std::optional<double> length = mprisNumber(metadata.value(QStringLiteral("mpris:length")));
    if (!length)
        return std::nullopt;
    return *length / 1e6;
}

} // namespace

// One thread per pool keeps the jobs of m_queue in order and its maps free of concurrent access. A
// higher count there would need locks around m_names, m_lastPlayed and both caches.
MprisPlayerTransport::MprisPlayerTransport(const QDBusConnection &bus, Clock &clock, const QString &prefix,
                                           QObject *parent)
    : QObject(parent), m_bus(bus), m_clock(clock), m_prefix(prefix)
{
    m_queue.setMaxThreadCount(1);
    m_artworkQueue.setMaxThreadCount(1);
}

// Jobs hold a raw pointer to this object, so the running ones must end before the members go.
// Clearing first drops the jobs that have not begun, and their callbacks are never called. The
// wait can last as long as the bus calls or the download in progress.
MprisPlayerTransport::~MprisPlayerTransport()
{
    m_queue.clear();
    m_artworkQueue.clear();
    m_queue.waitForDone();
    m_artworkQueue.waitForDone();
}

// The match needs the whole word or a following dot: "spotify" and "spotify.instance42" are
// Spotify, while "spotifyd" and "vlc" fall to music.
NimboPlayerSource MprisPlayerTransport::sourceOf(const QString &suffix)
{
    if (suffix == QLatin1String("spotify") || suffix.startsWith(QLatin1String("spotify.")))
        return NimboPlayerSource::spotify;
    return NimboPlayerSource::music;
}

// Judges the picture address a player puts in its metadata. A file address that names another
// machine is refused, as are http and a bare path without a scheme.
bool MprisPlayerTransport::isAllowedArtworkUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("file"))
        return url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Queues a conversation with a player. Result must be spelled out at the call, since it cannot be
// deduced from a lambda.
template<typename Result>
void MprisPlayerTransport::run(std::function<Result()> body, std::function<void(Result)> done)
{
    runOn(m_queue, std::move(body), std::move(done));
}

// Runs body on a thread of the pool, then done on the thread this object lives in, by a queued
// call. Worker-only state may be used in body but not in done. If the transport has gone by then,
// done is not called at all.
template<typename Result>
void MprisPlayerTransport::runOn(QThreadPool &pool, std::function<Result()> body, std::function<void(Result)> done)
{
    QPointer<MprisPlayerTransport> self(this);
    pool.start([self, this, body, done] {
        Result result = body();
        QMetaObject::invokeMethod(this, [self, done, result] {
            if (self)
                done(result);
        }, Qt::QueuedConnection);
    });
}

// Asks the bus daemon, not the player, which process owns a name; well-known and unique names both
// work. An error, a timeout or a pid of 0 gives no value.
std::optional<qint32> MprisPlayerTransport::processOf(const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    message << name;
    const QDBusReply<uint> reply = m_bus.call(message, QDBus::Block, callTimeout);
    if (!reply.isValid() || reply.value() == 0)
        return std::nullopt;
    return qint32(reply.value());
}

// Settles for at most one player per source, which becomes that source's entry in m_names. A
// failed listing gives an empty list and leaves the maps as they were.
void MprisPlayerTransport::runningPlayers(std::function<void(QList<NimboPlayerProcess>)> done)
{
    run<QList<NimboPlayerProcess>>([this] {
        QList<NimboPlayerProcess> players;
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
        const QDBusReply<QStringList> reply = m_bus.call(message, QDBus::Block, callTimeout);
        if (!reply.isValid())
            return players;
        QStringList names;
        for (const QString &name : reply.value()) {
            if (name.startsWith(m_prefix) && name.size() > m_prefix.size())
                names.append(name);
        }
        // choiceOrder sorts stably, so this alphabetical order decides between players that rank
        // the same.
        names.sort();
        m_lastPlayed.removeIf([&](QMap<QString, double>::iterator seen) { return !names.contains(seen.key()); });
        for (NimboPlayerSource source : kNimboPlayerSources) {
            QStringList candidates;
            for (const QString &name : std::as_const(names))
                if (sourceOf(name.mid(m_prefix.size())) == source)
                    candidates.append(name);
            for (const QString &name : choiceOrder(source, candidates)) {
                // A player may quit between the listing and this question. It then has no pid, and
                // the next candidate gets its turn.
                if (const std::optional<qint32> pid = processOf(name)) {
                    players.append({source, *pid});
                    // The caches are checked against the pid only, and one process may own two bus
                    // names, so a change of name has to clear them too.
                    if (m_names.value(source) != name) {
                        // Another player stands for the source: what was learnt of the last one is not its.
                        m_dictionaries.remove(source);
                        m_playerNames.remove(source);
                        m_names.insert(source, name);
                    }
                    break;
                }
            }
        }
        return players;
    }, std::move(done));
}

// Asks each candidate for its status, one bus call apiece, and sorts by the answers. A single
// candidate is returned unasked, so its time in m_lastPlayed is not updated.
QStringList MprisPlayerTransport::choiceOrder(NimboPlayerSource source, const QStringList &candidates)
{
    if (candidates.size() < 2)
        return candidates;
    const double now = m_clock.uptime();
    QStringList playing;
    for (const QString &name : candidates) {
        QDBusMessage message = QDBusMessage::createMethodCall(name, kMprisPath, kMprisPropertiesInterface,
                                                              QStringLiteral("Get"));
        message << kMprisPlayerInterface << QStringLiteral("PlaybackStatus");
        const QDBusMessage answer = m_bus.call(message, QDBus::Block, callTimeout);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
            && mprisPlain(answer.arguments().first()).toString() == QLatin1String("Playing")) {
            playing.append(name);
            m_lastPlayed.insert(name, now);
        }
    }
    const QString shown = m_names.value(source);
    // The player shown keeps the card while it plays or nothing else does.
    const auto rank = [&](const QString &name) {
        // Tuples compare from left to right and the greatest comes first. Say A is shown: if A is
        // paused and B plays, B leads on the first field; if both play, A leads on the second; if
        // neither plays, the later time in m_lastPlayed decides, and being shown only breaks a
        // tie. A player never seen playing gets minus infinity and ranks below one that was.
        return std::make_tuple(playing.contains(name), name == shown && playing.contains(name),
                               m_lastPlayed.value(name, -INFINITY), name == shown);
    };
    QStringList order = candidates;
    std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) { return rank(a) > rank(b); });
    return order;
}

// Checks that the process the caller knows still stands behind the source's name. There is no
// context if the name is unknown or unowned, if the pid differs or cannot be read, or if the
// player interface does not answer.
std::optional<MprisPlayerTransport::Context> MprisPlayerTransport::context(const NimboPlayerProcess &process)
{
    const QString name = m_names.value(process.source);
    if (name.isEmpty())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    message << name;
    const QDBusReply<QString> owner = m_bus.call(message, QDBus::Block, callTimeout);
    if (!owner.isValid())
        return std::nullopt;
    // The name may have passed to another program under the same number: only
    // the process the card showed is spoken to, through its own connection.
    if (processOf(owner.value()) != process.pid)
        return std::nullopt;
    // The unique name belongs to this one connection and is not given out again, so later calls
    // fail if the player quits instead of reaching its successor.
    const Context context{owner.value()};
    const auto cached = m_dictionaries.find(process.source);
    if (cached != m_dictionaries.end() && cached->first == process.pid)
        return cached->second ? std::optional<Context>(context) : std::nullopt;
    // Read once per process: a player without the player interface stays unusable.
    QDBusMessage probe = QDBusMessage::createMethodCall(context.peer, kMprisPath, kMprisPropertiesInterface,
                                                        QStringLiteral("Get"));
    probe << kMprisPlayerInterface << QStringLiteral("PlaybackStatus");
    const QDBusMessage answer = m_bus.call(probe, QDBus::Block, callTimeout);
    // Any outcome but a reply, a timeout included, is stored as unusable and holds until the pid
    // or the chosen name changes.
    const bool usable = answer.type() == QDBusMessage::ReplyMessage;
    m_dictionaries.insert(process.source, {process.pid, usable});
    return usable ? std::optional<Context>(context) : std::nullopt;
}

// Fetches the properties in one call, so that status, metadata and position come from one answer.
// A missing volume or position stays unset, a missing CanSeek means false and a missing CanControl
// true.
std::optional<MprisPlayerTransport::Reading> MprisPlayerTransport::read(const Context &context)
{
    QDBusMessage message = QDBusMessage::createMethodCall(context.peer, kMprisPath, kMprisPropertiesInterface,
                                                          QStringLiteral("GetAll"));
    message << kMprisPlayerInterface;
    const QDBusMessage answer = m_bus.call(message, QDBus::Block, callTimeout);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap properties = mprisPlain(answer.arguments().first()).toMap();
    Reading reading;
    reading.status = properties.value(QStringLiteral("PlaybackStatus")).toString();
    reading.metadata = properties.value(QStringLiteral("Metadata")).toMap();
    reading.volume = mprisNumber(properties.value(QStringLiteral("Volume")));
    if (const std::optional<double> position = mprisNumber(properties.value(QStringLiteral("Position"))))
        reading.position = qint64(*position);
    reading.canSeek = properties.value(QStringLiteral("CanSeek")).toBool();
    reading.canControl = properties.value(QStringLiteral("CanControl"), true).toBool();
    return reading;
}

std::optional<QVariantMap> MprisPlayerTransport::metadata(const Context &context)
{
    QDBusMessage message = QDBusMessage::createMethodCall(context.peer, kMprisPath, kMprisPropertiesInterface,
                                                          QStringLiteral("Get"));
    message << kMprisPlayerInterface << QStringLiteral("Metadata");
    const QDBusMessage answer = m_bus.call(message, QDBus::Block, callTimeout);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    return mprisPlain(answer.arguments().first()).toMap();
}

// Names the current track for comparison with an identity handed out earlier. It has to use the
// same inputs as readPlayback, the raw title and artist included, or artwork and seek would refuse
// tracks without a track id. With neither id nor length there is no identity.
std::optional<QString> MprisPlayerTransport::currentIdentity(const QVariantMap &metadata)
{
    if (std::optional<QString> primary = NimboPlayerTrack::primaryIdentity(mprisTrackPath(metadata), std::nullopt))
        return primary;
    const std::optional<double> duration = mprisTrackDuration(metadata);
    if (!duration)
        return std::nullopt;
    return NimboPlayerTrack::metadataIdentity(mprisText(metadata, QStringLiteral("xesam:title")),
                                              mprisText(metadata, QStringLiteral("xesam:artist")),
                                              mprisText(metadata, QStringLiteral("xesam:album")), *duration);
}

// The player's own name ("Identity"), read once per process.
QString MprisPlayerTransport::playerName(const Context &context, const NimboPlayerProcess &process)
{
    const auto known = m_playerNames.constFind(process.source);
    if (known != m_playerNames.constEnd() && known->first == process.pid)
        return known->second;
    QDBusMessage message = QDBusMessage::createMethodCall(context.peer, kMprisPath, kMprisPropertiesInterface,
                                                          QStringLiteral("Get"));
    message << QStringLiteral("org.mpris.MediaPlayer2") << QStringLiteral("Identity");
    const QDBusMessage answer = m_bus.call(message, QDBus::Block, callTimeout);
    QString name;
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
        name = NimboPlayerTrack::text(mprisPlain(answer.arguments().first()).toString()).left(64);
    // A failed call stores the empty name as well, so a player that does not answer is not asked
    // again on later readings.
    m_playerNames.insert(process.source, {process.pid, name});
    return name;
}

bool MprisPlayerTransport::call(const Context &context, const QString &interface, const QString &method,
                                const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(context.peer, kMprisPath, interface, method);
    message.setArguments(args);
    const QDBusMessage answer = m_bus.call(message, QDBus::Block, callTimeout);
    return answer.type() == QDBusMessage::ReplyMessage;
}

// Tells a vanished player from one that cannot be used: no stored name or no owner gives
// noRunningPlayer, while a changed pid or a failed probe gives unavailable. The flag for asking is
// ignored.
void MprisPlayerTransport::access(const NimboPlayerProcess &process, bool, std::function<void(NimboPlayerAccess)> done)
{
    // Nothing to ask the user: a player on the session bus may be driven.
    run<NimboPlayerAccess>([this, process] {
        const QString name = m_names.value(process.source);
        if (name.isEmpty() || !processOf(name))
            return NimboPlayerAccess::noRunningPlayer;
        return context(process) ? NimboPlayerAccess::granted : NimboPlayerAccess::unavailable;
    }, std::move(done));
}

void MprisPlayerTransport::playback(const NimboPlayerProcess &process, bool includePaused, bool includeArtworkIdentity,
                                    std::function<void(std::optional<NimboPlayerPlayback>)> done)
{
    run<std::optional<NimboPlayerPlayback>>(
        [this, process, includePaused, includeArtworkIdentity] {
            return readPlayback(process, includePaused, includeArtworkIdentity);
        },
        std::move(done));
}

// Builds one snapshot from all properties, the player's name and, where an identity is wanted, a
// second look at the metadata. A stopped player gives no value, and neither does a paused one
// unless includePaused is set.
std::optional<NimboPlayerPlayback> MprisPlayerTransport::readPlayback(const NimboPlayerProcess &process,
                                                                      bool includePaused, bool includeArtworkIdentity)
{
    const std::optional<Context> ctx = context(process);
    if (!ctx)
        return std::nullopt;
    const std::optional<Reading> reading = read(*ctx);
    if (!reading)
        return std::nullopt;
    const bool playing = reading->status == QLatin1String("Playing");
    if (!playing && !(includePaused && reading->status == QLatin1String("Paused")))
        return std::nullopt;
    const QVariantMap &meta = reading->metadata;
    const bool identityWanted = includeArtworkIdentity && process.source == NimboPlayerSource::music;
    std::optional<QString> firstIdentity;
    if (identityWanted)
        firstIdentity = NimboPlayerTrack::primaryIdentity(mprisTrackPath(meta), std::nullopt);

    NimboPlayerPlayback playback;
    NimboPlayerState &state = playback.state;
    state.source = process.source;
    const QString rawTitle = mprisText(meta, QStringLiteral("xesam:title"));
    const QString rawArtist = mprisText(meta, QStringLiteral("xesam:artist"));
    state.title = NimboPlayerTrack::text(rawTitle);
    state.artist = NimboPlayerTrack::text(rawArtist);
    state.isPlaying = playing;
    state.playerName = playerName(*ctx, process);
    // Rounds to whole percent: 0.456 becomes 0.46. A volume above 1.0 is cut to 1.0, and 0.004
    // rounds to 0 and so counts as muted below.
    if (reading->volume && std::isfinite(*reading->volume))
        state.volume = std::clamp(int(std::round(*reading->volume * 100.0)), 0, 100) / 100.0;
    // No mute of its own: silence is a volume of 0.
    state.isMuted = state.volume && *state.volume == 0;
    playback.nativeMute = false;

    std::optional<double> duration;
    std::optional<double> position;
    double sampledAt = 0;
    if (identityWanted && reading->position) {
        duration = mprisTrackDuration(meta);
        position = double(*reading->position) / 1e6;
        sampledAt = m_clock.uptime();
    }

    std::optional<QString> identity;
    if (identityWanted) {
        // Read again after the other readings: a track change in between
        // gives no identity rather than a wrong one.
        const std::optional<QVariantMap> again = metadata(*ctx);
        const std::optional<QString> secondIdentity =
            again ? NimboPlayerTrack::primaryIdentity(mprisTrackPath(*again), std::nullopt) : std::nullopt;
        // Two ids must agree: /track/7 followed by /track/8 gives no identity, nor does an id in
        // only one reading. Title, artist, album and length serve only when both readings lack an
        // id, and a failed second reading does not count as lacking one.
        if (firstIdentity && secondIdentity) {
            if (*firstIdentity == *secondIdentity)
                identity = firstIdentity;
        } else if (!firstIdentity && !secondIdentity && again) {
            if (const std::optional<double> length = mprisTrackDuration(meta))
                identity = NimboPlayerTrack::metadataIdentity(rawTitle, rawArtist,
                                                              mprisText(meta, QStringLiteral("xesam:album")),
                                                              *length);
        }
    }

    // A position past the end is cut to the length, so 200.4 of 200.0 becomes 200.0; a negative
    // position or an unusable length gives no progress at all. The identity goes along only if the
    // player can seek, as carryOut would refuse the seek otherwise.
    if (duration && position && std::isfinite(*position) && *position >= 0 && std::isfinite(*duration)
        && *duration > 0 && *duration <= 86400 && std::isfinite(sampledAt)) {
        state.progress = NimboPlayerProgress{std::min(*position, *duration), *duration, sampledAt,
                                             reading->canSeek ? identity : std::nullopt};
    }
    playback.artworkTrackID = identity;
    return playback;
}

// The work goes from the player queue to the artwork queue and back, passing through this object's
// thread between the steps. A step that fails ends the chain with no picture.
void MprisPlayerTransport::artwork(const NimboPlayerProcess &process, const QString &trackID,
                                   std::function<void(std::optional<QByteArray>)> done)
{
    // Only the questions to the player take the player queue: the picture is
    // fetched and reduced beside it, so that commands never wait for a download.
    QPointer<MprisPlayerTransport> self(this);
    run<std::optional<QUrl>>([this, process, trackID] { return artworkAddress(process, trackID); },
                             [self, process, trackID, done](std::optional<QUrl> url) {
        if (!self || !url) {
            done(std::nullopt);
            return;
        }
        self->runOn<std::optional<QByteArray>>(
            self->m_artworkQueue,
            [transport = self.data(), url] {
                const std::optional<QByteArray> data = transport->fetchArtwork(*url);
                return data ? NimboPlayerTrack::thumbnail(*data) : std::nullopt;
            },
            [self, process, trackID, done](std::optional<QByteArray> thumbnail) {
                if (!self || !thumbnail) {
                    done(std::nullopt);
                    return;
                }
                // The track may have changed during the download.
                self->run<std::optional<QByteArray>>(
                    [transport = self.data(), process, trackID, thumbnail]() -> std::optional<QByteArray> {
                        return transport->isCurrentTrack(process, trackID) ? thumbnail : std::nullopt;
                    },
                    done);
            });
    });
}

// An optional without a value never equals a string, so a track without an identity is not
// current, even against an empty trackID.
bool MprisPlayerTransport::isCurrentTrack(const NimboPlayerProcess &process, const QString &trackID)
{
    const std::optional<Context> ctx = context(process);
    if (!ctx)
        return false;
    const std::optional<QVariantMap> now = metadata(*ctx);
    return now && currentIdentity(*now) == trackID;
}

// Identity and address come from the same answer, so the picture of the next track cannot be taken
// for the one asked about.
std::optional<QUrl> MprisPlayerTransport::artworkAddress(const NimboPlayerProcess &process, const QString &trackID)
{
    if (process.source != NimboPlayerSource::music)
        return std::nullopt;
    const std::optional<Context> ctx = context(process);
    if (!ctx)
        return std::nullopt;
    const std::optional<QVariantMap> before = metadata(*ctx);
    if (!before || currentIdentity(*before) != trackID)
        return std::nullopt;
    const QUrl url(before->value(QStringLiteral("mpris:artUrl")).toString());
    if (!isAllowedArtworkUrl(url))
        return std::nullopt;
    return url;
}

// Blocks the artwork thread until the bytes are here or the attempt fails. It uses no state of the
// object, which is what lets it run beside the player queue.
std::optional<QByteArray> MprisPlayerTransport::fetchArtwork(const QUrl &url)
{
    const qint64 limit = NimboPlayerTrack::maximumArtworkBytes;
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        // Regular files only: a pipe or device could block or never end.
        if (!info.isFile() || info.size() > limit)
            return std::nullopt;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Asks for one byte more than allowed, so that a file that grew after the size check shows
        // up as too large instead of being cut off unnoticed.
        const QByteArray data = file.read(limit + 1);
        if (data.size() > limit)
            return std::nullopt;
        return data;
    }
    const auto isHttps = [](const QUrl &address) { return address.scheme() == QLatin1String("https"); };
    WebTransfer::Request request;
    request.address = url;
    request.limit = limit;
    request.mayRedirect = isHttps;
    request.idleTimeoutMs = kMprisArtworkFetchTimeout;
    // No event loop is running on this worker thread, so this one delivers the transfer's events
    // until finished ends it.
    QEventLoop loop;
    QUrl answeredFrom;
    QByteArray body;
    bool complete = false;
    WebTransfer::Events events;
    events.answered = [&](const WebTransfer::Answer &answer) { answeredFrom = answer.address; };
    events.received = [&](const QByteArray &chunk) { body += chunk; };
    events.finished = [&](bool whole) {
        complete = whole;
        loop.quit();
    };
    std::unique_ptr<WebTransfer> transfer = WebTransfer::start(request, std::move(events));
    if (!transfer)
        return std::nullopt;
    // The idle timeout alone would let a server that sends a byte every few seconds go on; this
    // timer bounds the whole fetch. With the loop as its context it fires on this thread and is
    // dropped together with the loop.
    QTimer::singleShot(kMprisArtworkFetchTimeout, &loop, [&] { transfer->abort(); });
    loop.exec();
    transfer.reset();
    // Redirects were followed only to https; the final address is checked again.
    if (complete && isHttps(answeredFrom) && body.size() <= limit)
        return body;
    return std::nullopt;
}

void MprisPlayerTransport::send(const NimboPlayerCommand &command, const NimboPlayerProcess &process,
                                std::function<void(bool)> done)
{
    run<bool>([this, command, process] { return carryOut(command, process); }, std::move(done));
}

// Checks the process first, then turns the command into a bus call. Volume and seek read the
// properties again, since the state the command was based on may be out of date.
bool MprisPlayerTransport::carryOut(const NimboPlayerCommand &command, const NimboPlayerProcess &process)
{
    const std::optional<Context> ctx = context(process);
    if (!ctx)
        return false;
    switch (command.kind) {
    case NimboPlayerCommand::Kind::setVolume: {
        const std::optional<Reading> reading = read(*ctx);
        if (!reading || !reading->volume)
            return false;
        // Cuts the level to 0 to 100, so 37 becomes 0.37 and 150 becomes 1.0. Set takes a variant
        // as its last argument, hence the QDBusVariant; a bare double would have the wrong
        // signature.
        const double volume = std::clamp(command.level, 0, 100) / 100.0;
        return call(*ctx, kMprisPropertiesInterface, QStringLiteral("Set"),
                    {kMprisPlayerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(volume))});
    }
    case NimboPlayerCommand::Kind::setMuted:
        // MPRIS players have no mute apart from their volume.
        return false;
    case NimboPlayerCommand::Kind::seek: {
        if (process.source != NimboPlayerSource::music || !std::isfinite(command.position) || command.position < 0
            || command.position > 86400)
            return false;
        const std::optional<Reading> reading = read(*ctx);
        if (!reading || !reading->canSeek || currentIdentity(reading->metadata) != command.trackID)
            return false;
        const qint64 target = std::llround(command.position * 1e6);
        // A position of 90.5 is a target of 90500000 microseconds. SetPosition is absolute and
        // names the track, so a player can ignore it once the track has changed.
        if (const std::optional<QString> path = mprisTrackPath(reading->metadata))
            return call(*ctx, kMprisPlayerInterface, QStringLiteral("SetPosition"),
                        {QVariant::fromValue(QDBusObjectPath(*path)), QVariant::fromValue(target)});
        if (!reading->position)
            return false;
        // Without a track id the relative Seek is left: from 60000000 to a target of 90500000 it
        // moves by 30500000, and a negative difference moves back.
        return call(*ctx, kMprisPlayerInterface, QStringLiteral("Seek"), {QVariant::fromValue(target - *reading->position)});
    }
    case NimboPlayerCommand::Kind::playPause:
        return call(*ctx, kMprisPlayerInterface, QStringLiteral("PlayPause"), {});
    case NimboPlayerCommand::Kind::previous:
        return call(*ctx, kMprisPlayerInterface, QStringLiteral("Previous"), {});
    case NimboPlayerCommand::Kind::next:
        return call(*ctx, kMprisPlayerInterface, QStringLiteral("Next"), {});
    }
    return false;
}
