// Short rests through the controller: start, tick, extension, completion,
// and what the screen lock and an ambient sound do to them.
#include "RestTestSupport.h"

#include "main/media/NimboMediaAsset.h"
#include "main/cards/NimboBatteryIndicator.h"
#include "main/rest/NimboRestCountdownView.h"
#include "main/rest/NimboRestPower.h"
#include "main/rest/NimboRestPowerController.h"
#include "main/rest/NimboRestPowerPane.h"
#include "main/rest/NimboRestSoundMenuView.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestorePanel.h"
#include "main/styles/views/NimboClockView.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/ExportedStatusMenu.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/fake/FakeNotificationCenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidgetAction>

#include <functional>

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

// A rest sound that cannot play is told, in words that say why and what to
// do, where it can be read once the covers are gone: a notification.
TEST_F(ShortRestTest, ARestWhoseSoundCannotPlaySaysSo)
{
    auto &center = static_cast<FakeNotificationCenter &>(platform.notifications());
    const qsizetype before = center.added.size();
    player->failure = QStringLiteral("The audio system could not play the sound.");
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, NimboRestSound::creek));
    ASSERT_EQ(center.added.size(), before + 1);
    EXPECT_EQ(center.added.last().content.title, L("无法播放声音"));
    EXPECT_EQ(center.added.last().content.body,
              L("声音无法播放，可能没有可用的音频输出或声音文件缺失。请检查音频设备和音量后再试。"));
    player->failure.reset();
}

// A short rest started between two seconds ticks on the wall clock's whole
// seconds, where the covers' seconds clocks tick (a cover repaints both at
// once), showing what remains at each; it still ends at its deadline.
TEST_F(ShortRestTest, TicksWithTheCoversSecondsClocksAndEndsAtItsDeadline)
{
    controller->nimboClock.enabled = true;
    NimboClockStyleOptions seconds;
    seconds.showsSeconds = true;
    controller->nimboClock.styleOptions.insert(controller->nimboClock.style, seconds);
    clock().advance(0.4);
    const QDateTime start = now();
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    EXPECT_EQ(controller->timedRest->deadline, start.addSecs(300));
    ASSERT_TRUE(cover(first)->clockOverlay);
    clock().advance(1.599);
    EXPECT_EQ(shownSeconds(first), 300);
    const auto reading = cover(first)->clockOverlay->reading();
    clock().advance(0.001);
    EXPECT_EQ(shownSeconds(first), 299);
    EXPECT_EQ(shownSeconds(second), 299);
    EXPECT_NE(cover(first)->clockOverlay->reading(), reading);

    clock().advance(298);
    EXPECT_EQ(shownSeconds(first), 1);
    clock().advance(0.39);
    EXPECT_TRUE(controller->isTimedRestTicking());
    // At the deadline, not at the next whole second.
    clock().advance(0.02);
    EXPECT_FALSE(controller->isTimedRestTicking());
    EXPECT_FALSE(controller->timedRest && !controller->timedRest->isComplete);
}

// A new look puts new overlays and a new surface on the covers: the countdown
// comes back with them at once, not at the next tick.
TEST_F(ShortRestTest, TheCountdownStaysThroughAChangeOfLook)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    clock().advance(0.5);
    ASSERT_TRUE(cover(first)->restCountdown);
    QWidget *surface = cover(first)->currentSurface();
    controller->setNimboStyle(NimboStyle::tidalGlow);
    ASSERT_NE(cover(first)->currentSurface(), surface);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(cover(first)->restCountdown);
    EXPECT_TRUE(cover(first)->currentSurface()->isAncestorOf(cover(first)->restCountdown));
    EXPECT_EQ(shownSeconds(first), 300);
}

