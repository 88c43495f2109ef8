// Short rests through the controller: start, tick, extension, completion,
// and what the screen lock and an ambient sound do to them.
#include "RestTestSupport.h"

#include "main/rest/NimboRestCountdownView.h"

#include <QScreen>

namespace {

class ShortRestTest : public RestControllerTest
{
protected:
    void settle() { clock().advance(1.0); }
    int shownSeconds(quint32 id)
    {
        CoverWindow *c = cover(id);
        return c && c->restCountdown ? c->restCountdown->remainingSeconds() : -1;
    }
};

TEST_F(ShortRestTest, CountsDownExtendsAndEndsAtTheDeadline)
{
    const QDateTime start = now();
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    ASSERT_EQ(controller->covers.size(), 2);
    ASSERT_TRUE(controller->timedRest);
    EXPECT_EQ(controller->timedRest->deadline, start.addSecs(300));
    EXPECT_EQ(controller->timedRest->durationSeconds, 300);
    EXPECT_TRUE(controller->isTimedRestTicking());
    EXPECT_EQ(*controller->workDisplaySessionScope, QSet<QString>({identifier(first), identifier(second)}));
    settle();
    EXPECT_EQ(shownSeconds(first), 299);
    EXPECT_EQ(shownSeconds(second), 299);

    clock().advance(179);
    ASSERT_TRUE(controller->extendTimedRest(now()));
    EXPECT_EQ(controller->timedRest->deadline, start.addSecs(600));
    EXPECT_EQ(controller->timedRest->durationSeconds, 600);
    EXPECT_EQ(controller->timedRest->secondsRemaining(now()), 420);
    EXPECT_EQ(shownSeconds(first), 420);
    // No cap on extensions.
    ASSERT_TRUE(controller->extendTimedRest(now()));
    EXPECT_EQ(controller->timedRest->durationSeconds, 900);
    EXPECT_EQ(controller->timedRest->deadline, start.addSecs(900));

    const int timedOut = diagnosticsCount(NimboDiagnostics::Event::restTimedOut);
    clock().advance(719);
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_EQ(shownSeconds(first), 1);
    clock().advance(1);
    settle();
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->timedRest);
    EXPECT_FALSE(controller->isTimedRestTicking());
    EXPECT_FALSE(controller->hasRestSession());
    EXPECT_EQ(player->endSounds, 1);
    EXPECT_EQ(diagnosticsCount(NimboDiagnostics::Event::restTimedOut), timedOut + 1);
    EXPECT_FALSE(controller->extendTimedRest(now()));
}

TEST_F(ShortRestTest, TheExtendButtonOnACoverAddsFiveMinutes)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::fifteen, std::nullopt));
    settle();
    CoverWindow *c = cover(first);
    ASSERT_TRUE(c->restCountdownActionPanel);
    NimboRestCountdownAction *action = c->restCountdownAction();
    ASSERT_NE(action, nullptr);
    // The button fills its panel: one with no height paints nothing.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(action->size(), c->restCountdownActionPanel->size());
    EXPECT_GT(action->height(), 0);
    action->click();
    EXPECT_EQ(controller->timedRest->durationSeconds, 1200);
    EXPECT_EQ(shownSeconds(first), 1199);
    // The countdown sits inside the cover's screen, clear of the restore button.
    const std::optional<QRectF> frame = c->restCountdownFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(QRectF(c->screen()->geometry()).contains(*frame));
}

TEST_F(ShortRestTest, RefusesToStartOverCoversOrWhileLocked)
{
    controller->toggleCover();
    settle();
    EXPECT_FALSE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    EXPECT_FALSE(controller->timedRest);
    controller->toggleCover();
    settle();
    ASSERT_TRUE(controller->covers.isEmpty());

    session().lockScreen();
    EXPECT_FALSE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    session().unlockScreen();

    // An empty rest scope leaves nothing to cover.
    controller->applyRestScope(QSet<QString>{});
    EXPECT_FALSE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    EXPECT_FALSE(controller->timedRest);
    EXPECT_FALSE(controller->workDisplaySessionScope);
    EXPECT_FALSE(controller->isTimedRestTicking());
}

