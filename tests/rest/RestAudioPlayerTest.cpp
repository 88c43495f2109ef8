// The rest and ambient sound player over silent voices and a fake clock:
// cross-fades, the same sound asked again, the ambient time limit, stopping.
#include "main/rest/NimboRestAudioPlayer.h"
#include "platform/fake/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Source = NimboRestSoundPlayer::Source;

// Counts how many voices exist at the moment, so a test can tell a voice that was destroyed from
// one that merely went quiet. The counter is held by reference and must outlive every voice.
class CountedVoice final : public NimboSilentVoice
{
public:
    explicit CountedVoice(int &alive) : m_alive(alive) { ++m_alive; }
    ~CountedVoice() override { --m_alive; }

private:
    int &m_alive;
};

class RestAudioPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Empty files will do, because the silent voices play nothing and the player only needs to
        // find a file by the sound's name. The night train is left out on purpose for the failure
        // test.
        for (const char *name : {"oceanWaves", "creek", "gentleRain", "fireplace", "tink", "beep"}) {
            QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".ogg")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The factory reads both failure settings each time it makes a voice, so a test can change
        // them between two calls of play.
        player = std::make_unique<NimboRestAudioPlayer>(clock, dir.path(), [this]() -> std::unique_ptr<NimboAudioVoice> {
            auto voice = std::make_unique<CountedVoice>(alive);
            voice->startSucceeds = startSucceeds;
            voice->openFailure = openFailure;
            return voice;
        });
    }
    // The cast holds because the factory above makes nothing but CountedVoice, which derives from
    // NimboSilentVoice.
    NimboSilentVoice *current() const { return static_cast<NimboSilentVoice *>(player->currentVoice()); }
    NimboSilentVoice *fading() const { return static_cast<NimboSilentVoice *>(player->fadingVoice()); }
    // Counts the occupied places, current and fading, from 0 to 2. Compared with alive, it shows
    // whether a voice exists outside these two places.
    int looping() const { return int(bool(player->currentVoice())) + int(bool(player->fadingVoice())); }

    QTemporaryDir dir;
    FakeClock clock;
    int alive = 0;
    bool startSucceeds = true;
    std::optional<QString> openFailure;
    // Declared last so that it is destroyed first: its voices still count down alive, and it holds
    // on to the clock and the folder's path until then.
    std::unique_ptr<NimboRestAudioPlayer> player;
};

TEST_F(RestAudioPlayerTest, CrossFadesFromTheOldSoundToTheNew)
{
    // The result of play is empty on success and holds the reason on failure, hence the inverted
    // assertion.
    ASSERT_FALSE(player->play(NimboRestSound::oceanWaves, Source::ambient, 0.5));
    NimboSilentVoice *waves = current();
    EXPECT_TRUE(waves->looping);
    EXPECT_TRUE(waves->file.endsWith(QStringLiteral("/oceanWaves.ogg")));
    EXPECT_DOUBLE_EQ(waves->volume(), 0.0);
    // A new sound rises from silence over 1.1 s, so after 0.55 s it is halfway to 0.5, at 0.25.
    // The tolerance leaves room for a volume that moves in steps.
    clock.advance(0.55);
    EXPECT_NEAR(waves->volume(), 0.25, 0.03);
    clock.advance(1.0);
    EXPECT_DOUBLE_EQ(waves->volume(), 0.5);

    ASSERT_FALSE(player->play(NimboRestSound::creek, Source::rest, 0.5));
    // The old voice is moved to the fading place, not made anew, so the pointer taken earlier
    // still refers to it.
    EXPECT_EQ(fading(), waves);
    EXPECT_EQ(player->activeSound(), NimboRestSound::creek);
    EXPECT_EQ(player->source(), Source::rest);
    clock.advance(0.4);
    EXPECT_NEAR(waves->volume(), 0.25, 0.03);
    EXPECT_TRUE(waves->isPlaying());
    // The old sound fades within 0.8 s: at 0.4 s it was at half its volume, and at 0.85 s in total
    // its voice is gone. The waves pointer must not be used from here on.
    clock.advance(0.45);
    EXPECT_EQ(fading(), nullptr);
    EXPECT_EQ(alive, 1);
    // The two fades have different lengths, so the new sound is still rising when the old one has
    // ended: 0.5 * 0.85 / 1.1 is about 0.386.
    EXPECT_NEAR(current()->volume(), 0.5 * 0.85 / 1.1, 0.03);
}

