#include "main/style-editor/NimboOnboardingArtwork.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/styles/NimboColor.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "main/styles/NimboDisplayStyle.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(OnboardingCanvasTest, OverlayScaleByRoleAndScreen)
{
    struct Case
    {
        bool editor, thumbnail;
        std::optional<double> screen;
        double canvas, factor, minimum;
        bool drops;
    };
    const Case cases[] = {
        {false, false, 1440, 0, 386.0 / 1440, 8, true},
        {false, false, 800, 0, 0.386, 8, true},
        {false, false, 600, 0, 0.386, 8, true},
        {false, false, std::nullopt, 0, 386.0 / 1440, 8, true},
        {false, true, 1440, 96, 96.0 / 1440, 5, true},
        {false, true, 800, 96, 96.0 / 1000, 5, true},
        {true, false, 1440, 0, 205.0 / 1440, 8, false},
        {true, false, std::nullopt, 214, 214.0 / 1440, 8, false},
    };
    for (const Case &c : cases) {
        const auto scale = NimboOnboardingCanvas::overlayScale(c.editor, c.thumbnail, c.screen, c.canvas);
        EXPECT_DOUBLE_EQ(scale.factor, c.factor);
        EXPECT_EQ(scale.minimumSize, c.minimum);
        EXPECT_EQ(scale.dropsEffect, c.drops);
    }
    NimboTextConfiguration text;
    text.size = 60;
    text.effect = NimboTextEffect::typewriter;
    const NimboTextConfiguration firstRun =
        NimboOnboardingCanvas::scaledText(text, NimboOnboardingCanvas::overlayScale(false, false, 1440, 0));
    EXPECT_DOUBLE_EQ(firstRun.size, 60 * 386.0 / 1440);
    EXPECT_EQ(firstRun.effect, NimboTextEffect::fixed);
    text.size = 20;
    EXPECT_DOUBLE_EQ(
        NimboOnboardingCanvas::scaledText(text, NimboOnboardingCanvas::overlayScale(false, true, 1440, 96)).size, 5);
}

TEST(OnboardingCanvasTest, MarkerStaysInsideAndFollowsTheButton)
{
    const QRectF screen(0, 0, 1440, 900);
    // A centre in the middle of the canvas puts the marker's centre on it.
    QRectF frame = NimboOnboardingCanvas::markerFrame(QRectF(0, 0, 288, 180), screen, QRectF(701, 431, 38, 38), {40, 28});
    EXPECT_DOUBLE_EQ(frame.center().x(), 144);
    EXPECT_DOUBLE_EQ(frame.center().y(), 90);
    // A button at the bottom edge keeps the marker 8 above the canvas's bottom.
    frame = NimboOnboardingCanvas::markerFrame(QRectF(0, 0, 288, 180), screen, QRectF(701, 880, 38, 20), {40, 28});
    EXPECT_DOUBLE_EQ(frame.bottom(), 172);
    // A canvas narrower than the marker: no inset, starts at the left edge.
    frame = NimboOnboardingCanvas::markerFrame(QRectF(0, 0, 30, 180), screen, QRectF(701, 431, 38, 38), {40, 28});
    EXPECT_DOUBLE_EQ(frame.left(), 0);
}

TEST(OnboardingCanvasTest, SampleCardsFollowTheStyleAndKeepTheirViews)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboOnboardingCanvas canvas(clock, *defaults, true, false);
    canvas.resize(214, 139);
    canvas.setBackground(NimboStyle::frosted, NimboAppearance());
    NimboDisplayStyle style(QStringLiteral("Cards"));
    style.showsEvents = true;
    style.showsReminders = true;
    style.showsPlayer = false;
    style.showsBattery = false;
    style.agendaPosition = NimboOverlayCardPosition::topRight;
    style.remindersPosition = NimboOverlayCardPosition::topRight;
    canvas.setSampleCards(style);
    ASSERT_EQ(canvas.sampleCardViews().size(), 2);
    // Two cards at one corner: the second one 23 further from the edge.
    EXPECT_EQ(canvas.sampleCardViews()[1]->y() - canvas.sampleCardViews()[0]->y(), 23);
    const QWidget *first = canvas.sampleCardViews()[0];
    canvas.setSampleCards(style);
    EXPECT_EQ(canvas.sampleCardViews()[0], first);
    // No rest-reminder card unless the style shows it.
    EXPECT_EQ(canvas.sampleCards()[0].symbol, QStringLiteral("calendar"));
    // An online video hides text, clock and cards.
    NimboAppearance video;
    NimboMediaAsset link = *NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    video.mediaAsset = link;
    canvas.setBackground(NimboStyle::media, video);
    EXPECT_FALSE(canvas.showsRestOverlays());
    canvas.setSampleCards(style);
    EXPECT_TRUE(canvas.sampleCardViews().isEmpty());
    NimboClockConfiguration shown;
    shown.enabled = true;
    canvas.setOverlays(NimboTextConfiguration(), shown);
    EXPECT_FALSE(canvas.clockView());
}