TEST_F(ShortRestTest, WithVerificationTheCoversStayAfterTheDeadline)
{
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    clock().advance(301);
    EXPECT_EQ(controller->covers.size(), 2);
    ASSERT_TRUE(controller->timedRest);
    EXPECT_TRUE(controller->timedRest->isComplete);
    EXPECT_FALSE(controller->isTimedRestTicking());
    EXPECT_FALSE(cover(first)->restCountdown);
    EXPECT_FALSE(cover(first)->restCountdownActionPanel);
    EXPECT_NE(controller->restorePanel(), nullptr);
    EXPECT_FALSE(controller->extendTimedRest(now()));
}

TEST_F(ShortRestTest, AnAmbientSoundOutlastsTheRestAndKeepsTheRestSoundOut)
{
    ASSERT_FALSE(controller->changeAmbientSound(QStringLiteral("creek"), std::nullopt, std::nullopt));
    player->plays.clear();
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, NimboRestSound::fireplace));
    EXPECT_TRUE(player->plays.isEmpty());
    EXPECT_TRUE(player->stops.isEmpty());
    clock().advance(302);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_TRUE(player->stops.isEmpty());
    EXPECT_EQ(player->source(), NimboRestSoundPlayer::Source::ambient);

    // Without ambient sound the rest sound plays, and fades out at the end.
    controller->changeAmbientSound(std::nullopt, std::nullopt, std::nullopt);
    player->stops.clear();
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, NimboRestSound::fireplace));
    ASSERT_EQ(player->plays.size(), 1);
    EXPECT_EQ(player->plays.last(), std::make_pair(NimboRestSound::fireplace, NimboRestSoundPlayer::Source::rest));
    EXPECT_DOUBLE_EQ(player->lastVolume, 0.5);
    clock().advance(302);
    ASSERT_FALSE(player->stops.isEmpty());
    EXPECT_DOUBLE_EQ(player->stops.last(), 1.2);
}

TEST_F(ShortRestTest, TheLockHidesTheCountdownAndStopsSoundsButNotTheRest)
{
    ASSERT_FALSE(controller->changeAmbientSound(QStringLiteral("creek"), std::nullopt, std::nullopt));
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    settle();
    ASSERT_TRUE(cover(first)->restCountdown);

    session().lockScreen();
    EXPECT_FALSE(cover(first)->restCountdown);
    EXPECT_FALSE(player->source());
    EXPECT_FALSE(controller->extendTimedRest(now()));
    EXPECT_TRUE(controller->hasRestSession());
    clock().advance(10);
    session().unlockScreen();
    settle();
    EXPECT_EQ(shownSeconds(first), 288);
    EXPECT_FALSE(player->source());

    // A deadline passing while locked completes the rest, without the end sound.
    session().lockScreen();
    clock().advance(300);
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->timedRest);
    EXPECT_EQ(player->endSounds, 0);
}

} // namespace

// Where nothing composites windows, the clear parts of the "+5 min" panel
// would show black around its capsule: the panel is cut to what it paints.
TEST_F(ShortRestTest, TheExtendPanelIsCutToItsCapsuleWithoutACompositor)
{
    platform.fakeWindowEffects->setCompositing(false);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::fifteen, std::nullopt));
    settle();
    QWidget *panel = cover(first)->restCountdownActionPanel;
    ASSERT_TRUE(panel);
    const QRegion shape = panel->mask();
    ASSERT_FALSE(shape.isEmpty());
    const QRect r = panel->rect();
    EXPECT_TRUE(shape.contains(r.center()));
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the corner outside the capsule";
    EXPECT_FALSE(shape.contains(QPoint(r.right(), r.bottom())));

    platform.fakeWindowEffects->setCompositing(true);
    settle();
    EXPECT_TRUE(panel->mask().isEmpty());
}