TEST_F(RestAudioPlayerTest, ThreeQuickChangesCutTheFirstSoundOff)
{
    ASSERT_FALSE(player->play(NimboRestSound::oceanWaves, Source::ambient, 0.5));
    ASSERT_FALSE(player->play(NimboRestSound::creek, Source::ambient, 0.5));
    EXPECT_EQ(alive, 2);
    ASSERT_FALSE(player->play(NimboRestSound::gentleRain, Source::ambient, 0.5));
    // There is room for one fading voice. The third sound pushes creek into that place, and the
    // ocean waves still fading there are destroyed at once, which keeps the count at two.
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(looping(), 2);
    EXPECT_TRUE(fading()->file.endsWith(QStringLiteral("/creek.ogg")));
    // A completion left from the first fade must not end the second one early.
    clock.advance(0.5);
    EXPECT_NE(fading(), nullptr);
    clock.advance(0.4);
    EXPECT_EQ(fading(), nullptr);
}

TEST_F(RestAudioPlayerTest, TheSameSoundGoesOnAndOnlyAmbientRequestsMoveItsVolume)
{
    ASSERT_FALSE(player->play(NimboRestSound::fireplace, Source::rest, 0.5));
    clock.advance(2);
    NimboSilentVoice *voice = current();
    // A rest sound asked again as a rest sound keeps its volume.
    ASSERT_FALSE(player->play(NimboRestSound::fireplace, Source::rest, 0.9));
    clock.advance(1);
    EXPECT_EQ(current(), voice);
    EXPECT_DOUBLE_EQ(voice->volume(), 0.5);
    // Asked as ambient, only the volume changes, over 0.2 s.
    ASSERT_FALSE(player->play(NimboRestSound::fireplace, Source::ambient, 0.25));
    EXPECT_EQ(player->source(), Source::ambient);
    clock.advance(0.1);
    // Halfway through the 0.2 s the volume is midway between 0.5 and 0.25, which is 0.375.
    EXPECT_NEAR(voice->volume(), 0.375, 0.03);
    clock.advance(0.2);
    EXPECT_EQ(current(), voice);
    EXPECT_DOUBLE_EQ(voice->volume(), 0.25);
    EXPECT_EQ(alive, 1);
    // Asked as a rest sound while it plays as ambient: the stored source is ambient, so it moves.
    ASSERT_FALSE(player->play(NimboRestSound::fireplace, Source::rest, 0.5));
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(voice->volume(), 0.5);
}

// Goes through three ways to fail: no file, a voice that can't open its file, and one that opens
// but doesn't start. The player must replace the current voice only after the new one has started,
// so each time the old voice, sound and source remain.
TEST_F(RestAudioPlayerTest, FailuresLeaveThePlayingSoundAlone)
{
    ASSERT_FALSE(player->play(NimboRestSound::creek, Source::ambient, 0.5));
    NimboSilentVoice *voice = current();
    // No file for the night train in this folder.
    EXPECT_TRUE(player->play(NimboRestSound::nightTrain, Source::ambient, 0.5));
    openFailure = QStringLiteral("Could not demux");
    EXPECT_EQ(player->play(NimboRestSound::oceanWaves, Source::rest, 0.5), QStringLiteral("Could not demux"));
    // Cleared so that the next attempt gets past opening and fails at the start instead.
    openFailure.reset();
    startSucceeds = false;
    EXPECT_TRUE(player->play(NimboRestSound::oceanWaves, Source::rest, 0.5));
    EXPECT_EQ(current(), voice);
    EXPECT_EQ(fading(), nullptr);
    // A count of one shows that the voices made for the failed attempts were destroyed too.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(player->activeSound(), NimboRestSound::creek);
    EXPECT_EQ(player->source(), Source::ambient);
}

