/*
 * Exercises the media card from the outside: a state goes in through show(), and the tests read
 * back labels, geometry, painted pixels and the actions and presentation choices the card reports
 * through its callbacks. A fake clock moves the timeline, so elapsed time is exact. The
 * accessibility options are one shared object for the whole process, which is why tests that
 * change them put them back. The artwork views are also tested alone, without a card.
 */
#include "main/media/NimboPlayerAlbumView.h"
#include "main/media/NimboPlayerArtworkView.h"
#include "main/media/NimboPlayerPanel.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWindowEffects.h"
#include "support/ContrastRatio.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Has a volume, so the volume controls appear, but no progress and no artwork; a test that needs
// the timeline or a cover adds them itself.
NimboPlayerState playing(const QString &title = QStringLiteral("Song"), const QString &artist = QStringLiteral("X"))
{
    NimboPlayerState s;
    s.title = title;
    s.artist = artist;
    s.isPlaying = true;
    s.volume = 0.4;
    return s;
}

// The views decode what they are given, so real encoded bytes are needed. The fill is dark, with a
// lightness of about 64, which keeps the cover itself out of a count of light pixels.
QByteArray jpeg(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

class NimboPlayerPanelTest : public ::testing::Test
{
protected:
    // With motion reduced the card reaches its final opacity within show(), so a test can check it
    // without waiting for an animation.
    void SetUp() override { NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true); }
    // The options outlive the test; left on, the setting would carry over into whatever runs next
    // in this process.
    void TearDown() override { NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false); }

    // Shows the state with callbacks that record into the two lists below. Without the menu the
    // presentation callback stays an empty function, which is how the card learns that there is no
    // choice to offer.
    void show(const NimboPlayerState &state, QRectF screen = QRectF(0, 0, 1000, 700),
              NimboPlayerPresentation presentation = NimboPlayerPresentation::compact, bool withMenu = true)
    {
        std::function<void(NimboPlayerPresentation)> onPresentation;
        if (withMenu)
            onPresentation = [this](NimboPlayerPresentation p) { presentations.append(p); };
        card.show(state, screen, {}, NimboOverlayCardPosition::topRight, QPointF(1, 1), nullptr, nullptr,
                  presentation, onPresentation, [this](const NimboPlayerAction &a) { actions.append(a); });
    }

    // The card is constructed with this clock, so the clock is declared first and destroyed last.
    FakeClock clock;
    NimboPlayerPanel card{clock};
    QList<NimboPlayerAction> actions;
    QList<NimboPlayerPresentation> presentations;
};

TEST_F(NimboPlayerPanelTest, TextsFallBackToThePlayersName)
{
    NimboPlayerState s = playing(QString(), QString());
    s.source = NimboPlayerSource::spotify;
    // With no title and no artist both lines show the player's name, and the byline shows it once,
    // without a separator.
    show(s);
    EXPECT_EQ(card.titleLabel()->text(), "Spotify");
    EXPECT_EQ(card.bylineLabel()->text(), "Spotify");
    // The state leaves its source at the default, which is displayed as Apple Music.
    show(playing(QStringLiteral("Song"), QStringLiteral("X")));
    EXPECT_EQ(card.titleLabel()->text(), "Song");
    EXPECT_EQ(card.bylineLabel()->text(), QString::fromUtf8("X · Apple Music"));
    // A player that names itself is shown under that name.
    NimboPlayerState named = playing(QString(), QStringLiteral("X"));
    // The name given by the player replaces the one derived from the source, in the title fallback
    // as well as in the byline.
    named.playerName = QStringLiteral("Rhythm Box");
    show(named);
    EXPECT_EQ(card.titleLabel()->text(), "Rhythm Box");
    EXPECT_EQ(card.bylineLabel()->text(), QString::fromUtf8("X · Rhythm Box"));
    EXPECT_TRUE(card.isShown());
    // Reduced motion: at full opacity at once.
    EXPECT_EQ(card.panel()->windowOpacity(), 1.0);
}

