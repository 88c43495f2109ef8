// A video cover as a user sees it: the real program on an X server of its
// own, where no sound server runs, covers the screen with an everyday video
// that has a sound track, and its pictures are on the screen. Run by
// tests/support/run-on-xvfb.sh; skipped without X11 or GStreamer's tool.
#include "main/media/NimboMediaAsset.h"
#include "platform/AppPaths.h"
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"
#include "MadeVideos.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// videotestsrc's colour bars across the middle of the screen: black or one
// grey would be a cover without the video.
int barColours(const QImage &shot)
{
    QSet<QRgb> colours;
    const int y = shot.height() / 3;
    for (int x = 0; x < shot.width(); x += 8) {
        const QRgb pixel = shot.pixel(x, y);
        // Near colours are one colour: scaling blurs the bars' edges.
        colours.insert(qRgb(qRed(pixel) & 0xc0, qGreen(pixel) & 0xc0, qBlue(pixel) & 0xc0));
    }
    return colours.size();
}

struct Case
{
    const char *name;
    MadeVideos::Kind kind;
    const char *extension;
    bool sound;
};

class VideoCoverOnX11 : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(VideoCoverOnX11, PlaysItsPicturesWithoutASoundServer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    if (MadeVideos::tool().isEmpty())
        GTEST_SKIP() << "gst-launch-1.0 (gstreamer1.0-tools) makes the videos";
    const Case c = GetParam();

    AutomationProcess app;
    const NimboMediaAsset video{QUuid::createUuid(), QStringLiteral("holiday.") + QLatin1String(c.extension),
                                NimboMediaAsset::Kind::video, QLatin1String(c.extension), std::nullopt, std::nullopt,
                                std::nullopt};
    app.prepareSettings = [&](UserDefaults &settings) {
        settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        settings.setValue(QStringLiteral("nimboStyle"), QStringLiteral("media"));
        settings.setValue(QStringLiteral("nimboMediaAsset"), video.encoded());
        settings.setValue(QStringLiteral("nimboMediaAutoPlay"), true);
        settings.setValue(QStringLiteral("nimboMediaAudioEnabled"), c.sound);
        // Where the program keeps its media, in the run's own home.
        const QString stored = app.home + QStringLiteral("/data/")
            + QLatin1String(AppPaths::kBundleIdentifier) + QStringLiteral("/Media/")
            + video.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/media.") + QLatin1String(c.extension);
        QDir().mkpath(QFileInfo(stored).absolutePath());
        ASSERT_TRUE(MadeVideos::make(c.kind, stored));
        if (qEnvironmentVariableIsSet("DBG_FILE")) { QFile::remove(stored); QFile::copy(qEnvironmentVariable("DBG_FILE"), stored); }
    };
    // As on a desktop without a sound server: nothing answers on the
    // usual socket, and no server is started for the program.
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
               {QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/pulse")},
               {QStringLiteral("PULSE_CLIENTCONFIG"), QStringLiteral("/dev/null")}, {QStringLiteral("NIMBRELLA_PLATFORM"), qEnvironmentVariable("DBG_PLATFORM", QStringLiteral("fake"))}});
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");

    QScreen *screen = QGuiApplication::primaryScreen();
    int colours = 0;
    const bool playing = waitUntil([&] {
        const QImage shot = screen->grabWindow(0).toImage(); shot.save(QStringLiteral("/tmp/media-shot-%1.png").arg(QLatin1String(c.name)));
        colours = barColours(shot);
        return colours >= 5;
    }, 30000);
    EXPECT_TRUE(playing) << "colours across the cover: " << colours;
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoCoverOnX11,
                         ::testing::Values(Case{"AacSoundOff", MadeVideos::Kind::h264AacMp4, "mp4", false},
                                           Case{"AacSoundOn", MadeVideos::Kind::h264AacMp4, "mp4", true},
                                           Case{"Mp3SoundOff", MadeVideos::Kind::h264Mp4, "mp4", false},
                                           Case{"VorbisSoundOff", MadeVideos::Kind::vp8WebM, "webm", false}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
