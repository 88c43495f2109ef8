/*
 * Declares a player whose state the test sets and two D-Bus adaptors that show it to clients.
 * FakeMprisPlayer owns the thread, the mutex, the state and the list of calls; the adaptors keep
 * no state of their own and ask it at each property read. The test prepares a State, hands it over
 * with setState, lets the program under test act, then looks at state() and calls().
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

// A music player on the session bus that speaks MPRIS, for tests. It lives on
// a thread of its own, so it answers while the test blocks on something else.
class FakeMprisPlayer : public QObject
{
    Q_OBJECT
public:
    // `name` is the part after "org.mpris.MediaPlayer2.".
    explicit FakeMprisPlayer(const QString &name);
    ~FakeMprisPlayer() override;

    // False when the bus could not be reached, or the object or the name not be registered; check
    // it before relying on the player.
    bool isRegistered() const { return m_registered; }
    QString busName() const { return m_busName; }

    // Thread-safe state, read by the bus side and the test.
    struct State
    {
        QString status = QStringLiteral("Playing");
        QVariantMap metadata;
        double volume = 0.5;
        // In microseconds, as MPRIS counts: 62'000'000 is 1:02.
        qlonglong position = 0;
        bool canSeek = true;
    };
    State state() const;
    // Replaces the whole state; to change one field, start from state().
    void setState(const State &state);
    QStringList calls() const;
    // Called by the adaptors on the player's thread; the order of the calls is kept.
    void recordCall(const QString &call);

    static QVariantMap track(const QString &title, const QString &artist, const QString &trackPath = {},
                             qlonglong lengthMicroseconds = 0, const QString &artUrl = {});

private:
    QString m_busName;
    QString m_connectionName;
    bool m_registered = false;
    QThread m_thread;
    // Guards m_state and m_calls, which both threads use. The names and m_registered are set in
    // the constructor and only read afterwards, so they need no lock.
    mutable QMutex m_mutex;
    State m_state;
    QStringList m_calls;
};

// The interface for the application itself, with fixed answers; the Q_CLASSINFO entry gives the
// name it has on the bus.
class FakeMprisRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(bool CanQuit READ canQuit)
public:
    explicit FakeMprisRoot(QObject *object) : QDBusAbstractAdaptor(object) {}
    QString identity() const { return QStringLiteral("Test Player"); }
    bool canQuit() const { return false; }
};

class FakeMprisPlayerInterface : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
public:
    // `object` becomes the parent and deletes the adaptor; `player` is only borrowed and must
    // outlive it.
    FakeMprisPlayerInterface(QObject *object, FakeMprisPlayer *player)
        : QDBusAbstractAdaptor(object), m_player(player)
    {
    }
    // Each getter takes its own copy of the state, so two properties read one after the other may
    // come from different states if setState runs in between.
    QString playbackStatus() const { return m_player->state().status; }
    QVariantMap metadata() const { return m_player->state().metadata; }
    double volume() const { return m_player->state().volume; }
    void setVolume(double v);
    qlonglong position() const { return m_player->state().position; }
    bool canSeek() const { return m_player->state().canSeek; }
    // Stands behind every Can... property except CanSeek, which the test can turn off through the
    // state.
    bool canControl() const { return true; }

public slots:
    void PlayPause();
    // Next and Previous are only noted; the metadata stays until the test sets another track.
    void Next() { m_player->recordCall(QStringLiteral("Next")); }
    void Previous() { m_player->recordCall(QStringLiteral("Previous")); }
    void SetPosition(const QDBusObjectPath &track, qlonglong position);
    void Seek(qlonglong offset);

private:
    FakeMprisPlayer *m_player;
};
