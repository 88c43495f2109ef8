// The MPRIS transport against a test player on the session bus.
#include "platform/linux/MprisPlayerTransport.h"

#include "platform/linux/SystemClock.h"
#include "support/FakeMprisPlayer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each test gets a fixture of its own, with a new transport and a new name prefix. The test
// players are registered from the test's own process, so the transport reports getpid() as the
// process number of each. The helpers turn the transport's callbacks into return values by running
// the event loop, so a test reads as a plain sequence: start players, list them, then read or
// command one.
class MprisPlayerTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running. The members are built
        // earlier, so the transport has to bear being constructed on a bus that isn't connected.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    // Names of this test alone, so that players of other tests stay out.
    QString prefix() const
    {
        // The process number separates test runs that share a bus, the serial separates tests
        // within one run: process 4711 and serial 3 give "org.mpris.MediaPlayer2.t4711x3.". The
        // letter t is needed because no element of a bus name may start with a digit.
        return QStringLiteral("org.mpris.MediaPlayer2.t%1x%2.").arg(getpid()).arg(m_serial);
    }
    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &name)
    {
        // mid(23) cuts off the 23 characters of "org.mpris.MediaPlayer2.", so the player is given
        // the rest, such as "t4711x3.music". A change to the fixed start of prefix() has to change
        // this number too.
        auto player = std::make_unique<FakeMprisPlayer>(prefix().mid(23) + name);
        EXPECT_TRUE(player->isRegistered());
        return player;
    }
    // Runs an asynchronous call to its end. T can't be deduced from the arguments, so each caller
    // names it, and it needs a default value for the case without an answer.
    template<typename T, typename Call>
    T await(Call call)
    {
        std::optional<T> result;
        call([&](T value) { result = value; });
        QElapsedTimer waited;
        waited.start();
        // The answer may come before the call returns, in which case the loop doesn't run at all,
        // or later from the event loop. Each pass handles events for at most 20 ms, and after 10
        // seconds the wait ends and the test fails below.
        while (!result && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(result);
        // Without an answer the caller gets an empty value and goes on, so one timeout can bring
        // further failures after the one just recorded.
        return result.value_or(T{});
    }
    QList<NimboPlayerProcess> running()
    {
        return await<QList<NimboPlayerProcess>>([&](auto done) { transport.runningPlayers(done); });
    }
    // `paused` asks for a reading even when the player is paused. `identity` asks for the track's
    // identifier and its timeline as well, which are left empty otherwise.
    std::optional<NimboPlayerPlayback> playback(const NimboPlayerProcess &p, bool paused, bool identity)
    {
        return await<std::optional<NimboPlayerPlayback>>(
            [&](auto done) { transport.playback(p, paused, identity, done); });
    }
    bool send(const NimboPlayerCommand &c, const NimboPlayerProcess &p)
    {
        return await<bool>([&](auto done) { transport.send(c, p, done); });
    }

    // Counts the fixtures of this process, so two tests in one run never share a prefix.
    static inline int s_serial = 0;
    int m_serial = ++s_serial;
    SystemClock clock;
    // Members are initialised in the order of their declaration: prefix() reads m_serial and the
    // constructor takes the clock, so both must stay above this line.
    MprisPlayerTransport transport{QDBusConnection::sessionBus(), clock, prefix()};
    // Stands for the music source as a whole and not for one bus name: players called music,
    // browser or jukebox are all reached through it, since they share this process number.
    const NimboPlayerProcess self{NimboPlayerSource::music, qint32(getpid())};
};

