#pragma once

#include "platform/PlayerTransport.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

class Clock;

// The desktop's music players over MPRIS (org.mpris.MediaPlayer2 on the
// session bus). A player whose bus name lives is one the user lets us drive.
// Every conversation runs one at a time on a worker thread, with a one-second
// limit per call, and answers on the main thread; artwork downloads run on a
// thread of their own.
class MprisPlayerTransport final : public QObject, public PlayerTransport
{
    Q_OBJECT
public:
    // Players are the bus names under `prefix` (tests narrow it to their own).
    MprisPlayerTransport(const QDBusConnection &bus, Clock &clock, const QString &prefix = QLatin1String(namePrefix),
                         QObject *parent = nullptr);
    ~MprisPlayerTransport() override;

    void runningPlayers(std::function<void(QList<NimboPlayerProcess>)> done) override;
    void access(const NimboPlayerProcess &process, bool asking, std::function<void(NimboPlayerAccess)> done) override;
    void playback(const NimboPlayerProcess &process, bool includePaused, bool includeArtworkIdentity,
                  std::function<void(std::optional<NimboPlayerPlayback>)> done) override;
    void artwork(const NimboPlayerProcess &process, const QString &trackID,
                 std::function<void(std::optional<QByteArray>)> done) override;
    void send(const NimboPlayerCommand &command, const NimboPlayerProcess &process,
              std::function<void(bool)> done) override;

    static constexpr const char *namePrefix = "org.mpris.MediaPlayer2.";
    static constexpr int callTimeout = 1000;
    // The player a bus name (after the prefix) belongs to: Spotify by its own name, any other
    // player stands for the music source.
    static NimboPlayerSource sourceOf(const QString &suffix);
    // Only file: and https: pictures are fetched.
    static bool isAllowedArtworkUrl(const QUrl &url);

private:
    // What one conversation needs: the unique bus name of the process.
    struct Context
    {
        QString peer;
    };
    struct Reading
    {
        QString status;
        QVariantMap metadata;
        std::optional<double> volume;
        std::optional<qint64> position;
        bool canSeek = false;
        bool canControl = true;
    };

    template<typename Result>
    void run(std::function<Result()> body, std::function<void(Result)> done);
    template<typename Result>
    void runOn(QThreadPool &pool, std::function<Result()> body, std::function<void(Result)> done);

    // Worker thread only.
    std::optional<Context> context(const NimboPlayerProcess &process);
    std::optional<qint32> processOf(const QString &name);
    // The bus names of one source in the order they are tried: a playing
    // player first (the one shown while it plays), then the one seen playing
    // last, then the one shown, then by name.
    QStringList choiceOrder(NimboPlayerSource source, const QStringList &candidates);
    std::optional<Reading> read(const Context &context);
    std::optional<QVariantMap> metadata(const Context &context);
    std::optional<QString> currentIdentity(const QVariantMap &metadata);
    QString playerName(const Context &context, const NimboPlayerProcess &process);
    std::optional<QByteArray> fetchArtwork(const QUrl &url);
    bool call(const Context &context, const QString &interface, const QString &method, const QVariantList &args);
    std::optional<NimboPlayerPlayback> readPlayback(const NimboPlayerProcess &process, bool includePaused,
                                                    bool includeArtworkIdentity);
    std::optional<QUrl> artworkAddress(const NimboPlayerProcess &process, const QString &trackID);
    bool isCurrentTrack(const NimboPlayerProcess &process, const QString &trackID);
    bool carryOut(const NimboPlayerCommand &command, const NimboPlayerProcess &process);

    QDBusConnection m_bus;
    Clock &m_clock;
    QString m_prefix;
    QThreadPool m_queue;
    // Artwork downloads and their reduction, beside the player queue.
    QThreadPool m_artworkQueue;
    // Worker thread only: the bus name each source was last found under, and
    // per source the process whose player answered (or failed to) last.
    QMap<NimboPlayerSource, QString> m_names;
    QMap<NimboPlayerSource, QPair<qint32, bool>> m_dictionaries;
    QMap<NimboPlayerSource, QPair<qint32, QString>> m_playerNames;
    // Worker thread only: when each bus name was last seen playing (uptime).
    QMap<QString, double> m_lastPlayed;
};
