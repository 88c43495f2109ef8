/*
 * Drives the player engine with a fake transport and a fake clock. The engine asks the transport
 * which players run and what they play, publishes the player it chooses through onChange, and
 * turns actions from the card into commands. Answers arrive through the event loop, so a test
 * normally sets up players, switches the engine on or advances the clock to the next poll, and
 * calls settle() before it reads anything. Holding the transport's replies back lets a test act
 * while a request is still under way.
 */
#include "main/media/NimboPlayer.h"

#include "platform/fake/FakeClock.h"
#include "platform/fake/FakePlayerTransport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// The number tells one run of a player from another; a restarted Music appears further down as
// 101.
const NimboPlayerProcess music{NimboPlayerSource::music, 100};
const NimboPlayerProcess spotify{NimboPlayerSource::spotify, 200};

// A volume of nullopt stands for a player that reports none, and nativeMute for one that has a
// mute of its own and need not be silenced through its volume.
NimboPlayerPlayback reading(NimboPlayerSource source, const QString &title, bool playing,
                            std::optional<double> volume = 0.6, bool nativeMute = false)
{
    NimboPlayerPlayback p;
    p.state.source = source;
    p.state.title = title;
    p.state.isPlaying = playing;
    p.state.volume = volume;
    p.nativeMute = nativeMute;
    return p;
}

// Gives the reading a track, at 30 s of 200. When it is not seekable the progress stays but
// carries no seek identity, so the position can be shown and not changed.
NimboPlayerPlayback withTrack(NimboPlayerPlayback p, const QString &trackID, bool seekable = true)
{
    p.artworkTrackID = trackID;
    p.state.progress = NimboPlayerProgress{30, 200, 1000, seekable ? std::optional<QString>(trackID) : std::nullopt};
    return p;
}

class NimboPlayerTest : public ::testing::Test
{
protected:
    // Polls every 2.5 s and keeps a player paused from the card for 8 s. The time steps in the
    // tests are chosen around these two values.
    NimboPlayerTest() : engine(transport, clock, 2.5, 8)
    {
        engine.onChange = [this](const std::optional<NimboPlayerState> &s) { changes.append(s); };
        engine.onAccessChange = [this](NimboPlayerAccess a) { accesses.append(a); };
    }

    // Lets every answer of the transport arrive.
    void settle()
    {
        // One answer can lead the engine to its next question, whose answer is queued anew, so a
        // single pass would not be enough.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    // A player with no reading is running but has no playback to report.
    void addPlayer(const NimboPlayerProcess &process, std::optional<NimboPlayerPlayback> r)
    {
        transport.players.append({process, r, NimboPlayerAccess::granted, true});
    }
    QList<NimboPlayerCommand> commands() const
    {
        QList<NimboPlayerCommand> list;
        for (const auto &c : transport.sentCommands)
            list.append(c.first);
        return list;
    }

    // The engine is constructed from the clock and the transport, so both are declared before it
    // and outlive it.
    FakeClock clock;
    FakePlayerTransport transport;
    NimboPlayer engine;
    QList<std::optional<NimboPlayerState>> changes;
    QList<NimboPlayerAccess> accesses;
};

TEST_F(NimboPlayerTest, NoPlayerPublishesNothingAndAccessSaysSo)
{
    engine.setActive(true);
    settle();
    EXPECT_FALSE(engine.state());
    // Finding no player is not a change when nothing was shown before, so onChange stays silent.
    EXPECT_TRUE(changes.isEmpty());
    // Switching on looks for players at once; the clock has not moved yet.
    EXPECT_EQ(transport.runningPlayersCalls, 1);
    engine.updateAccess(false);
    settle();
    EXPECT_EQ(accesses, QList<NimboPlayerAccess>{NimboPlayerAccess::noRunningPlayer});
    // The flag has to fall even when there was no player to ask.
    EXPECT_FALSE(engine.isRequestingAccess());
}

TEST_F(NimboPlayerTest, APlayingPlayerWinsAndTheShownOneKeepsTheCard)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", false));
    addPlayer(spotify, reading(NimboPlayerSource::spotify, "S", true));
    engine.setActive(true);
    settle();
    ASSERT_TRUE(engine.state());
    EXPECT_EQ(engine.state()->title, "S");

    // Both playing: Spotify is the one shown, so it is asked first and stays.
    transport.setPlaying(music, true);
    // Cleared so that the first call recorded from here on belongs to the coming poll.
    transport.playbackCalls.clear();
    // Exactly one polling interval, which sets off the next reading.
    clock.advance(2.5);
    settle();
    EXPECT_EQ(engine.state()->title, "S");
    ASSERT_FALSE(transport.playbackCalls.isEmpty());
    EXPECT_EQ(transport.playbackCalls.first().process, spotify);