TEST_F(NimboPlayerPanelTest, SizesFollowTheScreenAndThePresentation)
{
    NimboPlayerState s = playing();
    s.progress = NimboPlayerProgress{10, 100, clock.uptime(), QStringLiteral("p:1")};
    s.artwork = jpeg(64);
    struct Case
    {
        QRectF screen;
        NimboPlayerPresentation presentation;
        bool immersive;
        QSize size;
        bool timeline;
    };
    // A height of 0 means that the height is not checked. The album square of 320 needs room in
    // both directions: on a screen 220 high the request falls back to a card without square and
    // without timeline, while the timeline tests further down still get their row at a height of
    // 300. On a screen 300 wide the compact card narrows from 320 to 252.
    const QList<Case> cases = {
        {{0, 0, 1000, 700}, NimboPlayerPresentation::album, true, {320, 320}, true},
        {{0, 0, 1000, 220}, NimboPlayerPresentation::album, false, {320, 0}, false},
        {{0, 0, 300, 700}, NimboPlayerPresentation::compact, false, {252, 0}, false},
        {{0, 0, 1000, 700}, NimboPlayerPresentation::compact, false, {320, 0}, false},
    };
    for (const Case &c : cases) {
        // The same card is used for all cases, so each one after the first also checks that the
        // layout before it has been undone.
        show(s, c.screen, c.presentation);
        EXPECT_EQ(card.immersiveAlbum(), c.immersive);
        EXPECT_EQ(card.frame().width(), c.size.width());
        if (c.size.height() > 0)
            EXPECT_EQ(card.frame().height(), c.size.height());
        EXPECT_EQ(!card.progressRow()->isHidden(), c.timeline);
        EXPECT_EQ(card.artworkStripHeight(), 0);
    }
    // Album on a narrow screen: no room for the square, the artwork strip
    // stands over the texts.
    show(s, QRectF(0, 0, 220, 700), NimboPlayerPresentation::album);
    EXPECT_FALSE(card.immersiveAlbum());
    EXPECT_EQ(card.artworkStripHeight(), 92);
    EXPECT_FALSE(card.progressRow()->isHidden());
    // The view hands back the encoded bytes it was given, not the decoded picture, so they can be
    // compared directly.
    EXPECT_EQ(card.artworkView()->artworkData(), s.artwork);
}

// The compact card is as tall as its content from its very first showing:
// measured before its rows had taken in the new texts, it came out a pixel
// short, and a pixel taller after the album presentation.
TEST_F(NimboPlayerPanelTest, TheCompactCardKeepsItsHeightAcrossTheAlbum)
{
    show(playing());
    const QRectF compact = card.frame();
    show(playing(), QRectF(0, 0, 1000, 700), NimboPlayerPresentation::album);
    ASSERT_TRUE(card.immersiveAlbum());
    show(playing());
    // Compares the whole rectangle, so the card must return to its place as well as to its height.
    EXPECT_EQ(card.frame(), compact);
}

TEST_F(NimboPlayerPanelTest, AnUnchangedShowPlacesNothingAgain)
{
    show(playing());
    // Taken after the first showing, so the test does not depend on how many placements that one
    // needs.
    const int placed = card.placements();
    show(playing());
    EXPECT_EQ(card.placements(), placed);
    NimboPlayerState quiet = playing();
    // Taking the volume away removes its controls from the card. That is a change of layout and
    // must cost exactly one placement.
    quiet.volume.reset();
    show(quiet);
    EXPECT_EQ(card.placements(), placed + 1);
    EXPECT_TRUE(card.volumeControls()->isHidden());
}

TEST_F(NimboPlayerPanelTest, WithoutACompositorThePanelIsCutToTheCard)
{
    // Lives on the stack and dies before the card, which belongs to the fixture; the card is
    // therefore detached from it on the last line of the test.
    FakeWindowEffects effects;
    effects.setCompositing(false);
    card.setWindowEffects(&effects);
    show(playing());
    const QRegion shape = card.panel()->mask();
    ASSERT_FALSE(shape.isEmpty());
    const QRect r = card.panel()->rect();
    EXPECT_TRUE(shape.contains(r.center()));
    // The centre lies inside the shape and the corners outside, so the mask follows the card and
    // not the panel's full rectangle.
    EXPECT_FALSE(shape.contains(r.topLeft()));
    EXPECT_FALSE(shape.contains(r.bottomRight()));

    // The album square is cut the same way once placed again.
    NimboPlayerState s = playing();
    s.artwork = jpeg(64);
    show(s, QRectF(0, 0, 1000, 700), NimboPlayerPresentation::album);
    ASSERT_TRUE(card.immersiveAlbum());
    EXPECT_FALSE(card.panel()->mask().contains(card.panel()->rect().topRight()));

    // The new compositing state is picked up when the effects are attached again, without another
    // show(). An empty mask means in Qt that the window is not cut at all.
    effects.setCompositing(true);
    card.setWindowEffects(nullptr);
    card.setWindowEffects(&effects);
    EXPECT_TRUE(card.panel()->mask().isEmpty());
    card.setWindowEffects(nullptr);
}

