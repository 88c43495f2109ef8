/*
 * Shows pictures and videos in the media view and checks sizing, sound, the start and pause of
 * playback, and how failures are reported. Two kinds of time are at work. Deadlines and watchdogs
 * follow a fake clock that moves only when a test advances it, while the player decodes on its own
 * threads in real time, so tests that need frames turn the event loop until the view shows a
 * picture, ends or gives up. As the fake clock stands still during those waits, a slow machine
 * does not set off a watchdog. Failures are checked as the difference between two readings of the
 * diagnostics counters.
 */
#include "main/media/NimboMediaPlayback.h"
#include "main/media/NimboMediaView.h"

#include "platform/fake/FakeClock.h"
#include "main/shell/Localization.h"
#include "support/TestSupport.h"
#include "MadeVideos.h"
#include "MediaDiagnostics.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QTcpServer>
#include <QTest>
#include <QVideoSink>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Event = NimboDiagnostics::Event;
using MediaDiagnostics::lastStatus;
using MediaDiagnostics::recorded;


// An imported asset whose stored file is a copy of `source`.
NimboMediaAsset placed(NimboMediaAsset::Kind kind, const QString &extension, const QString &source)
{
    // The three empty optionals mark an asset that lives in a local file and not at an address.
    NimboMediaAsset asset{QUuid::createUuid(), "clip." + extension, kind, extension, std::nullopt, std::nullopt,
                          std::nullopt};
    // Each asset has a fresh id and its folder does not exist yet; QFile::copy does not create
    // folders.
    QDir().mkpath(QFileInfo(asset.localFilePath()).absolutePath());
    EXPECT_TRUE(QFile::copy(source, asset.localFilePath()));
    return asset;
}

