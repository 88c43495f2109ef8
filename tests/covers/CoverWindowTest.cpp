#include "main/cards/NimboAgendaClosePanel.h"
#include "main/cards/NimboAgendaView.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/covers/NimboCoverMotion.h"
#include "main/covers/RibbedGlassView.h"
#include "main/covers/TidalGlowView.h"
#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaView.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeWindowEffects.h"

#include "support/PooledThreads.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

template<typename T>
QList<T *> childrenOf(QWidget *w)
{
    return w ? w->findChildren<T *>(Qt::FindDirectChildrenOnly) : QList<T *>{};
}

class CoverWindowTest : public ::testing::Test
{
protected:
    FakeClock clock;
    std::unique_ptr<CoverWindow> cover = std::make_unique<CoverWindow>(clock);
    void SetUp() override
    {
        cover->setGeometry(0, 0, 1920, 1080);
        cover->orderFrontRegardless();
    }
    // A video that waits for its play button, as the cover's surface.
    NimboMediaView *showVideoWaitingForItsPlayButton()
    {
        const NimboMediaAsset video{QUuid::createUuid(), QStringLiteral("clip.webm"), NimboMediaAsset::Kind::video,
                                    QStringLiteral("webm"), std::nullopt, std::nullopt, std::nullopt};
        auto *media = new NimboMediaView(clock, video, NimboMediaSizing::fill, false, 0.65, true, false, false);
        cover->setNimboSurface(media);
        return media;
    }
    // A reminders card too long to list whole, with its overflow control, in the top right corner.
    NimboAgendaView *placeLongRemindersCard(QWidget *surface)
    {
        NimboCoverAgendaCards::Placement p;
        p.screen = QRectF(0, 0, 1920, 1080);
        QList<NimboAgendaRow> rows;
        for (int i = 0; i < 12; ++i)
            rows << NimboAgendaRow{QString::number(i), QStringLiteral("Item %1").arg(i), std::nullopt, std::nullopt, false,
                                   QStringLiteral("Work"), QStringLiteral("c")};
        p.groups << NimboCoverAgendaCards::Group{NimboAgendaKind::reminders, rows};
        p.onLayoutChange = [] {};
        p.area = QRectF(1400, 24, 496, 300);
        NimboCoverAgendaCards::of(cover.get())->place(surface, p);
        return NimboCoverAgendaCards::of(cover.get())->view(NimboAgendaKind::reminders);
    }
};

} // namespace

TEST_F(CoverWindowTest, SurfacesPerBackgroundKind)
{
    // Frosted as it is where the window manager blurs behind the window.
    FakeWindowEffects effects;
    effects.setBlurBehindAvailable(true);
    cover->setWindowEffects(&effects);
    NimboAppearance a;
    a.strength = 0;
    a.opacity = 0.6;
    cover->applyStyle(NimboStyle::frosted, a);
    EXPECT_FALSE(cover->nimboIsOpaque);
    ASSERT_TRUE(cover->contentView());
    EXPECT_TRUE(childrenOf<CoverFrostView>(cover->contentView()).isEmpty());
    auto panes = childrenOf<CoverColorView>(cover->contentView());
    ASSERT_EQ(panes.size(), 1);
    EXPECT_NEAR(panes.first()->color().alphaF(), 0.6, 0.01);

    a.strength = 1;
    cover->applyStyle(NimboStyle::frosted, a);
    auto frosts = childrenOf<CoverFrostView>(cover->contentView());
    ASSERT_EQ(frosts.size(), 1);
    EXPECT_EQ(frosts.first()->opacity(), 1);
    panes = childrenOf<CoverColorView>(cover->contentView());
    ASSERT_EQ(panes.size(), 2);
    EXPECT_NEAR(panes.first()->color().alphaF(), 0.16, 0.01);

    a.color = {0.2, 0.4, 0.6};
    cover->applyStyle(NimboStyle::solid, a);
    EXPECT_TRUE(cover->nimboIsOpaque);
    EXPECT_EQ(cover->nimboBackground.alpha(), 255);
    EXPECT_EQ(cover->appliedStyle, NimboStyle::solid);

    a.ribbedTransparency = 1;
    a.ribbedWidth = 0; // an unusable stored width never reaches the rib walk
    cover->applyStyle(NimboStyle::ribbed, a);
    ASSERT_TRUE(cover->ribbedGlassView);
    EXPECT_EQ(cover->ribbedGlassView->parameters().pitch, NimboAppearance::kMinRibbedWidth);
    EXPECT_TRUE(childrenOf<CoverFrostView>(cover->contentView()).isEmpty());

    cover->applyStyle(NimboStyle::tidalGlow, a);
    EXPECT_TRUE(cover->tidalGlowSurface());
    EXPECT_EQ(cover->nimboBackground, TidalGlowView::backgroundColor());
    EXPECT_FALSE(cover->ribbedGlassView);
    cover->setWindowEffects(nullptr);
}