// Over the album artwork a hovered transport button keeps its white symbol
// in sight: no light box is painted beneath it.
TEST_F(NimboPlayerPanelTest, AHoveredAlbumButtonPaintsNoLightBoxUnderItsSymbol)
{
    NimboPlayerState s = playing();
    s.artwork = jpeg(64);
    show(s, QRectF(0, 0, 1000, 700), NimboPlayerPresentation::album);
    ASSERT_TRUE(card.immersiveAlbum());
    QToolButton *button = card.playPauseButton();
    // The button's place as the card draws it, artwork beneath.
    const auto lightPixels = [this, button] {
        // Grabs the button's place from the panel and not from the button itself, because only
        // then does the picture include the artwork painted beneath it.
        QWidget *panel = card.panel();
        const QRect place(button->mapTo(panel, QPoint(0, 0)), button->size());
        const QImage image = panel->grab(place).toImage();
        // Counts nearly opaque pixels with a lightness above 200. The white symbol is among them,
        // so the count at rest serves as the baseline.
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 200 && c.lightness() > 200)
                    ++light;
        return light;
    };
    const int resting = lightPixels();
    // Qt's style options take their hover state from this attribute, so the button paints as
    // hovered without a real pointer over it.
    button->setAttribute(Qt::WA_UnderMouse, true);
    const int hovered = lightPixels();
    button->setAttribute(Qt::WA_UnderMouse, false);
    // A light box would add far more than the four pixels allowed here, since it would fill the
    // area around the symbol.
    EXPECT_LE(hovered, resting + 4) << "light pixels: " << resting << " resting, " << hovered << " hovered";
}

TEST_F(NimboPlayerPanelTest, ButtonsSendTheirActions)
{
    show(playing());
    card.playPauseButton()->click();
    card.previousButton()->click();
    card.nextButton()->click();
    card.muteButton()->click();
    // One action per click, in the order of the clicks.
    EXPECT_EQ(actions, (QList<NimboPlayerAction>{NimboPlayerAction::make(NimboPlayerAction::Kind::playPause),
                                                 NimboPlayerAction::make(NimboPlayerAction::Kind::previous),
                                                 NimboPlayerAction::make(NimboPlayerAction::Kind::next),
                                                 NimboPlayerAction::make(NimboPlayerAction::Kind::mute)}));
    // The accessible name says what a press will do, not what the player is doing: a playing
    // player offers "Pause" and, below, a muted one "Unmute".
    EXPECT_EQ(card.playPauseButton()->accessibleName(), "Pause");
    NimboPlayerState paused = playing();
    paused.isPlaying = false;
    paused.isMuted = true;
    show(paused);
    EXPECT_EQ(card.playPauseButton()->accessibleName(), "Play");
    EXPECT_EQ(card.muteButton()->accessibleName(), "Unmute");
    card.hide();
    // The button still exists after hide(), but a click on it must no longer reach the player, so
    // the count stays at four.
    card.nextButton()->click();
    EXPECT_EQ(actions.size(), 4);
}

TEST_F(NimboPlayerPanelTest, TimelineAdvancesAndSeeksOnlyTheTrackItShowed)
{
    NimboPlayerState s = playing();
    // Says that the player stood at 10 s of 200 at the present clock time. The card adds the time
    // that has passed since.
    s.progress = NimboPlayerProgress{10, 200, clock.uptime(), QStringLiteral("p:1")};
    show(s, QRectF(0, 0, 1000, 300), NimboPlayerPresentation::album);
    ASSERT_FALSE(card.progressRow()->isHidden());
    EXPECT_EQ(card.elapsedLabel()->text(), "0:10");
    EXPECT_EQ(card.durationLabel()->text(), "3:20");
    // No new state is shown here: 10 s plus 5 s on the clock gives 0:15 from the card's own
    // ticking.
    clock.advance(5);
    EXPECT_EQ(card.elapsedLabel()->text(), "0:15");

    // A drag across a track change sends nothing on release.
    card.timelineSlider()->tracking = true;
    card.timelineSlider()->onTrackingStart();
    // The slider counts in whole steps of 1/sliderScale of a second, so 50 times the scale stands
    // for 0:50.
    card.timelineSlider()->setValue(50 * NimboPlayerPanel::sliderScale);
    card.seekPlayback();
    EXPECT_EQ(card.elapsedLabel()->text(), "0:50");
    NimboPlayerState next = s;
    // Only the seek identity changes, in the middle of the drag. The 50 s were chosen on "p:1",
    // and sending them for "p:2" would move the wrong track.
    next.progress->seekTrackID = QStringLiteral("p:2");
    show(next, QRectF(0, 0, 1000, 300), NimboPlayerPresentation::album);
    card.timelineSlider()->tracking = false;
    card.timelineSlider()->onTrackingEnd();
    EXPECT_TRUE(actions.isEmpty());

    // A drag on the same track seeks once, on release.
    card.timelineSlider()->tracking = true;
    card.timelineSlider()->onTrackingStart();
    card.timelineSlider()->setValue(60 * NimboPlayerPanel::sliderScale);
    card.seekPlayback();
    card.timelineSlider()->tracking = false;
    card.timelineSlider()->onTrackingEnd();
    // The card has shown "p:2" since before this drag began, so the seek carries that identity.
    EXPECT_EQ(actions, QList<NimboPlayerAction>{NimboPlayerAction::seek(60, "p:2")});

    // No seek identity: shown but disabled.
    NimboPlayerState display = s;
    display.progress->seekTrackID.reset();
    show(display, QRectF(0, 0, 1000, 300), NimboPlayerPresentation::album);
    EXPECT_FALSE(card.timelineSlider()->isEnabled());
}