    // Spotify stops: Music takes over.
    transport.setPlaying(spotify, false);
    clock.advance(2.5);
    settle();
    EXPECT_EQ(engine.state()->title, "M");
    EXPECT_EQ(engine.process(), music);
}

TEST_F(NimboPlayerTest, WithNoCurrentPlayerMusicComesFirst)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true));
    addPlayer(spotify, reading(NimboPlayerSource::spotify, "S", true));
    engine.setActive(true);
    settle();
    EXPECT_EQ(engine.state()->title, "M");
}

TEST_F(NimboPlayerTest, PauseFromTheCardKeepsTheCardForTheResumeWindow)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true));
    engine.setActive(true);
    settle();
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::playPause));
    // The clock does not move, so the paused state seen below comes from a reading made right
    // after the command and not from a poll.
    settle();
    ASSERT_EQ(commands().size(), 1);
    EXPECT_EQ(commands().first().kind, NimboPlayerCommand::Kind::playPause);
    ASSERT_TRUE(engine.state());
    EXPECT_FALSE(engine.state()->isPlaying);
    // The player has just stopped, so the engine has to ask for paused playback as well to have a
    // state to keep on the card.
    EXPECT_TRUE(transport.playbackCalls.last().includePaused);

    // Polls every 2.5 s; the last one lands on the end of the 8 s window.
    clock.advance(7.5);
    settle();
    EXPECT_TRUE(engine.state());
    // Now at 7.99 s, still inside the window; the next step leads to 8.01 s and past it. At the
    // plain interval the next poll would come only at 10 s.
    clock.advance(0.49);
    settle();
    EXPECT_TRUE(engine.state());
    clock.advance(0.02);
    settle();
    EXPECT_FALSE(engine.state());
    EXPECT_FALSE(changes.last());

    // Playing again in the player brings the card back.
    transport.setPlaying(music, true);
    clock.advance(2.5);
    settle();
    ASSERT_TRUE(engine.state());
    EXPECT_TRUE(engine.state()->isPlaying);
}

TEST_F(NimboPlayerTest, AnotherPlayerTakingOverClosesTheResumeWindow)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true));
    addPlayer(spotify, reading(NimboPlayerSource::spotify, "S", false));
    engine.setActive(true);
    settle();
    // Pausing from the card opens the resume window for Music.
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::playPause));
    settle();
    EXPECT_EQ(engine.state()->title, "M");
    transport.setPlaying(spotify, true);
    clock.advance(2.5);
    settle();
    EXPECT_EQ(engine.state()->title, "S");
    // Spotify pauses in the player itself: Music paused does not come back.
    transport.setPlaying(spotify, false);
    // Only 5 s have passed since Music was paused, so its window of 8 s would still be open. The
    // card stays empty because the takeover closed it.
    clock.advance(2.5);
    settle();
    EXPECT_FALSE(engine.state());
}

TEST_F(NimboPlayerTest, AlbumPresentationKeepsAPausedPlayerWithArtworkAndProgress)
{
    addPlayer(music, withTrack(reading(NimboPlayerSource::music, "M", true), "p:1"));
    transport.artworks.insert("p:1", "JPEG");
    // Stands for the album presentation: artwork and progress are published only while this is on.
    engine.setArtworkEnabled(true);
    engine.setActive(true);
    settle();
    ASSERT_TRUE(engine.state());
    EXPECT_EQ(engine.state()->artwork, QByteArray("JPEG"));
    ASSERT_TRUE(engine.state()->progress);
    // The picture came after a first state without it.
    ASSERT_GE(changes.size(), 2);
    EXPECT_FALSE(changes.at(changes.size() - 2)->artwork);

    transport.setPlaying(music, false);
    // Far beyond the 8 s window, and the pause came from the player, not the card. Only the album
    // presentation can be keeping the player shown. The twelve polls in this time must not ask for
    // the picture again.
    clock.advance(30);
    settle();
    ASSERT_TRUE(engine.state());
    EXPECT_FALSE(engine.state()->isPlaying);
    EXPECT_EQ(engine.state()->artwork, QByteArray("JPEG"));
    EXPECT_TRUE(engine.state()->progress);
    // Served from the cache afterwards.
    EXPECT_EQ(transport.artworkRequests.size(), 1);

    changes.clear();
    // Published at once, without a poll or settle(): a single change that takes away both artwork
    // and progress.
    engine.setArtworkEnabled(false);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.first()->artwork);
    EXPECT_FALSE(changes.first()->progress);
}

