/*
 * Sets up and takes down the player's bus connection and thread, and carries out the calls that
 * arrive over the bus. Such a call runs in the adaptor on the player's thread, takes a copy of the
 * state, changes it, stores it back and then notes itself. The test reads the same state and notes
 * from its own thread, under the same mutex.
 */
#include "support/FakeMprisPlayer.h"

#include <QDBusMetaType>
#include <QMutexLocker>

FakeMprisPlayer::FakeMprisPlayer(const QString &name)
    : m_busName(QStringLiteral("org.mpris.MediaPlayer2.") + name),
      m_connectionName(QStringLiteral("fake-mpris-") + name)
{
    // Its own connection: the program under test sees another peer.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // Without a parent, since an object with one cannot move to another thread. The adaptors are
    // its children and move along; they must exist before registerObject exports them.
    auto *object = new QObject;
    new FakeMprisRoot(object);
    new FakeMprisPlayerInterface(object, this);
    object->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, object, &QObject::deleteLater);
    m_thread.start();
    // The name is claimed last, so whoever sees it appear finds the object already there. Any step
    // that fails skips the rest and leaves this false.
    m_registered = bus.isConnected()
                   && bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), object,
                                         QDBusConnection::ExportAdaptors)
                   && bus.registerService(m_busName);
}

FakeMprisPlayer::~FakeMprisPlayer()
{
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(m_busName);
    bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    // The adaptors hold a plain pointer to this player, so their thread must have ended before the
    // members go.
    m_thread.quit();
    m_thread.wait();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

FakeMprisPlayer::State FakeMprisPlayer::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

void FakeMprisPlayer::setState(const State &state)
{
    QMutexLocker lock(&m_mutex);
    m_state = state;
}

QStringList FakeMprisPlayer::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void FakeMprisPlayer::recordCall(const QString &call)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(call);
}

QVariantMap FakeMprisPlayer::track(const QString &title, const QString &artist, const QString &trackPath,
                                   qlonglong lengthMicroseconds, const QString &artUrl)
{
    // Optional entries are left out rather than sent empty, so a client meets a track without
    // them.
    QVariantMap m;
    m.insert(QStringLiteral("xesam:title"), title);
    m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!trackPath.isEmpty())
        m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath)));
    if (lengthMicroseconds > 0)
        m.insert(QStringLiteral("mpris:length"), lengthMicroseconds);
    if (!artUrl.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), artUrl);
    return m;
}

void FakeMprisPlayerInterface::setVolume(double v)
{
    FakeMprisPlayer::State s = m_player->state();
    s.volume = v;
    m_player->setState(s);
    // Noted after the state is stored: a test that finds the call in calls() also finds its effect
    // in state().
    m_player->recordCall(QStringLiteral("Volume=%1").arg(v));
}

void FakeMprisPlayerInterface::PlayPause()
{
    FakeMprisPlayer::State s = m_player->state();
    // Any status other than "Playing", "Stopped" included, becomes "Playing".
    s.status = s.status == QLatin1String("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing");
    m_player->setState(s);
    m_player->recordCall(QStringLiteral("PlayPause"));
}

void FakeMprisPlayerInterface::SetPosition(const QDBusObjectPath &track, qlonglong position)
{
    FakeMprisPlayer::State s = m_player->state();
    s.position = position;
    m_player->setState(s);
    // For example "SetPosition /track/1 5000000" for five seconds. The track is noted but not
    // compared with the metadata's.
    m_player->recordCall(QStringLiteral("SetPosition %1 %2").arg(track.path()).arg(position));
}

void FakeMprisPlayerInterface::Seek(qlonglong offset)
{
    // Only noted: the position in the state stays as it was.
    m_player->recordCall(QStringLiteral("Seek %1").arg(offset));
}