QString clip() { return QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/media/fixtures/clip.webm"); }

QString pictureFile(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // The size is part of the name, so pictures of different sizes do not overwrite each other.
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/p%1x%2.png").arg(size.width()).arg(size.height());
    image.save(path);
    return path;
}

class NimboMediaViewTest : public ::testing::Test
{
protected:
    // The defaults give a silent view. Sound needs `audio` here and, later on,
    // updatePlayback(true) as well.
    std::unique_ptr<NimboMediaView> view(const std::optional<NimboMediaAsset> &asset, NimboMediaSizing sizing,
                                         bool loops, bool autoPlay, bool audio = false, double volume = 0.65)
    {
        auto v = std::make_unique<NimboMediaView>(m_clock, asset, sizing, audio, volume, loops, autoPlay, false);
        // A fixed 16:9 size, on which the frames and the choice between filling and fitting in the
        // tests below depend.
        v->resize(1600, 900);
        return v;
    }

    // The views go on using this clock after they are built, so it has to outlive them. It does:
    // they are locals of the test body, and the clock belongs to the fixture.
    FakeClock m_clock;
    // The player's backends say so when there is no sound server or GPU.
    TestSupport::ExpectWarning m_noSoundServer{QStringLiteral("^PulseAudioService")};
    TestSupport::ExpectWarning m_noGpu{QStringLiteral("No RHI backend")};
    TestSupport::ExpectWarning m_noSoundConnection{QStringLiteral("Failed to connect: Connection refused")};
};

TEST_F(NimboMediaViewTest, VolumeIsClamped)
{
    // Finite values are limited to 0 through 1. NaN and infinity are replaced by 0.65 instead, so
    // infinity does not turn into full volume.
    const struct
    {
        double given;
        float used;
    } cases[] = {{1.7, 1}, {-0.2, 0}, {NAN, 0.65f}, {INFINITY, 0.65f}, {0.3, 0.3f}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(view(std::nullopt, NimboMediaSizing::fill, false, false, false, c.given)->volume(), c.used)
            << c.given;
}

TEST_F(NimboMediaViewTest, PicturesFillFitOrSitOnTheirBlurredCopy)
{
    // Half as wide as it is high, so in a 1600x900 view the three sizings give clearly different
    // results.
    const NimboMediaAsset portrait = placed(NimboMediaAsset::Kind::image, "png", pictureFile({300, 600}));
    auto filled = view(portrait, NimboMediaSizing::fill, false, false);
    filled->show();
    EXPECT_EQ(filled->stillImage().size(), QSize(300, 600));
    EXPECT_EQ(filled->mediaFrame(), QRectF(0, 0, 1600, 900));
    EXPECT_FALSE(filled->showsBackdrop());
    EXPECT_FALSE(filled->manualPlayButton());

    auto fitted = view(portrait, NimboMediaSizing::fit, false, false);
    fitted->show();
    // Fitting leaves bars at the sides as well, but only the adaptive sizing puts a backdrop
    // behind them.
    EXPECT_FALSE(fitted->showsBackdrop());

    auto adaptive = view(portrait, NimboMediaSizing::adaptive, false, false);
    adaptive->show();
    EXPECT_TRUE(adaptive->showsBackdrop());
    // At the full height of 900 the width is 300 * 900 / 600 = 450, and (1600 - 450) / 2 = 575
    // centres it.
    EXPECT_EQ(adaptive->mediaFrame(), QRectF(575, 0, 450, 900));
    // The view already counts as showing a backdrop before the blurred image exists. The build has
    // to end and its event has to be handled before the image can be compared.
    NimboMediaAsset::waitForBackdropsForTesting();
    QCoreApplication::processEvents();
    EXPECT_EQ(adaptive->backdropImage().size(), QSize(128, 256));

    // Nearly the display's shape: filled, no backdrop.
    const NimboMediaAsset wide = placed(NimboMediaAsset::Kind::image, "png", pictureFile({1500, 900}));
    auto nearly = view(wide, NimboMediaSizing::adaptive, false, false);
    nearly->show();
    EXPECT_FALSE(nearly->showsBackdrop());

    // A file that is no picture leaves the view black and reports nothing.
    NimboMediaAsset broken = placed(NimboMediaAsset::Kind::image, "png", clip());
    // Read beforehand, so that events recorded earlier do not count.
    const int failures = recorded(Event::mediaPlaybackFailed);
    auto black = view(broken, NimboMediaSizing::fill, false, true);
    black->show();
    EXPECT_TRUE(black->stillImage().isNull());
    EXPECT_FALSE(black->videoUnavailable());
    EXPECT_EQ(recorded(Event::mediaPlaybackFailed), failures);
}

TEST_F(NimboMediaViewTest, VideoWaitsForThePlayButtonAndForBeingShown)
{
    const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, "webm", clip());
    auto v = view(video, NimboMediaSizing::fill, false, false);
    // Without automatic start the button is there from construction on, before the view is shown.
    ASSERT_TRUE(v->manualPlayButton());
    v->show();
    // Being shown is not enough here: no player is made until startPlayback(), which also hides
    // the button.
    EXPECT_FALSE(v->player());
    v->startPlayback();
    EXPECT_TRUE(v->player());
    EXPECT_TRUE(v->manualPlayButton()->isHidden());

    auto hidden = view(video, NimboMediaSizing::fill, false, true);
    EXPECT_FALSE(hidden->manualPlayButton());
    // Automatic start still waits for the view to be visible, so an update before show() creates
    // nothing.
    hidden->updatePlayback();
    EXPECT_FALSE(hidden->player());
    hidden->show();
    EXPECT_TRUE(hidden->player());
    // Withdrawing permission pauses the player and keeps it. The watchdog goes, since a paused
    // video would otherwise look like one that is stuck.
    hidden->setPlaybackAllowed(false);
    EXPECT_FALSE(hidden->hasWatchdog());
    EXPECT_EQ(hidden->player()->playbackState(), QMediaPlayer::PausedState);
}

TEST_F(NimboMediaViewTest, SoundNeedsTheStyleAndTheOwner)
{
    const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, "webm", clip());
    // The style allows sound, and the volume of 1.7 has to reach the output limited to 1.
    auto v = view(video, NimboMediaSizing::fill, false, true, true, 1.7);
    v->show();
    ASSERT_TRUE(v->player());
    QAudioOutput *audio = v->player()->audioOutput();
    ASSERT_TRUE(audio);
    EXPECT_FLOAT_EQ(audio->volume(), 1);
    // Muted until the owner agrees: the style's consent alone does not make the video audible.
    EXPECT_TRUE(audio->isMuted());
    v->updatePlayback(true);
    EXPECT_FALSE(audio->isMuted());
    v->updatePlayback(false);
    EXPECT_TRUE(audio->isMuted());

    // The reverse case: the owner agrees, but the style is silent, so the output stays muted.
    auto silentStyle = view(video, NimboMediaSizing::fill, false, true, false);
    silentStyle->show();
    silentStyle->updatePlayback(true);
    EXPECT_TRUE(silentStyle->player()->audioOutput()->isMuted());
}