TEST_F(MprisPlayerTransportTest, ListsMusicBeforeSpotifyAndReadsWhatPlays)
{
    // Spotify is started first on purpose, so that the expected order can't come from the order of
    // starting.
    auto spotify = startPlayer("spotify");
    auto music = startPlayer("music");
    FakeMprisPlayer::State s;
    // The values are out of shape to show what the transport tidies: the title is trimmed to "T"
    // and the volume 1.5 is cut to 1.0. Times are in microseconds, so a length of 200'000'000 is
    // read as 200 seconds and a position of 30'000'000 as 30.
    s.metadata = FakeMprisPlayer::track("  T\n", "Artist", "/track/1", 200'000'000);
    s.volume = 1.5;
    s.position = 30'000'000;
    music->setState(s);
    const QList<NimboPlayerProcess> players = running();
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(players.at(0), self);
    EXPECT_EQ(players.at(1), (NimboPlayerProcess{NimboPlayerSource::spotify, qint32(getpid())}));

    // Without `identity` the timeline and the track identifier stay empty, although the player
    // offers both.
    const std::optional<NimboPlayerPlayback> compact = playback(self, false, false);
    ASSERT_TRUE(compact);
    EXPECT_EQ(compact->state.title, "T");
    EXPECT_EQ(compact->state.artist, "Artist");
    EXPECT_TRUE(compact->state.isPlaying);
    EXPECT_EQ(compact->state.volume, 1.0);
    EXPECT_FALSE(compact->state.progress);
    EXPECT_FALSE(compact->artworkTrackID);
    EXPECT_FALSE(compact->nativeMute);
    // The card names the player as it names itself.
    EXPECT_EQ(compact->state.playerName, "Test Player");
    EXPECT_EQ(compact->state.shownPlayerName(), "Test Player");

    const std::optional<NimboPlayerPlayback> album = playback(self, false, true);
    ASSERT_TRUE(album && album->state.progress);
    // The identifier is the player's own track path behind "p:". Seeking and artwork requests hand
    // the same text back, which ties them to this track.
    EXPECT_EQ(album->artworkTrackID, "p:/track/1");
    EXPECT_EQ(album->state.progress->position, 30);
    EXPECT_EQ(album->state.progress->duration, 200);
    EXPECT_EQ(album->state.progress->seekTrackID, "p:/track/1");

    // Paused: read only when asked for; silence reads as muted.
    s.status = QStringLiteral("Paused");
    s.volume = 0;
    // A player that can't seek still has its progress shown. Just the track identifier needed for
    // a seek is missing from it.
    s.canSeek = false;
    music->setState(s);
    EXPECT_FALSE(playback(self, false, true));
    const std::optional<NimboPlayerPlayback> paused = playback(self, true, true);
    ASSERT_TRUE(paused);
    EXPECT_FALSE(paused->state.isPlaying);
    EXPECT_TRUE(paused->state.isMuted);
    ASSERT_TRUE(paused->state.progress);
    EXPECT_FALSE(paused->state.progress->seekTrackID);
}

TEST_F(MprisPlayerTransportTest, TheMusicCardFollowsThePlayerThatPlays)
{
    auto browser = startPlayer("browser");
    auto jukebox = startPlayer("jukebox");
    const auto set = [](FakeMprisPlayer &player, const char *status, const char *title) {
        FakeMprisPlayer::State s;
        s.status = QString::fromLatin1(status);
        s.metadata = FakeMprisPlayer::track(QString::fromLatin1(title), QStringLiteral("A"));
        player.setState(s);
    };
    // Lists the players anew before each reading, because the choice among several music players
    // depends on what was shown before. Both players must appear as one entry, and `paused` is set
    // so that a paused choice still gives its title.
    const auto shownTitle = [&]() -> QString {
        const QList<NimboPlayerProcess> players = running();
        EXPECT_EQ(players, QList<NimboPlayerProcess>{self});
        const std::optional<NimboPlayerPlayback> read = playback(self, true, false);
        return read ? read->state.title : QStringLiteral("(none)");
    };
    // A paused browser sorting first does not hide the player that plays.
    set(*browser, "Paused", "page");
    set(*jukebox, "Playing", "song");
    // The order of the steps from here on matters: each expectation builds on the player shown by
    // the step before.
    EXPECT_EQ(shownTitle(), "song");
    // Both playing: the one shown keeps the card.
    set(*browser, "Playing", "clip");
    EXPECT_EQ(shownTitle(), "song");
    // The shown one pauses: the other that plays takes over.
    set(*jukebox, "Paused", "song");
    EXPECT_EQ(shownTitle(), "clip");
    // None plays: the one that played last stays.
    set(*browser, "Paused", "clip");
    EXPECT_EQ(shownTitle(), "clip");
    set(*jukebox, "Playing", "song");
    EXPECT_EQ(shownTitle(), "song");
    set(*jukebox, "Paused", "song");
    EXPECT_EQ(shownTitle(), "song");
    // Alone again: whatever its state.
    jukebox.reset();
    EXPECT_EQ(shownTitle(), "clip");
}