TEST_F(CoverWindowTest, RenderingFlagStopsAndResumesTheGlow)
{
    cover->applyStyle(NimboStyle::tidalGlow, NimboAppearance());
    TidalGlowView *glow = cover->tidalGlowSurface();
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->isAnimating());
    cover->setRendersAnimatedArtwork(false);
    EXPECT_FALSE(glow->isAnimating());
    cover->setRendersAnimatedArtwork(true);
    EXPECT_TRUE(glow->isAnimating());
    cover->orderOut();
    EXPECT_FALSE(glow->isAnimating());
    EXPECT_FALSE(TidalGlowView::isTimerRunning());
}

TEST_F(CoverWindowTest, BlurMapsProgressToFrostAndSurfaceAlpha)
{
    cover->applyStyle(NimboStyle::tidalGlow, NimboAppearance());
    QWidget *surface = cover->currentSurface();
    cover->beginTransition(RestoreButtonStyle::eye, 0);
    ASSERT_TRUE(cover->blurTransition);
    EXPECT_EQ(cover->currentSurface(), surface);
    EXPECT_NE(cover->contentView(), surface);
    EXPECT_FALSE(cover->isOpaqueNow());
    const struct { double p, frost, surface; } cases[] = {
        {0, 0, 1}, {0.12, 0.5, 1 - 0.12 / 0.42}, {0.5, 1, 0}, {0.85, 0.5, 0}, {1, 0, 0}};
    for (const auto &c : cases) {
        cover->setRevealProgress(c.p);
        EXPECT_NEAR(cover->blurTransition->effect->opacity(), c.frost, 1e-9) << c.p;
        EXPECT_NEAR(cover->surfaceAlpha(), c.surface, 1e-6) << c.p;
    }
    // A new style during the blur goes inside it with the alpha of the moment.
    cover->setRevealProgress(0.21);
    cover->applyStyle(NimboStyle::solid, NimboAppearance());
    EXPECT_FALSE(cover->isOpaqueNow());
    EXPECT_NE(cover->currentSurface(), surface);
    EXPECT_EQ(cover->currentSurface()->parentWidget(), cover->blurTransition->container.data());
    EXPECT_NEAR(cover->surfaceAlpha(), 0.5, 1e-6);

    cover->settleTransition();
    EXPECT_FALSE(cover->blurTransition);
    EXPECT_FALSE(cover->transitionStyle);
    EXPECT_EQ(cover->contentView(), cover->currentSurface());
    EXPECT_EQ(cover->surfaceAlpha(), 1);
    EXPECT_TRUE(cover->isOpaqueNow());
}

TEST_F(CoverWindowTest, LiftRaisesTheBottomEdgeAndSettlesBack)
{
    cover->applyStyle(NimboStyle::solid, NimboAppearance());
    QWidget *surface = cover->currentSurface();
    const QRect original = cover->geometry();
    EXPECT_EQ(CoverWindow::liftHeight(0.5, 1080), 540);
    EXPECT_EQ(CoverWindow::liftHeight(1, 1080), 1);
    EXPECT_EQ(CoverWindow::liftHeight(0, 1080), 1080);

    cover->beginTransition(RestoreButtonStyle::raise, 0.5);
    ASSERT_TRUE(cover->lift);
    EXPECT_EQ(cover->geometry(), QRect(original.x(), original.y(), original.width(), 540));
    // The surface keeps its size; its bottom half is what stays in view.
    EXPECT_EQ(surface->geometry(), QRect(0, 540 - 1080, 1920, 1080));
    // Beginning the same style again keeps the scaffolding.
    QWidget *clip = cover->contentView();
    cover->beginTransition(RestoreButtonStyle::raise, 1);
    EXPECT_EQ(cover->contentView(), clip);
    EXPECT_EQ(cover->geometry().height(), 1);

    cover->settleTransition();
    EXPECT_EQ(cover->geometry(), original);
    EXPECT_EQ(cover->contentView(), surface);
    EXPECT_EQ(cover->windowOpacity(), 1);
    cover->finishLift(); // nothing left to finish
    EXPECT_EQ(cover->contentView(), surface);
}