// With the desktop's contrast raised while the card shows, the volume and
// timeline tracks, on both sides of their knobs, stand 3:1 from the card (or
// the album's shade) and from each other, on the compact and the album card;
// a click still goes where it lands; lowered, the card is drawn exactly as before.
TEST_F(NimboPlayerPanelTest, HighContrastMakesTheSliderTracksStandOutFromTheCard)
{
    using ContrastRatio::between;
    NimboAccessibilityDisplayOptions &options = NimboAccessibilityDisplayOptions::shared();
    NimboPlayerState s = playing();
    // Half volume, and 100 of 200 s on the next line, put both knobs in the middle, so the points
    // sampled at 1/5 and 4/5 of the width lie on either side of them.
    s.volume = 0.5;
    s.progress = NimboPlayerProgress{100, 200, clock.uptime(), QStringLiteral("p:1")};
    // Asks the slider's style which button jumps straight to the pointer. The answer must be the
    // left button with contrast raised and lowered alike.
    const auto clicksGoWhereTheyLand = [](const QSlider *slider) {
        return slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, slider) == int(Qt::LeftButton);
    };
    for (const auto presentation : {NimboPlayerPresentation::compact, NimboPlayerPresentation::album}) {
        SCOPED_TRACE(presentation == NimboPlayerPresentation::compact ? "compact" : "album");
        options.setShouldIncreaseContrast(false);
        show(s, QRectF(0, 0, 1000, 700), presentation);
        QWidget *window = card.volumeSlider()->window();
        // Paints only the children, onto black, so the window's own background stays out of the
        // picture and two renderings can be compared.
        const auto rendered = [window] {
            QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The compact card hides its timeline even when the state has progress, so only the volume
        // slider can be measured there.
        QList<QSlider *> sliders{card.volumeSlider()};
        if (presentation == NimboPlayerPresentation::album)
            sliders << card.timelineSlider();
        const QImage normal = rendered();

        // There is no show() after this: the card has to react to the changed option by itself.
        options.setShouldIncreaseContrast(true);
        const QImage strong = rendered();
        for (QSlider *slider : sliders) {
            SCOPED_TRACE(slider->accessibleName().toStdString());
            ASSERT_TRUE(slider->isVisibleTo(window));
            const QPoint origin = slider->mapTo(window, QPoint());
            // Just inside the slider's corner, away from the track, where what lies behind it
            // shows.
            const QColor ground = strong.pixelColor(origin + QPoint(1, 1));
            const int middle = slider->height() / 2;
            // On a slider 200 wide the samples are taken at x = 40 and x = 160, with the knob near
            // 100 between them.
            const QColor filled = strong.pixelColor(origin + QPoint(slider->width() / 5, middle));
            const QColor empty = strong.pixelColor(origin + QPoint(slider->width() * 4 / 5, middle));
            EXPECT_GE(between(filled, ground), 3.0) << "the track up to the knob";
            EXPECT_GE(between(empty, ground), 3.0) << "the track beyond the knob";
            EXPECT_GE(between(filled, empty), 3.0) << "where the knob stands";
            EXPECT_TRUE(clicksGoWhereTheyLand(slider));
        }

        options.setShouldIncreaseContrast(false);
        // Compares every pixel. This works for the timeline too because the fake clock stands
        // still, so the knob has not moved in between.
        EXPECT_EQ(rendered(), normal);
        EXPECT_TRUE(clicksGoWhereTheyLand(card.volumeSlider()));
    }
}