TEST(OnboardingCanvasTest, ThumbnailsHaveNoMarkerAndNoClearance)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboOnboardingCanvas tile(clock, *defaults, false, true);
    EXPECT_FALSE(tile.restoreMarker());
    EXPECT_EQ(tile.restoreClearance(), 0);
    NimboOnboardingCanvas full(clock, *defaults, false, false);
    ASSERT_TRUE(full.restoreMarker());
    EXPECT_EQ(full.restoreClearance(), 46);
    // A text opacity of 0 adds no text view and the clock stands alone.
    NimboTextConfiguration text;
    text.enabled = true;
    text.customText = QStringLiteral("Rest");
    text.opacity = 0;
    NimboClockConfiguration clockConfiguration;
    clockConfiguration.enabled = true;
    full.resize(300, 200);
    full.setBackground(NimboStyle::solid, NimboAppearance());
    full.setOverlays(text, clockConfiguration);
    EXPECT_FALSE(full.textView());
    EXPECT_TRUE(full.clockView());
}

TEST(OnboardingCanvasTest, ArtworkSketchValues)
{
    EXPECT_DOUBLE_EQ(NimboOnboardingArtwork::stripeWidth(10), 8);
    EXPECT_DOUBLE_EQ(NimboOnboardingArtwork::stripeWidth(50), 18);
    EXPECT_DOUBLE_EQ(NimboOnboardingArtwork::barAlpha(0), 0.17);
    EXPECT_DOUBLE_EQ(NimboOnboardingArtwork::barAlpha(-1), 0.17);
    EXPECT_DOUBLE_EQ(NimboOnboardingArtwork::barAlpha(1), 0);
    NimboOnboardingArtwork narrow(NimboStyle::media, NimboAppearance(), std::nullopt, 46, false);
    narrow.resize(24, 100);
    EXPECT_TRUE(narrow.captionRect().isEmpty());
    narrow.resize(200, 100);
    EXPECT_DOUBLE_EQ(100 - narrow.captionRect().bottom(), 46);
}

} // namespace

// A thumbnail is drawn at the pixel ratio of where it shows, with smooth
// rounded corners, and its backdrop in full detail.
TEST(OnboardingCanvasTest, ThumbnailsDrawAtThePixelRatioWithSmoothCorners)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboOnboardingCanvas tile(clock, *defaults, false, true);
    tile.resize(76, 43);
    NimboAppearance white;
    white.color = NimboColor::white();
    tile.setBackground(NimboStyle::solid, white);
    tile.setOverlays(NimboTextConfiguration(), NimboClockConfiguration());
    tile.show();
    QImage image(QSize(152, 86), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Inside, the backdrop; at the very corner, nothing; on the arc, partly.
    EXPECT_EQ(image.pixelColor(76, 43), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    int partial = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x)
            if (const int alpha = image.pixelColor(x, y).alpha(); alpha > 0 && alpha < 255)
                ++partial;
    EXPECT_GE(partial, 6);
}

// The live preview of a custom-media style (a video, which it does not play)
// shows its caption at the bottom, at the top where the clock lies at the
// bottom, never under the clock.
TEST(OnboardingCanvasTest, MediaCaptionKeepsClearOfTheClock)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboOnboardingCanvas preview(clock, *defaults, true, false);
    preview.resize(300, 195);
    preview.setBackground(NimboStyle::media, NimboAppearance());
    auto *artwork = dynamic_cast<NimboOnboardingArtwork *>(preview.background());
    ASSERT_TRUE(artwork);

    NimboClockConfiguration bottomClock;
    bottomClock.enabled = true;
    NimboClockStyleOptions options = bottomClock.options();
    options.position = NimboClockPosition::bottom;
    bottomClock.styleOptions.insert(bottomClock.style, options);
    preview.setOverlays(NimboTextConfiguration(), bottomClock);
    ASSERT_TRUE(preview.clockView());
    const QRectF clockFrame = preview.clockView()->visibleArtworkFrame().translated(preview.clockView()->pos());
    const QRectF above = artwork->captionFrame();
    ASSERT_FALSE(above.isEmpty()) << "a black preview without its caption";
    EXPECT_FALSE(above.intersects(clockFrame)) << "clock at " << clockFrame.y() << "+" << clockFrame.height();
    EXPECT_LT(above.top(), clockFrame.top());

    NimboClockConfiguration noClock;
    noClock.enabled = false;
    preview.setOverlays(NimboTextConfiguration(), noClock);
    EXPECT_GT(artwork->captionFrame().top(), preview.height() / 2.0) << "at the bottom where nothing covers it";
}