TEST_F(NimboMediaViewTest, LoopPreparationHasADeadlineOnlyWhileSeen)
{
    const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, "webm", clip());
    const int before = recorded(Event::mediaPreparationFailed);

    auto hidden = view(video, NimboMediaSizing::fill, true, true);
    hidden->show();
    EXPECT_TRUE(hidden->isPreparingLoop());
    hidden->hide();
    EXPECT_FALSE(hidden->isPreparingLoop());
    // 13 seconds are more than the deadline tested below. Hiding ended the preparation, so nothing
    // is left to expire.
    m_clock.advance(13);
    EXPECT_FALSE(hidden->videoUnavailable());

    auto seen = view(video, NimboMediaSizing::fill, true, true);
    seen->show();
    ASSERT_TRUE(seen->isPreparingLoop());
    EXPECT_TRUE(seen->hasWatchdog());
    // 11.9 and 0.2 make 12.1 seconds, with the deadline in between. Nothing here waits for the
    // player, so the preparation is still open when the deadline comes.
    m_clock.advance(11.9);
    EXPECT_FALSE(seen->videoUnavailable());
    m_clock.advance(0.2);
    EXPECT_TRUE(seen->videoUnavailable());
    EXPECT_FALSE(seen->isPreparingLoop());
    // Giving up also lets go of the player; a label with the message takes its place.
    EXPECT_FALSE(seen->player());
    // Exactly one more, although the hidden view is still alive on the same clock: it must not
    // report anything.
    EXPECT_EQ(recorded(Event::mediaPreparationFailed), before + 1);
    const auto labels = seen->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), L("视频暂时无法播放"));

    // Unavailable for good: showing again tries nothing and reports nothing.
    seen->hide();
    seen->show();
    m_clock.advance(20);
    EXPECT_FALSE(seen->isPreparingLoop());
    EXPECT_EQ(recorded(Event::mediaPreparationFailed), before + 1);
    // A second showing must not put another label on top of the first.
    EXPECT_EQ(seen->findChildren<QLabel *>().size(), 1);
}

TEST_F(NimboMediaViewTest, AnAddressThatFailsItsCheckIsAPlaybackFailure)
{
    // Built by hand, the asset has not been through the import's check of typed addresses, so the
    // view itself has to refuse plain http.
    NimboMediaAsset remote{QUuid::createUuid(), "cdn.example", NimboMediaAsset::Kind::video, QString(),
                           QUrl("http://cdn.example/v.mp4"), std::nullopt, std::nullopt};
    const int before = recorded(Event::mediaPlaybackFailed);
    auto v = view(remote, NimboMediaSizing::fill, true, true);
    v->show();
    // The refusal comes during show(), before any event is processed, and counts as a playback
    // failure rather than a failed preparation, even though the view loops.
    EXPECT_TRUE(v->videoUnavailable());
    EXPECT_EQ(recorded(Event::mediaPlaybackFailed), before + 1);
}

// A video whose server never answers shows no picture: the watchdog reports
// the stall once its time is up, and not before.
TEST_F(NimboMediaViewTest, AVideoThatNeverShowsAPictureIsReportedStalled)
{
    // The connection is made because the socket listens, but the TLS handshake gets no answer, so
    // neither a frame nor an error arrives.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    NimboMediaAsset remote{QUuid::createUuid(), "127.0.0.1", NimboMediaAsset::Kind::video, QString(),
                           QUrl(QStringLiteral("https://127.0.0.1:%1/v.mp4").arg(silent.serverPort())), std::nullopt,
                           std::nullopt};
    const int before = recorded(Event::mediaPlaybackStalled);
    // Not looping, so the loop's preparation deadline plays no part and the watchdog alone
    // decides.
    auto v = view(remote, NimboMediaSizing::fill, false, true);
    v->show();
    ASSERT_TRUE(v->hasWatchdog());
    // The constant is in milliseconds and the clock in seconds. This stops half a second short of
    // the limit; the step of 1 below ends half a second past it.
    m_clock.advance(NimboMediaView::kFirstFrameWatchdogMs / 1000.0 - 0.5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->videoUnavailable());
    m_clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(v->videoUnavailable());
    // A stall has a counter of its own, apart from the one for playback failures.
    EXPECT_EQ(recorded(Event::mediaPlaybackStalled), before + 1);
    EXPECT_FALSE(v->hasWatchdog());
}