// A click in a slider's track goes where it was clicked: the timeline seeks
// there once, on release, and the volume follows at once.
TEST_F(NimboPlayerPanelTest, AClickOnATrackGoesToThePointer)
{
    NimboPlayerState s = playing();
    s.progress = NimboPlayerProgress{10, 200, clock.uptime(), QStringLiteral("p:1")};
    show(s, QRectF(0, 0, 1000, 300), NimboPlayerPresentation::album);
    QSlider *timeline = card.timelineSlider();
    // A slider that was not laid out would have no useful width, and the positions computed from
    // it would mean nothing.
    ASSERT_GT(timeline->width(), 40);
    // Three quarters of 200 s is 150 s. The tolerance of 15 leaves room for the width of the knob
    // and the style's margins.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(timeline->width() * 3 / 4, timeline->height() / 2));
    // The click consists of a press and a release, and only one seek may come of them.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].kind, NimboPlayerAction::Kind::seek);
    EXPECT_NEAR(actions[0].value, 150, 15);

    actions.clear();
    QSlider *volume = card.volumeSlider();
    ASSERT_GT(volume->width(), 40);
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() * 9 / 10, volume->height() / 2));
    ASSERT_FALSE(actions.isEmpty());
    // The volume may report more than once during a click, so only the last value counts.
    EXPECT_EQ(actions.last().kind, NimboPlayerAction::Kind::volume);
    EXPECT_NEAR(actions.last().value, 0.9, 0.1);
}

TEST_F(NimboPlayerPanelTest, Timestamps)
{
    // Fractions are cut off, not rounded: 59.9 stays 0:59. Hours appear from 3600 s on, and the
    // minutes are then padded to two digits, as in 3725 s = 1 h 2 min 5 s.
    const QList<QPair<double, QString>> cases = {{5, "0:05"}, {65, "1:05"}, {59.9, "0:59"}, {3600, "1:00:00"},
                                                 {3725, "1:02:05"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(NimboPlayerPanel::timestamp(seconds), text) << seconds;
}

TEST_F(NimboPlayerPanelTest, ThePresentationMenuReportsOnlyAChange)
{
    show(playing());
    EXPECT_FALSE(card.presentationButton()->isHidden());
    // Neither the presentation already shown nor an unknown identifier is reported.
    card.selectPresentation(QStringLiteral("compact"));
    card.selectPresentation(QStringLiteral("bogus"));
    EXPECT_TRUE(presentations.isEmpty());
    card.selectPresentation(QStringLiteral("album"));
    EXPECT_EQ(presentations, QList<NimboPlayerPresentation>{NimboPlayerPresentation::album});
    EXPECT_EQ(card.presentationMenu()->actions().size(), 2);
    show(playing(), QRectF(0, 0, 1000, 700), NimboPlayerPresentation::compact, false);
    EXPECT_TRUE(card.presentationButton()->isHidden());
}

TEST(NimboPlayerArtworkViews, DecodeOnlyChangesAndFallBackWithoutAPicture)
{
    NimboPlayerArtworkView strip;
    strip.resize(100, 100);
    EXPECT_TRUE(strip.showsPlaceholder());
    strip.updateArtwork(jpeg(40));
    EXPECT_FALSE(strip.showsPlaceholder());
    strip.updateArtwork(QByteArray("not a picture"));
    EXPECT_TRUE(strip.showsPlaceholder());
    // The bytes are kept although no picture came of them.
    EXPECT_EQ(strip.artworkData(), QByteArray("not a picture"));
    // Too narrow for a sleeve: the side ends at 0 and does not become negative.
    strip.resize(2, 50);
    EXPECT_EQ(strip.sleeveSide(), 0);

    NimboPlayerAlbumView album;
    album.resize(300, 300);
    // Without controls the gradient still reaches over 0.55 of the view; with controls 200 high in
    // a view of 300 it covers all of it.
    album.setControlsHeight(0);
    EXPECT_DOUBLE_EQ(album.gradientReach(), 0.55);
    album.setControlsHeight(200);
    EXPECT_DOUBLE_EQ(album.gradientReach(), 1.0);
    album.updateArtwork(jpeg(64));
    EXPECT_FALSE(album.cover().isNull());
    EXPECT_FALSE(album.softenedCover().isNull());
    // No artwork must clear both pictures, or the softened copy of the last cover would remain
    // behind the controls.
    album.updateArtwork(std::nullopt);
    EXPECT_TRUE(album.cover().isNull());
    EXPECT_TRUE(album.softenedCover().isNull());

    // A click beside the controls gives the card the keyboard.
    bool focused = false;
    album.onFocus = [&] { focused = true; };
    QTest::mouseClick(album.controls(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(focused);
}

} // namespace