// A video style's library tile draws its play symbol beside the small clock,
// not over it.
TEST(OnboardingCanvasTest, AVideoThumbnailsPlaySymbolKeepsClearOfTheClock)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboOnboardingCanvas tile(clock, *defaults, false, true);
    tile.resize(76, 43);
    tile.setBackground(NimboStyle::media, NimboAppearance());
    NimboClockConfiguration shown;
    shown.enabled = true;
    tile.setOverlays(NimboTextConfiguration(), shown);
    auto *artwork = dynamic_cast<NimboOnboardingArtwork *>(tile.background());
    ASSERT_TRUE(artwork);
    ASSERT_TRUE(tile.clockView());
    const QRectF clockFrame = tile.clockView()->visibleArtworkFrame().translated(tile.clockView()->pos());
    ASSERT_FALSE(clockFrame.isEmpty());
    const QRectF symbol = artwork->playSymbolFrame(QSizeF(20, 16));
    EXPECT_FALSE(symbol.isEmpty()) << "a tile without its play symbol";
    EXPECT_FALSE(symbol.intersects(clockFrame)) << "symbol at " << symbol.x() << "," << symbol.y() << ", clock "
                                                << clockFrame.x() << "," << clockFrame.y() << " " << clockFrame.width()
                                                << "x" << clockFrame.height();
    // Without a clock, in the middle.
    NimboClockConfiguration none;
    none.enabled = false;
    tile.setOverlays(NimboTextConfiguration(), none);
    EXPECT_EQ(artwork->playSymbolFrame(QSizeF(20, 16)).center(), QPointF(38, 21.5));
}

// A cover text that takes two lines beside the clock takes both in the
// style editor's live preview and in a library thumbnail, as on the cover.
TEST(OnboardingCanvasTest, PreviewsKeepEveryLineTheCoverShows)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboClockConfiguration withClock;
    withClock.enabled = true;
    NimboTextConfiguration text;
    text.enabled = true;
    text.customText = QStringLiteral("Tour text: stretch now");
    text.size = 125;
    NimboTextView cover(text, true, 0, clock);
    cover.resize(1920, 1080);
    const auto onCover = cover.horizontalLayout();
    ASSERT_TRUE(onCover);
    ASSERT_EQ(onCover->laidOutLength, text.customText->size());
    struct Case
    {
        const char *name;
        bool editor, thumbnail;
        QSize size;
    };
    for (const Case &c : {Case{"live preview", true, false, QSize(300, 195)}, Case{"live preview", true, false, QSize(394, 256)},
                          Case{"thumbnail", false, true, QSize(96, 54)}, Case{"thumbnail", false, true, QSize(76, 43)}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size.width()));
        NimboOnboardingCanvas preview(clock, *defaults, c.editor, c.thumbnail);
        preview.resize(c.size);
        preview.setBackground(NimboStyle::frosted, NimboAppearance());
        preview.setOverlays(text, withClock);
        NimboTextView *shown = preview.findChild<NimboTextView *>();
        ASSERT_TRUE(shown);
        const auto layout = shown->horizontalLayout();
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->laidOutLength, text.customText->size()) << layout->lineCount << " lines";
        // Inside the preview, below its middle where the clock is.
        EXPECT_GE(layout->block.top(), 0);
        EXPECT_LE(layout->block.bottom(), shown->height() + 0.5);
    }
}

// The clock and its date shrink together into a miniature; the date keeps the
// miniature's smallest legible size instead of becoming a smudge, while a
// full-size clock keeps its own proportions.
TEST(OnboardingCanvasTest, TheMiniatureDateStaysLegible)
{
    auto defaults = TestSupport::freshDefaults();
    FakeClock clock;
    NimboClockConfiguration withDate;
    withDate.enabled = true;
    NimboClockStyleOptions options = withDate.options();
    options.showsDate = true;
    withDate.styleOptions.insert(withDate.style, options);
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "style editor preview" : "quick setup preview");
        NimboOnboardingCanvas preview(clock, *defaults, editor, false);
        preview.resize(394, 165);
        preview.setBackground(NimboStyle::solid, NimboAppearance());
        preview.setOverlays(NimboTextConfiguration(), withDate);
        ASSERT_TRUE(preview.clockView());
        const auto layout = preview.clockView()->artworkLayout();
        ASSERT_TRUE(layout && !layout->dateLabel.isEmpty());
        const double date = layout->dateLabelSize.height() * layout->scale;
        EXPECT_GE(date, 8.0) << "the date is " << date << " points tall";
        // Still below the clock: the band grew with it.
        EXPECT_GE(layout->dateBandHeight * layout->scale, date);
    }
    NimboClockView full(withDate, false, 0, std::nullopt, clock);
    full.resize(1440, 900);
    const auto layout = full.artworkLayout();
    ASSERT_TRUE(layout && !layout->dateLabel.isEmpty());
    EXPECT_EQ(layout->dateBandHeight, 24);
}