TEST_F(ShortRestTest, TheExtendButtonOnACoverAddsFiveMinutes)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::fifteen, std::nullopt));
    settle();
    CoverWindow *c = cover(first);
    ASSERT_TRUE(c->restCountdownActionPanel);
    NimboRestCountdownAction *action = c->restCountdownAction();
    ASSERT_NE(action, nullptr);
    // Drawn inside the cover: no window manager or compositor can stack it
    // below the cover or tile it as a window of its own.
    EXPECT_FALSE(c->restCountdownActionPanel->isWindow());
    EXPECT_EQ(c->restCountdownActionPanel->parentWidget(), c);
    const QRectF countdown = *c->restCountdownFrame();
    EXPECT_TRUE(countdown.contains(QRectF(action->mapToGlobal(QPoint()), QSizeF(action->size()))))
        << "the button is not beside its countdown";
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
    defaults().setValue(QStringLiteral("restoreButtonStyle"), QStringLiteral("eye"));
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    ASSERT_TRUE(controller->restoreButton());
    EXPECT_TRUE(controller->restoreButton()->hasImage());
    clock().advance(301);
    // The button says in words that the rest is over, whatever symbol was chosen.
    ASSERT_TRUE(controller->restoreButton());
    EXPECT_EQ(controller->restoreButton()->text(), L("小憩已结束 · 恢复显示"));
    EXPECT_FALSE(controller->restoreButton()->hasImage());
    EXPECT_EQ(controller->covers.size(), 2);
    ASSERT_TRUE(controller->timedRest);
    EXPECT_TRUE(controller->timedRest->isComplete);
    EXPECT_FALSE(controller->isTimedRestTicking());
    EXPECT_FALSE(cover(first)->restCountdown);
    EXPECT_FALSE(cover(first)->restCountdownActionPanel);
    EXPECT_NE(controller->restorePanel(), nullptr);
    EXPECT_FALSE(controller->extendTimedRest(now()));
    // The button that ends it stays up without pointer movement.
    ASSERT_TRUE(controller->isPointerTracking());
    EXPECT_TRUE(controller->restoreButtonVisible);
    clock().advance(10);
    EXPECT_TRUE(controller->restoreButtonVisible);
    EXPECT_TRUE(controller->restorePanel()->isVisible());
}

// Covers that stay for the restore check after the deadline stop an online
// video with the rest: nothing else would stop it later.
TEST_F(ShortRestTest, WithVerificationAnOnlineVideoStopsAtTheDeadline)
{
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    NimboDisplayStyle video(QStringLiteral("Video"));
    video.background = NimboStyle::media;
    video.appearance.mediaAsset = NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    ASSERT_TRUE(video.appearance.mediaAsset);
    controller->displayStyles().save(video);
    controller->displayStyles().assign(video.id, identifier(second));
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    settle();
    ASSERT_TRUE(cover(second)->usesOnlineVideo);
    EXPECT_FALSE(cover(second)->blocksYouTubePlayback);
    clock().advance(300);
    ASSERT_EQ(controller->covers.size(), 2);
    ASSERT_TRUE(controller->timedRest && controller->timedRest->isComplete);
    EXPECT_TRUE(cover(second)->blocksYouTubePlayback);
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

// A sound previewed from the short-rest menu stops when covers go up by hand;
// an ambient sound plays on.
TEST_F(ShortRestTest, CoveringStopsAPreviewedSoundButNotAnAmbientOne)
{
    controller->selectRestSound(QStringLiteral("creek"));
    ASSERT_FALSE(controller->toggleRestSoundPreview());
    ASSERT_EQ(player->source(), NimboRestSoundPlayer::Source::rest);
    player->stops.clear();
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    EXPECT_EQ(player->stops, QList<double>({0.0}));
    EXPECT_FALSE(player->source());
    // The preview's end later starts nothing again.
    clock().advance(9);
    EXPECT_FALSE(player->source());
    controller->toggleCover();
    clock().advance(1);
    ASSERT_TRUE(controller->covers.isEmpty());

    ASSERT_FALSE(controller->changeAmbientSound(QStringLiteral("gentleRain"), std::nullopt, std::nullopt));
    player->stops.clear();
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    EXPECT_TRUE(player->stops.isEmpty());
    EXPECT_EQ(player->source(), NimboRestSoundPlayer::Source::ambient);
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
// show the cover around its capsule, never black: it is drawn on the cover.
TEST_F(ShortRestTest, TheExtendPanelShowsTheCoverAroundItsCapsuleWithoutACompositor)
{
    platform.fakeWindowEffects->setCompositing(false);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::fifteen, std::nullopt));
    settle();
    CoverWindow *c = cover(first);
    QWidget *panel = c->restCountdownActionPanel;
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->isVisible());
    const QImage shot = c->grab().toImage();
    panel->hide();
    const QImage without = c->grab().toImage();
    panel->show();
    const qreal ratio = shot.devicePixelRatio();
    const QRect frame = panel->geometry();
    for (const QPoint &corner : {frame.topLeft(), frame.bottomRight()})
        EXPECT_EQ(QColor(shot.pixel(corner * ratio)), QColor(without.pixel(corner * ratio))) << "a corner outside the capsule";
    EXPECT_NE(QColor(shot.pixel(frame.center() * ratio)), QColor(without.pixel(frame.center() * ratio))) << "the capsule does not show";
}