TEST_F(MprisPlayerTransportTest, SpotifyGetsNoTimelineAndTracksWithoutIdsUseTheirMetadata)
{
    auto spotify = startPlayer("spotify");
    FakeMprisPlayer::State s;
    // The empty third argument leaves the track without an identifier, so the metadata has to
    // stand in for it. The same state is given to both players below, so the source alone makes
    // the difference.
    s.metadata = FakeMprisPlayer::track("T", "A", {}, 100'000'000);
    s.metadata.insert(QStringLiteral("xesam:album"), QStringLiteral("C"));
    spotify->setState(s);
    const NimboPlayerProcess process{NimboPlayerSource::spotify, qint32(getpid())};
    ASSERT_EQ(running(), QList<NimboPlayerProcess>{process});
    const std::optional<NimboPlayerPlayback> reading = playback(process, false, true);
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->state.progress);
    EXPECT_FALSE(reading->artworkTrackID);

    auto music = startPlayer("music");
    music->setState(s);
    // The list itself isn't used. The call makes the new player known before it is read, as a
    // listing comes first in each test here.
    running();
    const std::optional<NimboPlayerPlayback> musicReading = playback(self, false, true);
    ASSERT_TRUE(musicReading);
    // The substitute is built from length, title, artist and album: 100'000'000 microseconds
    // become 100000 milliseconds, and the 1 before T, A and C matches the length of each text.
    EXPECT_EQ(musicReading->artworkTrackID, "m:100000:1:T1:A1:C");
}

TEST_F(MprisPlayerTransportTest, CommandsReachThePlayer)
{
    auto music = startPlayer("music");
    FakeMprisPlayer::State s;
    s.metadata = FakeMprisPlayer::track("T", "A", "/track/1", 200'000'000);
    music->setState(s);
    running();
    EXPECT_TRUE(send(NimboPlayerCommand::make(NimboPlayerCommand::Kind::playPause), self));
    EXPECT_EQ(music->state().status, "Paused");
    EXPECT_TRUE(send(NimboPlayerCommand::make(NimboPlayerCommand::Kind::next), self));
    // Volumes outside the range are accepted and moved to its nearer end, 150 to 1.0 and -5 to
    // 0.0, whereas the seeks outside the track below are refused.
    EXPECT_TRUE(send(NimboPlayerCommand::setVolume(150), self));
    EXPECT_EQ(music->state().volume, 1.0);
    EXPECT_TRUE(send(NimboPlayerCommand::setVolume(-5), self));
    EXPECT_EQ(music->state().volume, 0.0);
    // No mute apart from the volume.
    EXPECT_FALSE(send(NimboPlayerCommand::setMuted(true), self));

    // A seek names the track it was meant for. 12.5 seconds become 12'500'000 microseconds, while
    // a negative time, a time beyond the 200 seconds of the track and the identifier of another
    // track are each refused.
    EXPECT_TRUE(send(NimboPlayerCommand::seek(12.5, "p:/track/1"), self));
    EXPECT_EQ(music->state().position, 12'500'000);
    EXPECT_FALSE(send(NimboPlayerCommand::seek(-1, "p:/track/1"), self));
    EXPECT_FALSE(send(NimboPlayerCommand::seek(90000, "p:/track/1"), self));
    EXPECT_FALSE(send(NimboPlayerCommand::seek(10, "p:/track/2"), self));
    // The whole list is compared, so a refused command that reached the player all the same would
    // show up here as an extra entry.
    EXPECT_EQ(music->calls(), (QStringList{"PlayPause", "Next", "Volume=1", "Volume=0", "SetPosition /track/1 12500000"}));

    // Another process number: nothing is read or sent.
    const NimboPlayerProcess stranger{NimboPlayerSource::music, qint32(getpid()) + 1};
    EXPECT_FALSE(send(NimboPlayerCommand::make(NimboPlayerCommand::Kind::next), stranger));
    EXPECT_FALSE(playback(stranger, true, true));
    EXPECT_EQ(await<NimboPlayerAccess>([&](auto done) { transport.access(stranger, false, done); }),
              NimboPlayerAccess::unavailable);
    EXPECT_EQ(await<NimboPlayerAccess>([&](auto done) { transport.access(self, true, done); }),
              NimboPlayerAccess::granted);
    // Destroying the player takes it off the bus. The same process number then gives
    // noRunningPlayer, unlike the stranger's number above, which gives unavailable while a player
    // is running.
    music.reset();
    EXPECT_EQ(await<NimboPlayerAccess>([&](auto done) { transport.access(self, false, done); }),
              NimboPlayerAccess::noRunningPlayer);
}