TEST_F(RestAudioPlayerTest, AmbientTimeLimitFadesOutAndReports)
{
    int ended = 0;
    ASSERT_FALSE(player->play(NimboRestSound::gentleRain, Source::ambient, 0.5));
    // A duration of zero means no limit, so no end time is set.
    player->setAmbientDuration(0, [&] { ++ended; });
    EXPECT_FALSE(player->ambientEndsAt());

    const QDateTime start = clock.now();
    player->setAmbientDuration(15 * 60, [&] { ++ended; });
    EXPECT_EQ(player->ambientEndsAt(), start.addSecs(900));
    // Stops 0.1 s short of the 900 s and then reaches them exactly, so the limit must fall neither
    // early nor late, and report once.
    clock.advance(899.9);
    EXPECT_EQ(ended, 0);
    clock.advance(0.1);
    EXPECT_EQ(ended, 1);
    // The source and the end time are cleared as soon as the limit is reached, while the voice
    // itself still fades for up to 0.4 s more.
    EXPECT_FALSE(player->source());
    EXPECT_FALSE(player->ambientEndsAt());
    ASSERT_NE(fading(), nullptr);
    clock.advance(0.4);
    EXPECT_EQ(alive, 0);
}

TEST_F(RestAudioPlayerTest, AmbientTimeLimitSparesALaterRestSoundButStillReports)
{
    int ended = 0;
    ASSERT_FALSE(player->play(NimboRestSound::gentleRain, Source::ambient, 0.5));
    player->setAmbientDuration(60, [&] { ++ended; });
    ASSERT_FALSE(player->play(NimboRestSound::creek, Source::rest, 0.5));
    // The limit set for the rain stays armed after the change to a rest sound. When it runs out,
    // the callback is called, but the sound is left alone because its source is now rest.
    clock.advance(61);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(player->source(), Source::rest);
    EXPECT_TRUE(current()->isPlaying());
    // A rest sound arms no time limit.
    player->setAmbientDuration(60, [&] { ++ended; });
    EXPECT_FALSE(player->ambientEndsAt());
}

TEST_F(RestAudioPlayerTest, StopAllAtOnceAlsoCutsARunningFade)
{
    ASSERT_FALSE(player->play(NimboRestSound::creek, Source::ambient, 0.5));
    player->stopAll(1.2);
    ASSERT_NE(fading(), nullptr);
    // With nothing current, a positive fade leaves the running one alone.
    player->stopAll(0.4);
    // After 0.5 s the fade of 1.2 s is still under way. Had the second call shortened it to 0.4 s,
    // the voice would be gone by now.
    clock.advance(0.5);
    EXPECT_NE(fading(), nullptr);
    player->stopAll(0);
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(player->activeSound());
}

TEST_F(RestAudioPlayerTest, AmbientVolumeOnlyMovesAnAmbientSound)
{
    ASSERT_FALSE(player->play(NimboRestSound::creek, Source::rest, 0.5));
    clock.advance(2);
    // The playing sound was started as a rest sound, so this request changes nothing; the same
    // call further down, on an ambient sound, reaches its target within 0.2 s.
    player->setAmbientVolume(1.0, 0.2);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(current()->volume(), 0.5);
    ASSERT_FALSE(player->play(NimboRestSound::oceanWaves, Source::ambient, 0.5));
    clock.advance(2);
    player->setAmbientVolume(0.1, 0.2);
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(current()->volume(), 0.1);
}

} // namespace