namespace {

// Counts the events of one type a widget receives.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *watched, QEvent::Type type, int &count) : m_type(type), m_count(count) { watched->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int &m_count;
};

QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// A button the sound panel shows now, by its title.
QAbstractButton *panelButton(const QWidget *panel, const QString &title)
{
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
        if (!button->isHidden() && button->text() == title)
            return button;
    return nullptr;
}

// The texts of the message boxes on screen, which it closes.
QStringList closeShownMessages()
{
    QStringList said;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible()) {
            said << box->text();
            box->close();
        }
    return said;
}

} // namespace

TEST_F(ShortRestTest, TheShortRestMenuHoldsTheSoundPanelAsAnItemsView)
{
    controller->installStatusMenu();
    controller->refreshMenu();
    QAction *item = controller->statusMenu()->items().shortRestItem;
    ASSERT_TRUE(item && item->menu());
    QMenu *menu = item->menu();
    // The panel is the view of the item "环境音", the keyboard menu comes
    // last; there is no panel window and no plain sound item.
    auto *soundItem = qobject_cast<QWidgetAction *>(menuItem(menu, L("环境音")));
    ASSERT_TRUE(soundItem);
    // The panel is made as the submenu first opens, not with the menu.
    EXPECT_FALSE(soundItem->defaultWidget());
    const QList<QAction *> closedOrder = menu->actions();
    EXPECT_EQ(menu->actions().constLast()->text(), L("键盘操作…"));
    for (const QString &title : {L("声音面板…"), L("溪流"), L("静音"), L("试听")})
        EXPECT_FALSE(menuItem(menu, title)) << title.toStdString();

    // Opened, the submenu shows the whole panel inside it, where the item was.
    menu->popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    auto *panel = qobject_cast<NimboRestSoundMenuView *>(soundItem->defaultWidget());
    ASSERT_TRUE(panel);
    EXPECT_EQ(controller->restSoundMenuView(), panel);
    EXPECT_EQ(menu->actions(), closedOrder);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->window(), menu);
    EXPECT_TRUE(menu->rect().contains(panel->geometry())) << panel->width() << "x" << panel->height();
    EXPECT_GE(panel->width(), NimboRestSoundMenuView::kWidth);
    // A click between its controls leaves the menu open.
    QTest::mouseClick(panel->status(), Qt::LeftButton);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, panel->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    // A choice made in the panel is stored; the refresh it brings keeps this
    // panel and brings it up to date.
    panel->purposeSegment(1)->click();
    EXPECT_FALSE(defaults().boolValue(QStringLiteral("shortRestMenuPrefersAmbientTab")));
    ASSERT_TRUE(panelButton(panel, L("溪流")));
    panelButton(panel, L("溪流"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->preferredShortRestSound(), QStringLiteral("creek"));
    controller->refreshMenu();
    EXPECT_EQ(controller->restSoundMenuView(), panel);
    EXPECT_EQ(panel->current().preferredRest, QStringLiteral("creek"));

    // A preview that cannot play says so in the panel.
    player->failure = QStringLiteral("The audio system could not play the sound.");
    panel->actionButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->playbackFailed());
    EXPECT_EQ(panel->status()->text(), L("无法播放声音"));
    closeShownMessages();
    player->failure.reset();

    // The ambient tab plays and stops from the panel, and the menu follows.
    panel->purposeSegment(0)->click();
    EXPECT_TRUE(defaults().boolValue(QStringLiteral("shortRestMenuPrefersAmbientTab")));
    ASSERT_TRUE(panelButton(panel, L("海浪")));
    panelButton(panel, L("海浪"))->click();
    panel->actionButton()->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(player->plays.isEmpty());
    EXPECT_EQ(player->plays.last(), std::make_pair(NimboRestSound::oceanWaves, NimboRestSoundPlayer::Source::ambient));
    controller->refreshMenu();
    EXPECT_EQ(controller->restSoundMenuView(), panel);
    EXPECT_EQ(panel->current().ambient, NimboRestSound::oceanWaves);
    EXPECT_EQ(panel->actionButton()->text(), L("停止环境音"));
    panel->actionButton()->click();
    EXPECT_FALSE(player->activeSound());
    EXPECT_EQ(panel->actionButton()->text(), L("播放%@", L("海浪")));

    // The panel's rest length and start: the menu closes and the rest begins.
    panel->purposeSegment(1)->click();
    panel->restDurationSegment(1)->click();
    EXPECT_EQ(controller->preferredShortRestDuration(), NimboRestDuration::fifteen);
    panel->startRestButton()->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->timedRest);
    EXPECT_EQ(controller->timedRest->durationSeconds, 900);

    // While it runs the submenu tells the time left above the panel.
    controller->refreshMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), L("小憩剩余约 %@ 分钟", QStringLiteral("15")));
    EXPECT_TRUE(menuItem(menu, L("结束休息")));
    EXPECT_EQ(qobject_cast<QWidgetAction *>(menuItem(menu, L("环境音")))->defaultWidget(), controller->restSoundMenuView());
}

