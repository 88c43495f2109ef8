// The player card as an assistive technology sees it: a test player on the
// session bus plays "T", the real program on an X server of its own covers
// its display with the card switched on, the test finds the title on the
// card and presses the card's pause button over the accessibility bus, and
// the player is paused. Run by tests/support/run-on-xvfb.sh; skipped without
// X11 or the accessibility bus.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"
#include "support/FakeMprisPlayer.h"
#include "support/WaitUntil.h"

#include "main/shell/Localization.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

TEST(PlayerCardOnX11, TheCardShowsTheTrackAndItsPauseButtonReachesThePlayer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    AccessibilityBus accessibility;
    if (!accessibility.open())
        GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";

    FakeMprisPlayer player(QStringLiteral("nimbrellatest.card%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(player.isRegistered());
    FakeMprisPlayer::State playing;
    playing.metadata = FakeMprisPlayer::track(QStringLiteral("T"), QStringLiteral("Artist"), QStringLiteral("/track/1"),
                                              200'000'000);
    player.setState(playing);

    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
        settings.setValue(QStringLiteral("nimboPlayerEnabled"), true);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");

    const QString service = accessibility.serviceOf(app.app.processId());
    ASSERT_FALSE(service.isEmpty()) << "the program offers its widgets on the accessibility bus";
    // The play/pause button is named for what it does: pausing while the player plays.
    const QString pause = QStringLiteral("暂停播放");
    std::optional<SpiReference> button;
    QStringList shown;
    const bool found = waitUntil([&] {
        shown.clear();
        button.reset();
        bool title = false;
        for (const SpiNode &node : accessibility.tree(service)) {
            if (!node.showing)
                continue;
            shown << node.name;
            title = title || (node.role == QLatin1String("label") && node.name == QLatin1String("T"));
            if (node.role == QLatin1String("push button") && node.name == pause)
                button = node.reference;
        }
        return title && button;
    }, 20000);
    ASSERT_TRUE(found) << "showing: " << shown.join(QStringLiteral(" | ")).toStdString();

    EXPECT_TRUE(accessibility.doAction(*button));
    EXPECT_TRUE(waitUntil([&] { return player.calls().contains(QStringLiteral("PlayPause")); }))
        << "calls: " << player.calls().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(player.state().status, QStringLiteral("Paused"));
}
