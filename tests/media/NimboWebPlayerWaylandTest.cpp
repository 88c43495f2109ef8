// The online-video engine made in the program on a real Wayland compositor:
// run by tests/support/run-on-wayland.sh (headless sway, magenta background).
#include "main/media/NimboWebPlayerLibrary.h"

#include "platform/Platform.h"
#include "platform/linux/wayland/LayerShellMirror.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kModule = QStringLiteral(NIMBRELLA_WEB_PLAYER_MODULE_PATH);

// Linux lists the files mapped into the process in /proc/self/maps, so the library's name appears
// there once it has been loaded. A list that cannot be opened counts as not loaded.
bool engineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The limits leave room for small colour shifts between the page's pure green and the captured
// pixel.
bool isPageGreen(QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }

} // namespace

TEST(OnlineVideoOnWayland, TheEngineLoadsWithTheFirstPlayerAndItsPageShowsOnTheCoversLayerSurface)
{
    if (!Platform::isWaylandSession() || WaylandTest::compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh)";
    if (!QFileInfo(kModule).isReadable())
        GTEST_SKIP() << "the online-video module is not readable here";

    const auto factory = NimboWebPlayerLibrary::factory(kModule);
    // Making the factory must not pull in the engine; the first call to it does. This check has to
    // come before that call, because it looks at the whole process.
    EXPECT_FALSE(engineLoaded());
    std::unique_ptr<NimboEmbeddedPlayerWeb> player = factory(false);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(engineLoaded());

    NimboEmbeddedPlayerWeb::Handlers handlers;
    handlers.decideNavigation = [](const NimboEmbeddedPlayerWeb::Navigation &) { return true; };
    player->setHandlers(std::move(handlers));

    QScreen *screen = QGuiApplication::primaryScreen();
    QWidget cover;
    cover.setAutoFillBackground(true);
    QPalette black = cover.palette();
    black.setColor(QPalette::Window, Qt::black);
    cover.setPalette(black);
    QWidget *view = player->widget();
    view->setParent(&cover);
    view->setGeometry(200, 100, 640, 360);
    // A Wayland surface keeps the kind of role it is first given, so the layer surface is
    // requested before the cover is shown as an ordinary window.
    ASSERT_NE(LayerShellMirror::attach(&cover, LayerShellMirror::Layer::overlay, true), nullptr);
    cover.setScreen(screen);
    cover.setGeometry(screen->geometry());
    cover.show();
    view->show();

    NimboYouTubeVideo::EmbedRequest request;
    // The # of the colour is written as %23, since a bare # would end the data and begin the URL's
    // fragment.
    request.url = QUrl(QStringLiteral("data:text/html,<body style='margin:0;background:%2300ff00'></body>"));
    player->load(request);

    // The centre of the player: 200 + 640 / 2 = 520 and 100 + 360 / 2 = 280. The other point lies
    // left of and above the player, on the bare cover.
    const QPoint inside(520, 280);
    const QPoint outside(100, 50);
    QImage shot;
    // Loading and drawing take time, so new screenshots are taken until the page's colour appears
    // or 30 seconds pass. A null screenshot just means another try.
    EXPECT_TRUE(waitUntil([&] {
        shot = WaylandTest::shootOutput(screen->name());
        return !shot.isNull() && isPageGreen(shot.pixel(inside));
    }, 30000)) << "the page never showed on the cover";
    if (!shot.isNull()) {
        // Black has a gray value of 0, while the compositor's magenta background would give about
        // 127, so this also notices a cover that is not there.
        EXPECT_EQ(qGray(shot.pixel(outside)), 0) << "the cover around the player is not black";
    }
}