// While the submenu shows, a refresh with the same rows changes them in
// place: the panel stays in the open menu through a choice made in it, and
// the countdown row tells the minutes left. A new row rebuilds the submenu.
// A tray host that draws the exported copy (GNOME, Plasma) offers under
// "小憩" what the panel offers for a short rest, as rows: the lengths with
// Start, the sounds, and an item named for the panel it opens. It offered
// only an item "环境音", which opened the panel far from the icon.
TEST_F(ShortRestTest, TheExportedShortRestMenuOffersTheLengthsAndStart)
{
    controller->applicationDidFinishLaunching();
    if (!controller->statusMenu())
        controller->installStatusMenu();
    controller->refreshMenu();
    QMenu *own = controller->statusMenu()->items().shortRestItem->menu();
    ASSERT_TRUE(own);
    QList<QMenu *> opened;
    ExportedStatusMenu exported(controller->statusMenu()->menu(), [&](QMenu *menu) { opened << menu; });
    QMenu *copy = exported.copyOf(own);
    ASSERT_TRUE(copy);
    emit copy->aboutToShow();
    const auto shown = [&] {
        QStringList texts;
        for (const QAction *action : copy->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    };
    const QString fifteen = L("开始 %@ 小憩", L("%@ 分钟", QStringLiteral("15")));
    for (const QString &row : {L("开始 %@ 小憩", L("%@ 分钟", QStringLiteral("5"))), fifteen,
                               L("开始 %@ 小憩", L("%@ 分钟", QStringLiteral("25"))), L("静音"), L("小憩与环境音…"),
                               L("键盘操作…")})
        EXPECT_TRUE(shown().contains(row)) << row.toStdString() << " in: " << shown().join(" | ").toStdString();
    // The panel's item opens the program's own menu holding the panel.
    for (QAction *action : copy->actions())
        if (action->text() == L("小憩与环境音…"))
            action->trigger();
    EXPECT_EQ(opened, QList<QMenu *>{own});
    // A length chosen there starts that rest.
    for (QAction *action : copy->actions())
        if (action->text() == fifteen) {
            EXPECT_TRUE(action->isEnabled());
            action->trigger();
            break;
        }
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->timedRest.has_value(); }, 2000))
        << "active modal: " << (QApplication::activeModalWidget() ? "yes" : "no");
    ASSERT_TRUE(controller->timedRest);
    EXPECT_EQ(controller->timedRest->durationSeconds, 15 * 60);
    // During the rest the copy follows the menu: the countdown and End Rest.
    controller->refreshMenu();
    emit copy->aboutToShow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown().contains(L("结束休息"))) << shown().join(" | ").toStdString();
    EXPECT_FALSE(shown().contains(fifteen));
}

TEST_F(ShortRestTest, TheOpenShortRestMenuChangesItsRowsInPlace)
{
    controller->installStatusMenu();
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    controller->refreshMenu();
    QMenu *menu = controller->statusMenu()->items().shortRestItem->menu();
    menu->popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    NimboRestSoundMenuView *panel = controller->restSoundMenuView();
    ASSERT_TRUE(panel && panel->isVisible());
    int hidden = 0;
    EventCounter counter(panel, QEvent::Hide, hidden);
    const QList<QAction *> rows = menu->actions();
    ASSERT_EQ(rows.first()->text(), L("小憩剩余约 %@ 分钟", QStringLiteral("5")));

    ASSERT_TRUE(panelButton(panel, L("轻雨")));
    panelButton(panel, L("轻雨"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->preferredShortRestSound(), QStringLiteral("gentleRain"));
    EXPECT_EQ(panel->current().preferredRest, QStringLiteral("gentleRain"));
    clock().advance(61);
    controller->refreshMenu();
    EXPECT_EQ(menu->actions(), rows);
    EXPECT_EQ(menu->actions().first()->text(), L("小憩剩余约 %@ 分钟", QStringLiteral("4")));
    EXPECT_EQ(controller->statusMenu()->items().shortRestItem->text(), menu->actions().first()->text());
    EXPECT_EQ(hidden, 0) << "the panel left the open menu";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->window(), menu);

    defaults().setValue(QStringLiteral("verifyRestore"), true);
    controller->refreshMenu();
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(1)->text(), L("恢复显示时验证"));
    EXPECT_EQ(controller->restSoundMenuView(), panel);
    menu->close();
}