TEST_F(CoverWindowTest, ChangingStyleSettlesTheRunningTransitionFirst)
{
    cover->applyStyle(NimboStyle::solid, NimboAppearance());
    cover->beginTransition(RestoreButtonStyle::text, 0.25);
    EXPECT_NEAR(cover->windowOpacity(), 0.75, 0.01);
    cover->beginTransition(RestoreButtonStyle::raise, 0);
    EXPECT_EQ(cover->transitionStyle, RestoreButtonStyle::raise);
    EXPECT_NEAR(cover->windowOpacity(), 1, 0.01);
    EXPECT_TRUE(cover->lift);
    cover->orderOut(); // ordering out settles
    EXPECT_FALSE(cover->transitionStyle);
    EXPECT_FALSE(cover->lift);
}

// With clicks passing through the cover, the agenda card still takes them on
// its overflow control; elsewhere on the card they reach the desktop.
TEST_F(CoverWindowTest, AgendaCardsTakeClicksOnTheirControlsWhenTheCoverLetsThemThrough)
{
    cover->applyStyle(NimboStyle::solid, NimboAppearance());
    QWidget *surface = cover->currentSurface();
    ASSERT_TRUE(surface);
    NimboAgendaView *view = placeLongRemindersCard(surface);
    ASSERT_TRUE(view);
    QPushButton *overflow = view->overflowControl();
    ASSERT_TRUE(overflow);
    cover->setIgnoresMouseEvents(true);
    cover->updateMouseThrough(overflow->mapToGlobal(overflow->rect().center()));
    EXPECT_FALSE(cover->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the overflow control takes the click";
    cover->updateMouseThrough(QPoint(20, 20));
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// An agenda card's close button is drawn inside the cover, above the card, 7
// points inside its top-right corner: no desktop can tile it, stack it below
// the cover or leave it off the card. It shows while the pointer is over the
// card, takes the click there while the cover lets the mouse through, and
// stays above a new surface.
TEST_F(CoverWindowTest, AnAgendaCardsCloseButtonIsDrawnOnTheCoverAboveItsCard)
{
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    const auto restoreMotion = qScopeGuard([] { NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false); });
    cover->move(1920, 0); // a second display: screen and cover coordinates differ
    int closed = 0;
    auto placeCard = [&] {
        NimboCoverAgendaCards::Placement p;
        p.screen = QRectF(1920, 0, 1920, 1080);
        p.groups << NimboCoverAgendaCards::Group{
            NimboAgendaKind::events,
            {NimboAgendaRow{QStringLiteral("1"), QStringLiteral("Review"), std::nullopt, std::nullopt, false,
                            QStringLiteral("Work"), QStringLiteral("c")}}};
        p.onClose = [&](NimboAgendaKind) { ++closed; };
        p.onLayoutChange = [] {};
        NimboCoverAgendaCards::of(cover.get())->place(cover->currentSurface(), p);
    };
    cover->applyStyle(NimboStyle::solid, NimboAppearance());
    placeCard();
    NimboCoverAgendaCards *cards = NimboCoverAgendaCards::of(cover.get());
    NimboAgendaView *card = cards->view(NimboAgendaKind::events);
    NimboAgendaClosePanel *close = cards->closePanel(NimboAgendaKind::events);
    ASSERT_TRUE(card && close);
    EXPECT_FALSE(close->isWindow());
    EXPECT_EQ(close->parentWidget(), cover.get());
    EXPECT_FALSE(close->isVisible()) << "shown before the pointer came";

    const QRect cardOnCover(card->mapTo(cover.get(), QPoint(0, 0)), card->size());
    const QPoint inside = card->mapToGlobal(QPoint(20, 20));
    cards->updateCloseHover(inside);
    ASSERT_TRUE(close->isVisible());
    EXPECT_EQ(close->geometry(), QRect(cardOnCover.right() + 1 - 24 - 7, cardOnCover.top() + 7, 24, 24));
    const QWidgetList stack = [&] {
        QWidgetList widgets;
        for (QObject *child : cover->children())
            if (child->isWidgetType())
                widgets << static_cast<QWidget *>(child);
        return widgets;
    }();
    EXPECT_GT(stack.indexOf(close), stack.indexOf(cover->currentSurface())) << "beneath the card's surface";
    // What the cover shows there is the button.
    const QImage shown = cover->grab(close->geometry()).toImage();
    close->hide();
    const QImage without = cover->grab(close->geometry()).toImage();
    close->QWidget::show();
    EXPECT_NE(shown, without) << "the button draws nothing on the cover";

    cover->setIgnoresMouseEvents(true);
    const QPoint onButton = close->mapToGlobal(close->rect().center());
    cover->updateMouseThrough(onButton);
    EXPECT_FALSE(cover->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the close button takes the click";
    QTest::mouseClick(static_cast<QWidget *>(close->button()), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    cards->updateCloseHover(cover->mapToGlobal(QPoint(20, 20)));
    EXPECT_FALSE(close->isVisible());
    cover->updateMouseThrough(cover->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A new surface, and the card placed on it again: the button above both.
    cover->applyStyle(NimboStyle::tidalGlow, NimboAppearance());
    placeCard();
    close = cards->closePanel(NimboAgendaKind::events);
    ASSERT_TRUE(close);
    cards->updateCloseHover(cards->view(NimboAgendaKind::events)->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(close->isVisible());
    const QObjectList children = cover->children();
    EXPECT_GT(children.indexOf(close), children.indexOf(cover->currentSurface()));
}

TEST_F(CoverWindowTest, AVideoWaitingForItsPlayButtonTakesClicksOnlyThere)
{
    NimboMediaView *media = showVideoWaitingForItsPlayButton();
    QPushButton *play = media->manualPlayButton();
    ASSERT_TRUE(play && play->isVisible());
    cover->setIgnoresMouseEvents(true);

    const QPoint onButton = play->mapToGlobal(play->rect().center());
    cover->updateMouseThrough(onButton);
    EXPECT_FALSE(cover->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the play button takes the click";
    cover->updateMouseThrough(QPoint(20, 20));
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents)) << "elsewhere clicks reach the desktop";
    // Once started the button is gone and the whole cover lets clicks through.
    play->hide();
    cover->updateMouseThrough(onButton);
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A cover that takes the mouse keeps it everywhere.
    cover->setIgnoresMouseEvents(false);
    cover->updateMouseThrough(QPoint(20, 20));
    EXPECT_FALSE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Where the pointer goes untold while the cover lets clicks through (Wayland),
// the surface still takes them on exactly the controls' rectangles, which
// follow the controls as they move, show and hide: none once none shows.
TEST_F(CoverWindowTest, ControlsKeepTheirRegionWhereThePointerGoesUntold)
{
    FakeDisplaySystem displays;
    displays.setTellsPointerEverywhere(false);
    cover->setDisplaySystem(&displays);
    NimboMediaView *media = showVideoWaitingForItsPlayButton();
    QPushButton *play = media->manualPlayButton();
    ASSERT_TRUE(play && play->isVisible());
    const QWindow *handle = cover->windowHandle();
    const auto kept = [&] { return displays.keptForClicks(handle); };
    const auto onCover = [&](const QWidget *w) { return QRect(w->mapTo(cover.get(), QPoint(0, 0)), w->size()); };

    cover->setIgnoresMouseEvents(true);
    EXPECT_EQ(kept(), QRegion(onCover(play)));
    // Over the button the pointer is not told: the cover does not take the whole of it.
    cover->updateMouseThrough(cover->mapToGlobal(onCover(play).center()));
    EXPECT_EQ(kept(), QRegion(onCover(play)));

    const NimboAgendaView *card = placeLongRemindersCard(media);
    ASSERT_TRUE(card && card->overflowControl());
    const QPushButton *overflow = card->overflowControl();
    cover->updateMouseThrough(QPoint(20, 20));
    EXPECT_EQ(kept(), QRegion(onCover(play)) + onCover(overflow));

    play->move(play->pos() + QPoint(40, 30));
    cover->updateMouseThrough(QPoint(20, 20));
    EXPECT_EQ(kept(), QRegion(onCover(play)) + onCover(overflow)) << "the region stayed where the button was";

    play->hide();
    NimboCoverAgendaCards::of(cover.get())->clear();
    cover->updateMouseThrough(QPoint(20, 20));
    EXPECT_EQ(kept(), QRegion()) << "nothing shows, yet something takes clicks";

    cover->setIgnoresMouseEvents(false);
    EXPECT_EQ(kept(), std::nullopt) << "a cover that takes the mouse takes it everywhere";
}

// The online video's own keys (space, arrows, f) need the keyboard: a press
// on the player, in this process or reported by the helper's, makes the
// cover take it.
TEST_F(CoverWindowTest, APressOnAnOnlineVideoGivesTheCoverTheKeyboard)
{
    struct FakeWeb : NimboEmbeddedPlayerWeb
    {
        QWidget view;
        Handlers handlers;
        QWidget *widget() override { return &view; }
        void setHandlers(Handlers h) override { handlers = std::move(h); }
        void load(const NimboYouTubeVideo::EmbedRequest &) override {}
        void pauseAllMedia() override {}
        QUrl mainFrameURL() const override { return {}; }
    };
    FakeWeb *web = nullptr;
    NimboEmbeddedPlayerWeb::setFactory([&web](bool) {
        auto made = std::make_unique<FakeWeb>();
        web = made.get();
        return made;
    });
    NimboAppearance appearance;
    appearance.mediaAsset = NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    cover->applyStyle(NimboStyle::media, appearance, NimboYouTubeVideo::link(QStringLiteral("https://youtu.be/aqz-KE-bpKQ")));
    ASSERT_TRUE(cover->onlineVideoSurface() && web);
    EXPECT_TRUE(cover->canBecomeKey());
    QWindow *handle = cover->windowHandle();
    ASSERT_TRUE(handle && (handle->flags() & Qt::WindowDoesNotAcceptFocus));

    // The helper process reports the press it took.
    ASSERT_TRUE(web->handlers.pressed);
    web->handlers.pressed();
    EXPECT_FALSE(handle->flags() & Qt::WindowDoesNotAcceptFocus);

    // In this process the press passes through the cover's window.
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    cover->updateOnlineVideoPlayback();
    web->view.show();
    QTest::mousePress(handle, Qt::LeftButton, {}, web->view.mapTo(cover.get(), web->view.rect().center()));
    EXPECT_FALSE(handle->flags() & Qt::WindowDoesNotAcceptFocus);
    cover.reset();
    NimboEmbeddedPlayerWeb::setFactory({});
}

TEST(CoverMotion, DurationsAndSmoothstepProgress)
{
    FakeClock clock;
    const struct { std::optional<RestoreButtonStyle> style; double duration; } cases[] = {
        {RestoreButtonStyle::text, 0.42}, {RestoreButtonStyle::eye, 0.62}, {RestoreButtonStyle::raise, 0.56}, {std::nullopt, 0.42}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(NimboCoverMotion::duration(c.style), c.duration);
        CoverWindow a(clock), b(clock);
        a.setGeometry(0, 0, 800, 600);
        b.setGeometry(800, 0, 800, 600);
        for (CoverWindow *w : {&a, &b}) {
            w->applyStyle(NimboStyle::solid, NimboAppearance());
            if (c.style)
                w->beginTransition(*c.style, 0);
        }
        b.setRevealProgress(0.5); // each cover starts from its own progress
        NimboCoverMotion motion(clock);
        int completions = 0;
        motion.animate({&a, &b}, 1, [&] { ++completions; });
        // Ticks land on 17 ms steps: at half the duration the last tick lies
        // at most one step behind.
        const double half = c.duration / 2;
        clock.advance(half);
        const double low = NimboCoverMotion::eased((half - 0.018) / c.duration), high = NimboCoverMotion::eased(half / c.duration);
        EXPECT_GE(a.revealProgress, low);
        EXPECT_LE(a.revealProgress, high + 1e-9);
        EXPECT_NEAR(b.revealProgress, 0.5 + 0.5 * a.revealProgress, 1e-9);
        EXPECT_EQ(completions, 0);
        clock.advance(c.duration);
        EXPECT_EQ(completions, 1);
        EXPECT_DOUBLE_EQ(a.revealProgress, 1);
        EXPECT_FALSE(motion.isRunning());
    }
    EXPECT_DOUBLE_EQ(NimboCoverMotion::eased(0.5), 0.5);
}

TEST(CoverMotion, ANewAnimationDropsTheEarlierCompletion)
{
    FakeClock clock;
    CoverWindow a(clock);
    a.applyStyle(NimboStyle::solid, NimboAppearance());
    a.beginTransition(RestoreButtonStyle::text, 1);
    NimboCoverMotion motion(clock);
    int first = 0, second = 0;
    motion.animate({&a}, 0, [&] { ++first; });
    clock.advance(0.1);
    const double reached = a.revealProgress;
    EXPECT_LT(reached, 1);
    motion.animate({&a}, 1, [&] { ++second; });
    clock.advance(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_NEAR(a.windowOpacity(), 0, 0.01);
}

// The translucent panes of a frosted cover repaint a seconds clock's corner
// on the painting thread: the same pixels as one fill of the region, and no
// thread of Qt's pool woken for it.
TEST(CoverPanePaint, TranslucentPanesFillOnThePaintingThread)
{
    CoverFrostView frost(0.8);
    CoverColorView tint(QColor::fromRgbF(0.57f, 0.57f, 0.57f, 0.1f));
    CoverColorView shade(QColor::fromRgbF(0, 0, 0, 0.35f));
    const QList<QRegion> regions{QRegion(0, 0, 1920, 1080), QRegion(700, 380, 520, 330),
                                 QRegion(700, 380, 200, 330) + QRegion(1000, 300, 220, 500), QRegion(5, 1079, 10, 1)};
    for (QWidget *pane : std::initializer_list<QWidget *>{&frost, &tint, &shade}) {
        pane->resize(1920, 1080);
        const QColor color = pane == &frost ? CoverFrostView::tint() : static_cast<CoverColorView *>(pane)->color();
        for (const QRegion &region : regions) {
            SCOPED_TRACE(region.boundingRect().height());
            QImage shown(pane->size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(qRgb(40, 90, 160));
            // One pixel blended as a plain fill blends it, copied over the
            // region: a large fill here would wake the pool itself.
            QImage pixel = shown.copy(0, 0, 1, 1);
            {
                QPainter p(&pixel);
                p.setOpacity(pane == &frost ? 0.8 : 1);
                p.fillRect(pixel.rect(), color);
            }
            QImage expected = shown;
            for (const QRect &rect : region)
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    std::fill_n(reinterpret_cast<QRgb *>(expected.scanLine(y)) + rect.left(), rect.width(),
                                *reinterpret_cast<const QRgb *>(pixel.constScanLine(0)));
            const auto before = settledPooledThreadSleeps();
            pane->render(&shown, region.boundingRect().topLeft(), region, {});
            EXPECT_EQ(pooledThreadWakeups(before), 0);
            EXPECT_EQ(shown, expected);
        }
    }
}

// A control on the surface that has the focus (a rest's countdown, where a
// screen reader is) keeps it as a transition begins and settles: the
// surface changes parents, and Qt handed the focus on to the cover's next
// control, the restore button.
TEST_F(CoverWindowTest, TheFocusOnTheSurfaceStaysThereThroughATransition)
{
    for (const RestoreButtonStyle style : {RestoreButtonStyle::eye, RestoreButtonStyle::raise, RestoreButtonStyle::text}) {
        SCOPED_TRACE(int(style));
        cover->applyStyle(NimboStyle::solid, NimboAppearance());
        auto *restore = new QToolButton;
        restore->setFocusPolicy(Qt::TabFocus);
        cover->addControl(restore);
        restore->show();
        auto *countdown = new QToolButton(cover->currentSurface());
        countdown->setFocusPolicy(Qt::TabFocus);
        countdown->show();
        cover->makeKey();
        ASSERT_TRUE(QTest::qWaitForWindowActive(cover.get()));
        countdown->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), countdown);

        cover->beginTransition(style, 0);
        EXPECT_EQ(QApplication::focusWidget(), countdown) << "as it begins";
        cover->setRevealProgress(0.5);
        cover->settleTransition();
        EXPECT_EQ(QApplication::focusWidget(), countdown) << "as it settles";
        // Where the focus was elsewhere, it is left there.
        restore->setFocus(Qt::TabFocusReason);
        cover->beginTransition(style, 0);
        cover->settleTransition();
        EXPECT_EQ(QApplication::focusWidget(), restore);
        delete restore;
        delete countdown;
    }
}