TEST_F(MprisPlayerTransportTest, ArtworkComesOnlyFromLocalFilesAndHttpsForTheTrackAsked)
{
    const QString file = TestSupport::scratchDirectory() + QStringLiteral("/cover.png");
    QImage cover(800, 800, QImage::Format_RGB32);
    cover.fill(Qt::blue);
    ASSERT_TRUE(cover.save(file));
    auto music = startPlayer("music");
    FakeMprisPlayer::State s;
    s.metadata = FakeMprisPlayer::track("T", "A", "/track/1", 200'000'000, QUrl::fromLocalFile(file).toString());
    music->setState(s);
    running();
    auto artwork = [&](const QString &id) {
        return await<std::optional<QByteArray>>([&](auto done) { transport.artwork(self, id, done); });
    };
    const std::optional<QByteArray> thumbnail = artwork("p:/track/1");
    ASSERT_TRUE(thumbnail);
    // The 800×800 cover comes back reduced to 512×512, so the bytes are a new picture and not
    // those of the file.
    EXPECT_EQ(QImage::fromData(*thumbnail).size(), QSize(512, 512));
    EXPECT_FALSE(artwork("p:/track/2"));

    // The track identifier stays valid in each round, so it is the address that gets refused.
    // /dev/zero is a local path, but a device that never ends and not a regular file.
    for (const QString &url : {QStringLiteral("http://example.org/a.png"), QStringLiteral("ftp://example.org/a.png"),
                               QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("file:///dev/zero")}) {
        s.metadata.insert(QStringLiteral("mpris:artUrl"), url);
        music->setState(s);
        EXPECT_FALSE(artwork("p:/track/1")) << url.toStdString();
    }
    EXPECT_TRUE(MprisPlayerTransport::isAllowedArtworkUrl(QUrl("https://example.org/a.png")));
    // A file address that names a host isn't a local file, even though its scheme is the permitted
    // one.
    EXPECT_FALSE(MprisPlayerTransport::isAllowedArtworkUrl(QUrl("file://otherhost/a.png")));
}

TEST_F(MprisPlayerTransportTest, ACommandDoesNotWaitForAnArtworkDownload)
{
    // A server that takes the connection and never answers.
    QTcpServer silent;
    // The system completes the connection for a listening socket without the test accepting it, so
    // the client is left waiting for the TLS handshake.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto music = startPlayer("music");
    FakeMprisPlayer::State s;
    s.metadata = FakeMprisPlayer::track("T", "A", "/track/1", 200'000'000,
                                        QStringLiteral("https://127.0.0.1:%1/cover.png").arg(silent.serverPort()));
    music->setState(s);
    running();
    QStringList finished;
    bool artworkDone = false;
    transport.artwork(self, QStringLiteral("p:/track/1"), [&](std::optional<QByteArray> image) {
        finished << QStringLiteral("artwork");
        artworkDone = true;
        EXPECT_FALSE(image);
    });
    QThread::msleep(200); // the download has started
    // send() runs the event loop while it waits, so the artwork's callback could come in between.
    // It would then stand first in `finished`, which the comparison below would show.
    EXPECT_TRUE(send({NimboPlayerCommand::Kind::playPause}, self));
    finished << QStringLiteral("playPause");
    EXPECT_EQ(finished, QStringList{QStringLiteral("playPause")}) << "the command went ahead of the download";
    EXPECT_TRUE(music->calls().contains(QStringLiteral("PlayPause")));
    // The server goes away: the download ends with nothing.
    silent.close();
    QElapsedTimer waited;
    waited.start();
    // The callback holds references to local variables of this test, so the test waits for it
    // here, for up to 20 seconds, before they go out of scope.
    while (!artworkDone && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(artworkDone);
}

} // namespace
