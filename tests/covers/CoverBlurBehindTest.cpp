#include "CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/style-editor/NimboOnboardingArtwork.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWindowEffects.h"

#include "support/PooledThreads.h"

#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <malloc.h>

namespace {

class CoverBlurBehindTest : public ::testing::Test
{
protected:
    FakeClock clock;
    FakeWindowEffects effects;
    std::unique_ptr<CoverWindow> cover = std::make_unique<CoverWindow>(clock);
    NimboAppearance appearance;

    void SetUp() override
    {
        effects.setBlurBehindAvailable(true);
        cover->setWindowEffects(&effects);
        cover->setGeometry(0, 0, 1920, 1080);
    }
    int enabledCalls() const
    {
        int n = 0;
        for (const auto &call : effects.calls())
            n += call.enabled;
        return n;
    }
};

} // namespace

// Where the window manager offers no blur, a frosted cover hides the screen:
// a blurred picture of it at every strength, never the sharp one, and an
// opaque ground where there is no picture.
TEST_F(CoverBlurBehindTest, WithoutBlurBehindAFrostedCoverShowsOnlyABlurredPictureOfTheScreen)
{
    effects.setBlurBehindAvailable(false);
    const QSize size(1920, 1080);
    cover->setBackdrop(coverTestScreen(size), size);
    for (const double strength : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "strength " << strength);
        appearance.strength = strength;
        appearance.opacity = 0; // no dimming: what shows is the picture itself
        cover->applyStyle(NimboStyle::frosted, appearance);
        EXPECT_TRUE(cover->nimboIsOpaque);
        const QImage shown = cover->grab().toImage();
        ASSERT_EQ(shown.size(), size);
        for (const QPoint p : {QPoint(0, 0), QPoint(960, 200), QPoint(1919, 1079)})
            EXPECT_EQ(qAlpha(shown.pixel(p)), 255);
        // The stripes' edges are gone; the large halves still tell apart.
        EXPECT_LE(largestStep(shown, 270), 6);
        EXPECT_GT(qGray(shown.pixel(200, 900)) - qGray(shown.pixel(1720, 900)), 20);
    }

    // No picture: opaque all the same (what it shows instead is checked below).
    cover->setBackdrop(QImage(), size);
    cover->applyStyle(NimboStyle::frosted, appearance);
    const QImage ground = cover->grab().toImage();
    EXPECT_EQ(qAlpha(ground.pixel(960, 540)), 255);
    EXPECT_EQ(qAlpha(ground.pixel(10, 10)), 255);

    // With the window manager's blur the cover stays translucent over it.
    cover->setBackdrop(coverTestScreen(size), size);
    effects.setBlurBehindAvailable(true);
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_FALSE(cover->nimboIsOpaque);
    EXPECT_TRUE(cover->contentView()->findChildren<CoverBackdropView *>().isEmpty());
}

// Where the desktop neither blurs behind the cover nor lends its picture, the
// cover shows what the style's preview shows at the same strength and
// dimming: its frosted glass, not one flat colour.
TEST_F(CoverBlurBehindTest, WithNeitherBlurNorPictureAFrostedCoverLooksAsItsPreviewDoes)
{
    effects.setBlurBehindAvailable(false);
    const QSize size(1920, 1080);
    cover->setBackdrop(QImage(), size);
    struct Case
    {
        double strength, opacity;
    };
    for (const Case c : {Case{0.75, 0.75}, Case{0.5, 0.4}, Case{0.1, 0}}) {
        SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", dimming " << c.opacity);
        appearance.strength = c.strength;
        appearance.opacity = c.opacity;
        cover->applyStyle(NimboStyle::frosted, appearance);
        EXPECT_TRUE(cover->nimboIsOpaque);
        const QImage shown = cover->grab().toImage().convertToFormat(QImage::Format_RGB32);
        NimboOnboardingArtwork preview(NimboStyle::frosted, appearance, std::nullopt, 0, false);
        preview.resize(size);
        const QImage previewed = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), previewed.size());
        // The light tint of strong frost is the cover's own; the rest agrees.
        const int tolerance = 3 + int(std::ceil(255 * CoverWindow::frostedTintAlpha(c.strength)));
        for (const QPoint p : {QPoint(4, 4), QPoint(960, 540), QPoint(1915, 10), QPoint(10, 1075), QPoint(1915, 1075),
                               QPoint(400, 700)}) {
            const QRgb a = shown.pixel(p), b = previewed.pixel(p);
            EXPECT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}),
                      tolerance)
                << p.x() << "," << p.y() << ": " << QColor(a).name().toStdString() << " against the preview's "
                << QColor(b).name().toStdString();
        }
        // Blue at the lower left, plum at the upper right, as in the preview.
        const QRgb lowerLeft = shown.pixel(10, 1075), upperRight = shown.pixel(1915, 10);
        EXPECT_GT(qRed(upperRight) - qRed(lowerLeft), int(30 * (1 - c.opacity)));
    }
}