// A playlist is no video, whatever its name: the opener refuses it, so the
// files and hosts it names are never opened.
TEST_F(NimboMediaViewTest, APlaylistNamedLikeAVideoIsNotOpened)
{
    const QString folder = TestSupport::scratchDirectory();
    // An M3U with a plain path, an HLS list with a file address and a DASH manifest with a remote
    // one. The first two name a clip that plays, so following the entry would succeed and show up
    // as a player.
    const QByteArray lists[] = {
        "#EXTM3U\n#EXTINF:1,\n" + QFile::encodeName(clip()) + "\n",
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" + QFile::encodeName(clip())
            + "\n#EXT-X-ENDLIST\n",
        "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\"><Period><AdaptationSet>"
        "<Representation id=\"1\" bandwidth=\"1\"><BaseURL>https://cdn.example/v.mp4</BaseURL></Representation>"
        "</AdaptationSet></Period></MPD>\n",
    };
    int n = 0;
    for (const QByteArray &list : lists) {
        const QString path = folder + QStringLiteral("/list%1.webm").arg(n++);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        // Both layers are checked: the test of the content, and open(), which must return no
        // player for such a file.
        EXPECT_FALSE(NimboMediaPlayback::isSelfContainedVideo(path)) << list.constData();
        QObject owner;
        EXPECT_EQ(NimboMediaPlayback::open(QUrl::fromLocalFile(path), &owner, std::nullopt), nullptr) << list.constData();
    }
    // The cross-check: a real video passes, so the refusals above do not come from a test that
    // turns everything down.
    EXPECT_TRUE(NimboMediaPlayback::isSelfContainedVideo(clip()));
}

TEST_F(NimboMediaViewTest, ALocalVideoShowsItsFramesFittedOverTheGradient)
{
    const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, "webm", clip());
    auto v = view(video, NimboMediaSizing::adaptive, false, true);
    v->show();
    ASSERT_TRUE(v->player());
    EXPECT_TRUE(v->hasWatchdog());
    // The player works on its own threads; the loop turns until it is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->hasDisplayedVideo() || v->videoUnavailable(); }, 60000));
    EXPECT_FALSE(v->videoUnavailable());
    // The size comes from the video's own frames. At 1.5 it is too far from the view's 1.78 to be
    // filled, hence the backdrop.
    EXPECT_EQ(v->mediaSize(), QSizeF(96, 64));
    EXPECT_TRUE(v->showsBackdrop());
    // The watch for the first picture is over as soon as one has been shown.
    EXPECT_FALSE(v->hasWatchdog());
    // Hidden, the player pauses and stays for the next showing.
    QMediaPlayer *player = v->player();
    v->hide();
    EXPECT_EQ(v->player(), player);
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
}

// The clip (a second, without sound) plays to its end. Played once, the
// video stays on its end for good: nothing watches it any more and showing
// the cover again does not start it over.
TEST_F(NimboMediaViewTest, AVideoPlayedOnceStaysAtItsEnd)
{
    const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, "webm", clip());
    const int stalled = recorded(Event::mediaPlaybackStalled), failed = recorded(Event::mediaPlaybackFailed);
    auto v = view(video, NimboMediaSizing::adaptive, false, true);
    v->show();
    ASSERT_TRUE(v->player());
    // Waits for the end and not just for a picture, because the checks below are about the state
    // after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->finishedPlayback() || v->videoUnavailable(); }, 60000));
    EXPECT_FALSE(v->videoUnavailable());
    EXPECT_TRUE(v->hasDisplayedVideo());
    EXPECT_FALSE(v->hasWatchdog());
    // The last frame stays: the player and the video's size are kept.
    QMediaPlayer *player = v->player();
    ASSERT_TRUE(player);
    EXPECT_EQ(v->mediaSize(), QSizeF(96, 64));

    // Well past the stall limit: a video standing on its last frame must not be taken for one that
    // hangs.
    m_clock.advance(NimboMediaView::kStallWatchdogMs / 1000.0 + 5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->videoUnavailable());

    v->hide();
    v->show();
    // The same player, not a new one, and it is not playing: showing the view again neither
    // reopens nor restarts a finished video.
    EXPECT_EQ(v->player(), player);
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(v->hasWatchdog());
    // The first-frame limit is passed too, as a watchdog set up by the second showing would report
    // here.
    m_clock.advance(NimboMediaView::kFirstFrameWatchdogMs / 1000.0 + 5);
    EXPECT_FALSE(v->videoUnavailable());
    EXPECT_EQ(recorded(Event::mediaPlaybackStalled), stalled);
    EXPECT_EQ(recorded(Event::mediaPlaybackFailed), failed);
}