TEST_F(NimboPlayerTest, AFailedArtworkLookupWaitsBeforeTryingAgain)
{
    addPlayer(music, withTrack(reading(NimboPlayerSource::music, "M", true), "p:1"));
    // The transport has no picture for "p:1", so the lookup fails.
    engine.setArtworkEnabled(true);
    engine.setActive(true);
    settle();
    EXPECT_EQ(transport.artworkRequests.size(), 1);
    // Five polls pass without another attempt; the sixth, at 15 s, makes one. Without the pause a
    // track lacking a cover would be looked up at each poll.
    clock.advance(12.5);
    settle();
    EXPECT_EQ(transport.artworkRequests.size(), 1);
    clock.advance(2.5);
    settle();
    EXPECT_EQ(transport.artworkRequests.size(), 2);
}

TEST_F(NimboPlayerTest, ActionsQueueUpToSixteenAndVolumeChangesCoalesce)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true));
    engine.setActive(true);
    settle();
    // Without replies the first command stays under way, and whatever follows has to queue behind
    // it.
    transport.holdReplies = true;
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::next)); // in flight
    // One more than the queue holds, so the seventeenth is dropped.
    for (int i = 0; i < 17; ++i)
        engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::previous));
    // Dropped as well: the queue is full and holds no earlier volume change whose place these
    // could take.
    for (double v : {0.1, 0.2, 0.3})
        engine.perform(NimboPlayerAction::volume(v));
    // Lifted before the release, so that the commands sent from the queue afterwards get their
    // replies without further help.
    transport.holdReplies = false;
    transport.releaseAll();
    settle();
    // Released replies of refused commands never follow with polls: count sends.
    QList<NimboPlayerCommand> sent = commands();
    EXPECT_EQ(sent.size(), 1 + 16);
    EXPECT_EQ(sent.count(NimboPlayerCommand::make(NimboPlayerCommand::Kind::previous)), 16);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(),
                             [](const auto &c) { return c.kind == NimboPlayerCommand::Kind::setVolume; }));
}

TEST_F(NimboPlayerTest, AStreamOfVolumeChangesLeavesOnlyTheLatest)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true));
    engine.setActive(true);
    settle();
    transport.holdReplies = true;
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::next));
    // There is room in the queue now, and each volume replaces the one still waiting. Only 0.345
    // is sent, rounded from 34.5 to 35 percent.
    for (double v : {0.1, 0.2, 0.345})
        engine.perform(NimboPlayerAction::volume(v));
    // Not a number, so it is ignored and must not push out the 0.345 that is waiting.
    engine.perform(NimboPlayerAction::volume(qQNaN()));
    transport.holdReplies = false;
    transport.releaseAll();
    settle();
    const QList<NimboPlayerCommand> sent = commands();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(1), NimboPlayerCommand::setVolume(35));
}

TEST_F(NimboPlayerTest, SeeksNeedTheAlbumPresentationAndTheTrackShown)
{
    addPlayer(music, withTrack(reading(NimboPlayerSource::music, "M", true), "p:1"));
    // Runs beside Music without playback of its own and must not disturb the choice.
    addPlayer(spotify, std::nullopt);
    engine.setActive(true);
    settle();
    engine.perform(NimboPlayerAction::seek(10, "p:1")); // compact: no progress
    settle();
    EXPECT_TRUE(commands().isEmpty());

    engine.setArtworkEnabled(true);
    // The state shown has to gain its progress first, because a seek is checked against it.
    settle();
    engine.perform(NimboPlayerAction::seek(10, "p:2")); // another track
    // Infinity is refused outright, while the finite 900 below is cut to the track's 200 s.
    engine.perform(NimboPlayerAction::seek(qInf(), "p:1"));
    settle();
    EXPECT_TRUE(commands().isEmpty());
    engine.perform(NimboPlayerAction::seek(900, "p:1")); // clamped to the duration
    settle();
    EXPECT_EQ(commands(), QList<NimboPlayerCommand>{NimboPlayerCommand::seek(200, "p:1")});

    // A timeline without seek identity is display-only.
    transport.player(music)->reading = withTrack(reading(NimboPlayerSource::music, "M", true), "p:3", false);
    clock.advance(2.5);
    settle();
    engine.perform(NimboPlayerAction::seek(10, "p:3"));
    settle();
    EXPECT_EQ(commands().size(), 1);
}