// "Keyboard Menu…" opens its menu as the session's pop-up menu, as the
// status menu is opened (on Wayland a floating surface at its own size, not
// a window a tiling compositor lays out beside the user's).
TEST_F(ShortRestTest, TheKeyboardMenuOpensAsThePopUpMenuOfTheSession)
{
    controller->applicationDidFinishLaunching();
    controller->showShortRestKeyboardMenu(false);
    QCoreApplication::processEvents();
    QMenu *shown = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(window); menu && menu->isVisible() && menu->title() == L("小憩"))
            shown = menu;
    ASSERT_TRUE(shown) << "the keyboard menu did not open";
    EXPECT_TRUE(platform.fakeDisplays->wasPoppedUp(shown));
    shown->close();
}

// The keyboard menu offers the same choices as plain items; its tab switch
// pops the other tab up.
TEST_F(ShortRestTest, TheKeyboardMenuOffersTheSoundsAsItems)
{
    controller->applicationDidFinishLaunching();
    std::unique_ptr<QMenu> rest(controller->makeShortRestKeyboardMenu(false));
    for (const QString &title : {L("开始 %@ 小憩", L("%@ 分钟", QStringLiteral("5"))), L("静音"), L("小憩音景随机"), L("溪流")})
        EXPECT_TRUE(menuItem(rest.get(), title)) << title.toStdString();
    EXPECT_TRUE(menuItem(rest.get(), L("静音"))->isChecked());
    menuItem(rest.get(), L("溪流"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->preferredShortRestSound(), QStringLiteral("creek"));

    // Without a sound server nothing plays: the choice is kept and the reason
    // shows, once.
    player->failure = QStringLiteral("The audio system could not play the sound.");
    auto messages = [] {
        int shown = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible()
                && box->text() == L("环境音无法播放，可能没有可用的音频输出。已记住你的选择。"))
                ++shown;
        return shown;
    };
    std::unique_ptr<QMenu> ambient(controller->makeShortRestKeyboardMenu(true));
    ASSERT_TRUE(menuItem(ambient.get(), L("播放%@", L("轻雨"))));
    menuItem(ambient.get(), L("播放%@", L("轻雨")))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults().stringValue(QStringLiteral("ambientSound")), QStringLiteral("gentleRain"));
    EXPECT_EQ(messages(), 1);
    menuItem(ambient.get(), L("播放%@", L("海浪")))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages(), 1) << "said once";
    closeShownMessages();
    player->failure.reset();

    // The tab switch stores the tab and pops the other one up.
    menuItem(ambient.get(), L("小憩"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults().boolValue(QStringLiteral("shortRestMenuPrefersAmbientTab")));
}