// A looping video goes on past its end, and after a pause resumes.
TEST_F(NimboMediaViewTest, ALoopingVideoPlaysOnPastItsEnd)
{
    const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, "webm", clip());
    auto v = view(video, NimboMediaSizing::fill, true, true);
    v->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->hasDisplayedVideo() || v->videoUnavailable(); }, 60000));
    ASSERT_FALSE(v->videoUnavailable());
    QMediaPlayer *player = v->player();
    ASSERT_TRUE(player);
    // Past the end the position starts over.
    qint64 last = player->position();
    bool wrapped = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 now = player->position();
            // Once seen, the wrap is remembered; the position rises again afterwards and later
            // readings would not show it.
            wrapped = wrapped || now < last;
            last = now;
            return wrapped || v->finishedPlayback() || v->videoUnavailable();
        },
        60000));
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(v->finishedPlayback());
    EXPECT_FALSE(v->videoUnavailable());

    v->hide();
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
    v->show();
    EXPECT_EQ(v->player(), player);
    // Playing again as soon as it is shown, without a wait and without preparing the loop anew.
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
}

// Videos with sound play where nothing plays sound (no sound server, as
// here): silently, not as a failure.
TEST_F(NimboMediaViewTest, VideosWithSoundPlayWithoutASoundOutput)
{
    if (MadeVideos::tool().isEmpty())
        GTEST_SKIP() << "gst-launch-1.0 (gstreamer1.0-tools) makes the videos";
    for (const auto &[kind, extension] : {std::pair{MadeVideos::Kind::h264Mp4, "mp4"}, std::pair{MadeVideos::Kind::vp8WebM, "webm"}}) {
        SCOPED_TRACE(extension);
        const QString made = TestSupport::scratchDirectory() + QStringLiteral("/sound.") + QLatin1String(extension);
        ASSERT_TRUE(MadeVideos::make(kind, made));
        const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, QLatin1String(extension), made);
        const int failed = recorded(Event::mediaPlaybackFailed);
        // Sound is switched on here and by updatePlayback(true) below, so the missing output is
        // really asked for and not avoided by muting.
        auto v = view(video, NimboMediaSizing::fill, false, true, true);
        v->show();
        v->updatePlayback(true);
        // Played to the end, as trouble with the sound track might come only after the first
        // picture.
        ASSERT_TRUE(QTest::qWaitFor([&] { return v->finishedPlayback() || v->videoUnavailable(); }, 60000));
        EXPECT_FALSE(v->videoUnavailable());
        EXPECT_TRUE(v->hasDisplayedVideo());
        EXPECT_EQ(recorded(Event::mediaPlaybackFailed), failed);
    }
}

} // namespace

// A main thread too busy to finish taking a picture within the 300 ms the
// media framework waits for it (a loaded machine, covers being built) fails
// the playing video inside the framework; the view opens it again where it
// was instead of saying that it cannot be played.
TEST_F(NimboMediaViewTest, AVideoPlaysOnAfterTheMainThreadWasBusy)
{
    QList<std::pair<QString, QString>> videos{{QStringLiteral("webm"), clip()}};
    const QString aac = TestSupport::scratchDirectory() + QStringLiteral("/aac.mp4");
    // The clip is tested in any case; the MP4 with sound joins only where it can be made, instead
    // of skipping the whole test.
    if (MadeVideos::make(MadeVideos::Kind::h264AacMp4, aac))
        videos.append({QStringLiteral("mp4"), aac});
    for (const auto &[extension, file] : std::as_const(videos)) {
        SCOPED_TRACE(extension.toStdString());
        const NimboMediaAsset video = placed(NimboMediaAsset::Kind::video, extension, file);
        const int failed = recorded(Event::mediaPlaybackFailed);
        auto v = view(video, NimboMediaSizing::fill, true, true);
        v->show();
        v->updatePlayback(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return v->hasDisplayedVideo() || v->videoUnavailable(); }, 60000));
        ASSERT_FALSE(v->videoUnavailable());
        // Both are dereferenced in the connection below.
        ASSERT_TRUE(v->player() && v->player()->videoSink());
        // The next picture is taken slowly, as by a main thread the machine's load holds up.
        bool slowed = false;
        // With the view as context the slot runs in the view's thread, so the sleep holds up the
        // main thread itself.
        QObject::connect(v->player()->videoSink(), &QVideoSink::videoFrameChanged, v.get(), [&slowed] {
            // Only the first picture is slowed, by 600 ms, twice what the framework waits. Later
            // ones pass freely, or the reopened video could fail again.
            if (!std::exchange(slowed, true))
                QThread::msleep(600);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return v->playbackRecoveries() > 0 || v->videoUnavailable(); }, 5000))
            << "the framework gives up on the picture the busy thread took too long over";
        EXPECT_TRUE(QTest::qWaitFor([&] { return v->hasDisplayedVideo() || v->videoUnavailable(); }, 60000));
        EXPECT_FALSE(v->videoUnavailable());
        // A recovery does not count as a failure: the view plays on and the counter stays where it
        // was.
        EXPECT_EQ(recorded(Event::mediaPlaybackFailed), failed);
    }
}