TEST_F(NimboPlayerTest, MuteWithoutAMuteOfItsOwnGoesThroughTheVolume)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true, 0.6));
    engine.setActive(true);
    settle();
    // This player has no mute of its own, so it is silenced with volume 0 and its 0.6 is
    // remembered. The second mute sends that back as 60.
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::mute));
    settle();
    EXPECT_EQ(commands().last(), NimboPlayerCommand::setVolume(0));
    EXPECT_TRUE(engine.state()->isMuted);
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::mute));
    settle();
    EXPECT_EQ(commands().last(), NimboPlayerCommand::setVolume(60));

    // A restarted player has no remembered volume: 50.
    const NimboPlayerProcess restarted{NimboPlayerSource::music, 101};
    transport.players = {{restarted, reading(NimboPlayerSource::music, "M", true, 0.0), NimboPlayerAccess::granted,
                          true}};
    // Volume 0 and muted from the first reading on, so the next mute has to make the player
    // audible with no earlier volume to return to.
    transport.player(restarted)->reading->state.isMuted = true;
    clock.advance(2.5);
    settle();
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::mute));
    settle();
    EXPECT_EQ(commands().last(), NimboPlayerCommand::setVolume(50));
}

TEST_F(NimboPlayerTest, RaisingTheVolumeOfANativelyMutedPlayerUnmutesIt)
{
    NimboPlayerPlayback r = reading(NimboPlayerSource::music, "M", true, 0.2, true);
    r.state.isMuted = true;
    addPlayer(music, r);
    engine.setActive(true);
    settle();
    engine.perform(NimboPlayerAction::volume(0.4));
    settle();
    // The volume comes first and the unmute second, so the player becomes audible at 40 and not at
    // its former 20.
    EXPECT_EQ(commands(), (QList<NimboPlayerCommand>{NimboPlayerCommand::setVolume(40),
                                                     NimboPlayerCommand::setMuted(false)}));
    EXPECT_FALSE(engine.state()->isMuted);
    // A native mute is used while the volume is audible.
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::mute));
    settle();
    EXPECT_EQ(commands().last(), NimboPlayerCommand::setMuted(true));
}

TEST_F(NimboPlayerTest, ActionsNeedAShownPlayerAndAnActiveEngine)
{
    // Nothing is shown yet, so this is refused and not saved up: no command appears once the
    // engine is on.
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::next));
    addPlayer(music, reading(NimboPlayerSource::music, "M", true, std::nullopt));
    engine.setActive(true);
    settle();
    // No volume and no native mute: volume and mute are refused unsent.
    engine.perform(NimboPlayerAction::volume(0.5));
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::mute));
    settle();
    EXPECT_TRUE(commands().isEmpty());
    engine.setActive(false);
    // The player is still running in the transport; the inactive engine alone is reason enough to
    // refuse.
    engine.perform(NimboPlayerAction::make(NimboPlayerAction::Kind::next));
    settle();
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(NimboPlayerTest, SwitchingOffDropsLateResultsAndStopsPolling)
{
    addPlayer(music, reading(NimboPlayerSource::music, "M", true));
    transport.holdReplies = true;
    engine.setActive(true);
    // The first question is still unanswered at this point. Its reply arrives on the next line and
    // must neither bring up a state nor start the polling again.
    engine.setActive(false);
    transport.releaseAll();
    settle();
    EXPECT_FALSE(engine.state());
    EXPECT_EQ(clock.activeTimerCount(), 0);

    transport.holdReplies = false;
    engine.setActive(true);
    settle();
    ASSERT_TRUE(engine.state());
    // The one timer is the poll; a second would mean that switching off and on had left an old one
    // behind.
    EXPECT_EQ(clock.activeTimerCount(), 1);
    engine.setActive(false);
    // The state is gone as soon as the call returns, and the empty change has been published by
    // then too.
    EXPECT_FALSE(engine.state());
    EXPECT_FALSE(changes.last());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(NimboPlayerTest, ANewerAccessQueryCancelsTheOlder)
{
    addPlayer(music, std::nullopt);
    addPlayer(spotify, std::nullopt);
    transport.players[0].access = NimboPlayerAccess::denied;
    transport.players[1].access = NimboPlayerAccess::needsAuthorization;
    transport.holdReplies = true;
    bool firstDone = false;
    bool secondDone = false;
    engine.updateAccess(false, [&] { firstDone = true; });
    // Lets the first query get one answer, so it is caught halfway when the second replaces it.
    transport.releaseOne();
    engine.updateAccess(true, [&] { secondDone = true; });
    EXPECT_TRUE(engine.isRequestingAccess());
    // Delivers whatever is still held, including anything left of the first query, whose
    // completion must not run even so.
    transport.releaseAll();
    EXPECT_FALSE(firstDone);
    EXPECT_TRUE(secondDone);
    // Two players with different answers give one published result, and needsAuthorization goes
    // before denied.
    EXPECT_EQ(accesses, QList<NimboPlayerAccess>{NimboPlayerAccess::needsAuthorization});
    EXPECT_FALSE(engine.isRequestingAccess());
    // The last request carries the true passed to the second updateAccess, not the false of the
    // first.
    EXPECT_TRUE(transport.accessRequests.last().second);
}

} // namespace