TEST_F(CoverBlurBehindTest, FrostedCoverBlursItsWholeWindowUntilItTurnsSolid)
{
    // Styled before it has a native window: asked for once shown.
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_TRUE(effects.calls().isEmpty());
    cover->orderFrontRegardless();
    ASSERT_TRUE(cover->windowHandle());
    ASSERT_TRUE(effects.blurBehind(cover->windowHandle()));
    EXPECT_TRUE(effects.blurBehind(cover->windowHandle())->isEmpty()); // the whole window

    // The tint stays the look on top of the blur.
    EXPECT_FALSE(cover->nimboIsOpaque);
    EXPECT_FALSE(cover->findChildren<CoverColorView *>().isEmpty());

    cover->applyStyle(NimboStyle::solid, appearance);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
    EXPECT_FALSE(effects.calls().last().enabled);

    // Back to frosted: blurred again.
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_TRUE(effects.blurBehind(cover->windowHandle()));
}

TEST_F(CoverBlurBehindTest, OtherKindsAndUnavailableBlurAskForNothing)
{
    cover->orderFrontRegardless();
    for (NimboStyle style : {NimboStyle::solid, NimboStyle::tidalGlow, NimboStyle::media, NimboStyle::ribbed})
        cover->applyStyle(style, appearance);
    EXPECT_TRUE(effects.calls().isEmpty());

    effects.setBlurBehindAvailable(false);
    cover->applyStyle(NimboStyle::frosted, appearance);
    cover->orderOut();
    cover->orderFrontRegardless();
    EXPECT_EQ(enabledCalls(), 0);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
}

TEST_F(CoverBlurBehindTest, LosingTheEffectsTurnsBlurOff)
{
    cover->orderFrontRegardless();
    cover->applyStyle(NimboStyle::frosted, appearance);
    ASSERT_TRUE(effects.blurBehind(cover->windowHandle()));
    cover->setWindowEffects(nullptr);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
    cover->applyStyle(NimboStyle::frosted, appearance);
    EXPECT_FALSE(effects.blurBehind(cover->windowHandle()));
}

TEST(CoverBlurBehindFromTheController, FrostedCoversOfARestAskThePlatformForBlur)
{
    UserDefaults &d = UserDefaults::standard();
    d.removePersistentDomain(d.domainName());
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    CoversTestPlatform platform;
    platform.fakeWindowEffects->setBlurBehindAvailable(true);
    const quint32 left = platform.fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
    const quint32 right = platform.fakeDisplays->addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
    {
        Nimbrella controller(platform, QStringList{});
        controller.terminateProcess = [] {};
        controller.nimboStyle = NimboStyle::frosted;
        controller.toggleCover();
        platform.fakeClock->advance(1.0);
        for (quint32 id : {left, right}) {
            CoverWindow *c = controller.covers.value(id);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->windowEffects(), platform.windowEffects());
            const auto region = platform.fakeWindowEffects->blurBehind(c->windowHandle());
            ASSERT_TRUE(region);
            EXPECT_TRUE(region->isEmpty());
        }
    }
    d.removePersistentDomain(d.domainName());
}

// Without blur behind windows, each frosted cover is drawn from a picture of
// its display taken once, as it appears; other kinds take none.
TEST(CoverBlurBehindFromTheController, FrostedCoversWithoutBlurDrawTheirDisplay)
{
    UserDefaults &d = UserDefaults::standard();
    d.removePersistentDomain(d.domainName());
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    CoversTestPlatform platform;
    FakeDisplaySystem &displays = *platform.fakeDisplays;
    const quint32 left = displays.addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
    const quint32 right = displays.addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
    displays.setContents(left, coverTestScreen(QSize(1920, 1080)));
    {
        Nimbrella controller(platform, QStringList{});
        controller.terminateProcess = [] {};
        controller.nimboStyle = NimboStyle::frosted;
        controller.toggleCover();
        platform.fakeClock->advance(1.0);
        EXPECT_EQ(displays.grabCount(), 2);
        ASSERT_TRUE(controller.covers.value(left) && controller.covers.value(right));
        EXPECT_FALSE(controller.covers.value(left)->backdrop().isNull());
        EXPECT_TRUE(controller.covers.value(right)->backdrop().isNull()); // nothing to read: opaque ground
        for (CoverWindow *c : std::as_const(controller.covers))
            EXPECT_TRUE(c->nimboIsOpaque);
        // Covers that stay take no new picture (it would show the cover itself).
        controller.updateWindows(false, true);
        EXPECT_EQ(displays.grabCount(), 2);
        controller.clearNimbos();

        controller.nimboStyle = NimboStyle::tidalGlow;
        controller.toggleCover();
        EXPECT_EQ(displays.grabCount(), 2);
        controller.clearNimbos();

        platform.fakeWindowEffects->setBlurBehindAvailable(true);
        controller.nimboStyle = NimboStyle::frosted;
        controller.toggleCover();
        EXPECT_EQ(displays.grabCount(), 2);
        EXPECT_FALSE(controller.covers.value(left)->nimboIsOpaque);
    }
    d.removePersistentDomain(d.domainName());
}