// The preview item of a menu built before a rest, a mode, the lock or an
// ambient sound came, or before the sound went silent, says why nothing plays.
TEST_F(ShortRestTest, APreviewRefusedSinceTheMenuWasBuiltSaysWhy)
{
    const struct
    {
        const char *name;
        std::function<void()> change, undo;
        QString said;
    } cases[] = {
        {"a rest", [this] { ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt)); },
         [this] { controller->toggleCover(); settle(); }, L("请先结束休息或预览")},
        {"meeting mode", [this] { controller->changeOperationMode(Nimbrella::OperationMode::meeting, std::nullopt); },
         [this] { controller->changeOperationMode(Nimbrella::OperationMode::daily, std::nullopt); },
         L("请先结束会议模式再开始休息或预览。")},
        {"the lock", [this] { session().lockScreen(); }, [this] { session().unlockScreen(); },
         L("锁屏、睡眠或会话切换期间无法试听。")},
        {"an ambient sound",
         [this] { ASSERT_FALSE(controller->changeAmbientSound(QStringLiteral("gentleRain"), std::nullopt, std::nullopt)); },
         [this] { controller->changeAmbientSound(std::nullopt, std::nullopt, std::nullopt); },
         L("环境音正在播放，请先停止环境音再试听。")},
        {"mute", [this] { controller->selectRestSound(QStringLiteral("mute")); },
         [this] { controller->selectRestSound(QStringLiteral("creek")); }, L("小憩声音已设为静音，没有可试听的声音。")},
        {"no sound server", [this] { player->failure = QStringLiteral("The audio system could not play the sound."); },
         [this] { player->failure.reset(); },
         L("声音无法播放，可能没有可用的音频输出或声音文件缺失。请检查音频设备和音量后再试。")},
    };
    controller->selectRestSound(QStringLiteral("creek"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMenu> menu(controller->makeShortRestKeyboardMenu(false));
        QAction *preview = menuItem(menu.get(), L("试听"));
        ASSERT_TRUE(preview);
        const int beeps = player->beeps;
        c.change();
        preview->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(closeShownMessages().join(QLatin1Char('|')).toStdString(), c.said.toStdString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(player->beeps, beeps + 1);
        EXPECT_FALSE(controller->isPreviewingRestSound());
        c.undo();
        ASSERT_TRUE(controller->covers.isEmpty());
    }
}

// A refusal during a rest opens on the cover under the pointer, above it,
// not beneath the covers; a later refusal is said, not swallowed by a box
// still open from before.
TEST_F(ShortRestTest, ARefusalDuringARestShowsOnTheCoverUnderThePointer)
{
    controller->selectRestSound(QStringLiteral("creek"));
    const QRect right = displays().display(second)->frame;
    controller->pointerLocation = [right] { return right.center(); };
    const auto shownBoxes = [] {
        QList<QMessageBox *> boxes;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
                boxes << box;
        return boxes;
    };
    std::unique_ptr<QMenu> menu(controller->makeShortRestKeyboardMenu(false));
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    settle();
    menuItem(menu.get(), L("试听"))->trigger();
    QCoreApplication::processEvents();
    QList<QMessageBox *> boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), L("请先结束休息或预览"));
    ASSERT_TRUE(cover(second) && boxes[0]->windowHandle());
    EXPECT_EQ(boxes[0]->windowHandle()->transientParent(), cover(second)->windowHandle()) << "held above the right cover";

    // The box is left open; the rest ends, and the next refusal shows.
    controller->toggleCover();
    settle();
    ASSERT_TRUE(controller->covers.isEmpty());
    menu.reset(controller->makeShortRestKeyboardMenu(false));
    controller->selectRestSound(QStringLiteral("mute"));
    menuItem(menu.get(), L("试听"))->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), L("小憩声音已设为静音，没有可试听的声音。"));
    closeShownMessages();
}

// Percentages read in the interface language's pattern wherever they show:
// the volume items and the sound panel, the battery card, the rest power
// settings ("25 %" in German, "25%" in Chinese).
TEST_F(ShortRestTest, PercentagesFollowTheInterfaceLanguage)
{
    const struct
    {
        const char *language;
        QString volume, battery, threshold;
    } cases[] = {
        {"de", QStringLiteral("25\u00a0%"), QStringLiteral("68\u00a0%"), QStringLiteral("10\u00a0%")},
        {"zh-Hans", QStringLiteral("25%"), QStringLiteral("68%"), QStringLiteral("10%")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        defaults().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(c.language));
        std::unique_ptr<QMenu> menu(controller->makeShortRestKeyboardMenu(true));
        QStringList volumes;
        for (QAction *action : menu->actions())
            if (action->text().contains(QLatin1Char('%')))
                volumes << action->text();
        EXPECT_TRUE(volumes.contains(c.volume)) << volumes.join(QLatin1Char('|')).toStdString();

        controller->installStatusMenu();
        controller->refreshMenu();
        ASSERT_TRUE(controller->restSoundMenuView());
        EXPECT_EQ(controller->restSoundMenuView()->volumeValue()->text(), c.volume);

        NimboBatteryIndicator card({68, NimboBatterySnapshot::battery}, true, false);
        EXPECT_EQ(card.percentLabel()->text(), c.battery);
        EXPECT_TRUE(card.accessibleName().contains(c.battery)) << card.accessibleName().toStdString();

        controller->openSettings(Nimbrella::SettingsPage::restPower, false);
        auto *pane = qobject_cast<NimboRestPowerPane *>(controller->settings().restPowerPage());
        ASSERT_TRUE(pane);
        pane->sync(controller->restPower().preferences());
        EXPECT_EQ(pane->batteryPicker->itemText(0), c.threshold);
    }
    defaults().remove(QStringLiteral("appLanguage"));
}