// A small picture of a screen, every pixel its own.
static QImage backdropPicture()
{
    QImage picture(48, 27, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 9, (x * y) % 256));
    return picture;
}

// The frosted picture is stretched where it is painted: what shows is the
// picture stretched over the whole view, partial repaints and a new size
// included.
TEST(CoverBackdropViewPaint, ShowsTheStretchedPictureAtEveryRepaint)
{
    const QImage picture = backdropPicture();
    CoverBackdropView view(picture);
    const auto stretched = [&picture](QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(), size), picture);
        return image;
    };
    const auto shown = [&view](const QRegion &region) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // A region renders at the offset given for its top-left corner.
        view.render(&image, region.boundingRect().topLeft(), region);
        return image;
    };

    view.resize(640, 360);
    const QImage expected = stretched(view.size());
    for (const QRegion &region : {QRegion(view.rect()), QRegion(100, 50, 30, 20), QRegion(view.rect())}) {
        QImage want(view.size(), QImage::Format_ARGB32_Premultiplied);
        want.fill(Qt::black);
        QPainter(&want).drawImage(region.boundingRect(), expected, region.boundingRect());
        EXPECT_EQ(shown(region), want);
    }
    view.resize(800, 450);
    EXPECT_EQ(shown(QRegion(view.rect())), stretched(view.size()));
}

// `region` of `view` painted on black, as a repaint of that region shows it.
static QImage regionShown(CoverBackdropView &view, const QRegion &region)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    view.render(&image, region.boundingRect().topLeft(), region, {});
    return image;
}

// `whole` within `region`, black elsewhere.
static QImage clippedTo(const QImage &whole, const QRegion &region)
{
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setClipRegion(region);
    p.drawImage(0, 0, whole);
    return image;
}

// A seconds clock and a rest countdown repaint beside each other: the frosted
// picture fills both rectangles on the painting thread, as a whole paint does.
// Each rectangle is stretched where it is painted, so a pixel may differ from
// the whole paint by the stretch's rounding (three steps at most at this
// picture's forty-fold stretch; none at a cover's eight-fold one, below).
TEST(CoverBackdropViewPaint, RepaintsSeveralRectanglesOnThePaintingThread)
{
    const QImage picture = backdropPicture();
    CoverBackdropView view(picture);
    view.resize(1920, 1080);
    const QImage whole = regionShown(view, QRegion(view.rect()));
    const QRegion clockAndCountdown = QRegion(560, 300, 800, 260) + QRegion(810, 20, 300, 130) + QRegion(1400, 100, 200, 300);
    // The first repaint may start Qt's pool; those of the seconds after it
    // run on the painting thread.
    regionShown(view, clockAndCountdown);
    const auto before = settledPooledThreadSleeps();
    const QImage part = regionShown(view, clockAndCountdown);
    EXPECT_EQ(pooledThreadWakeups(before), 0);
    const QImage want = clippedTo(whole, clockAndCountdown);
    int largest = 0;
    for (int y = 0; y < want.height(); ++y) {
        const QRgb *got = reinterpret_cast<const QRgb *>(part.constScanLine(y));
        const QRgb *wanted = reinterpret_cast<const QRgb *>(want.constScanLine(y));
        for (int x = 0; x < want.width(); ++x)
            largest = std::max({largest, std::abs(qRed(got[x]) - qRed(wanted[x])), std::abs(qGreen(got[x]) - qGreen(wanted[x])),
                                std::abs(qBlue(got[x]) - qBlue(wanted[x])), std::abs(qAlpha(got[x]) - qAlpha(wanted[x]))});
    }
    EXPECT_LE(largest, 3);
}

// At a cover's own stretch (a display eight times the picture's size), a
// partial repaint matches the whole paint to the bit.
TEST(CoverBackdropViewPaint, RepaintsOfACoversPictureMatchTheWholePaint)
{
    const QImage picture = backdropPicture();
    CoverBackdropView view(picture);
    view.resize(picture.size() * CoverBackdrop::kReduction);
    const QImage whole = regionShown(view, QRegion(view.rect()));
    const QRegion parts = QRegion(37, 21, 113, 61) + QRegion(201, 9, 90, 150);
    EXPECT_EQ(regionShown(view, parts), clippedTo(whole, parts));
}

// What the heap holds, in bytes.
static std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A whole paint of a display's cover (its entrance, a new size) stretches the
// small picture straight into the window, on the painting thread, and keeps
// nothing as large as the window's own pixels.
TEST(CoverBackdropViewPaint, AWholePaintKeepsNoCopyOfTheWindowsSize)
{
    CoverBackdropView view(backdropPicture());
    view.resize(1920, 1080);
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paintWhole = [&] { view.render(&target, {}, QRegion(view.rect()), {}); };
    const std::size_t held = heapInUse();
    // The first paint may start Qt's pool.
    paintWhole();
    const auto before = settledPooledThreadSleeps();
    paintWhole();
    EXPECT_EQ(pooledThreadWakeups(before), 0);
    // The window's pixels are 8 MB.
    EXPECT_LT(heapInUse(), held + 1024 * 1024);
}
