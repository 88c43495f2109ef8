/*
 * Checks how a picture is reduced to a pair of colours, and how a picker obtains that picture and
 * answers its caller. The palette tests feed striped images straight to ScreenPalette. The picker
 * tests start with pick, which opens the picker's own chooser when no portal is given and
 * otherwise asks the fake portal; a capture, a rejection, a call to finish, the portal's answer or
 * its silence then ends the pick. Completions append to one list in the fixture, in the order of
 * the answers, not of the picks.
 */
#include "main/settings/ScreenPalette.h"
#include "main/settings/ScreenPalettePicker.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeScreenshotPortal.h"

#include <QDialog>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Stacks full-width stripes from top to bottom, so a colour's share of the pixels is its share of
// the rows. The height is summed first because QImage needs its size when it is built.
QImage filled(const QList<std::pair<QColor, int>> &stripes, int width = 100)
{
    int height = 0;
    for (const auto &[colour, rows] : stripes)
        height += rows;
    QImage image(width, height, QImage::Format_ARGB32);
    int y = 0;
    for (const auto &[colour, rows] : stripes)
        for (int i = 0; i < rows; ++i, ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, colour.rgba());
    return image;
}

bool near(const NimboColor &a, const NimboColor &b)
{
    return std::abs(a.red - b.red) < 1e-6 && std::abs(a.green - b.green) < 1e-6 && std::abs(a.blue - b.blue) < 1e-6;
}

TEST(ScreenPalette, PrimaryHuesFallInTheirBinsAndGreysInNone)
{
    // The primaries lie 120 degrees apart and their bins 6 apart, which fits bins of 20 degrees.
    EXPECT_EQ(ScreenPalette::hueBin(1, 0, 0), 1);
    EXPECT_EQ(ScreenPalette::hueBin(0, 1, 0), 7);
    EXPECT_EQ(ScreenPalette::hueBin(0, 0, 1), 13);
    EXPECT_FALSE(ScreenPalette::hueBin(0.5, 0.5, 0.5)) << "no chroma";
    EXPECT_FALSE(ScreenPalette::hueBin(0.05, 0, 0)) << "too dark";
    EXPECT_FALSE(ScreenPalette::hueBin(1, 1, 0.9)) << "too light";
}

TEST(ScreenPalette, GreyScreensGiveTheCalmPair)
{
    const auto pair = ScreenPalette::colors(filled({{QColor(128, 128, 128), 50}, {QColor(250, 250, 250), 50}}));
    ASSERT_TRUE(pair);
    // Neither grey has a hue bin, so there is no dominant hue to build on and the fixed pair comes
    // back.
    EXPECT_TRUE(near(pair->first, {0.34, 0.43, 0.51}));
    EXPECT_TRUE(near(pair->second, {0.46, 0.48, 0.57}));
    EXPECT_FALSE(ScreenPalette::colors(QImage(4, 4, QImage::Format_RGB888))) << "only 32-bit pictures";
}

TEST(ScreenPalette, OneHueBlendsTowardsCalmAndADistantHueIsTheSecond)
{
    const NimboColor red{1, 0, 0};
    auto one = ScreenPalette::colors(filled({{Qt::red, 100}}));
    ASSERT_TRUE(one);
    EXPECT_TRUE(near(one->first, red));
    EXPECT_TRUE(near(one->second, red.blended(0.55, {0.34, 0.43, 0.51})));

    // Red with 20 % green three bins or more away: green is the second colour.
    auto two = ScreenPalette::colors(filled({{Qt::red, 80}, {Qt::green, 20}}));
    // 20 rows against 80 give green 25 % of red's weight, and bins 7 and 1 are far enough apart.
    ASSERT_TRUE(two);
    EXPECT_TRUE(near(two->second, {0, 1, 0}));

    // A neighbour two bins away never is, however common.
    const QColor orange = QColor::fromRgbF(1, 0.7, 0);
    // Guards the example itself: bin 3 is two from red's bin 1, so the orange fails on distance,
    // not on its share.
    ASSERT_EQ(ScreenPalette::hueBin(1, 0.7, 0), 3);
    auto neighbour = ScreenPalette::colors(filled({{Qt::red, 60}, {orange, 40}}));
    ASSERT_TRUE(neighbour);
    EXPECT_TRUE(near(neighbour->second, red.blended(0.55, {0.34, 0.43, 0.51})));

    // Below 18 % of the dominant weight the distant hue is not taken either.
    auto rare = ScreenPalette::colors(filled({{Qt::red, 90}, {Qt::green, 10}}));
    // 10 rows against 90 is about 11 %.
    ASSERT_TRUE(rare);
    EXPECT_TRUE(near(rare->second, red.blended(0.55, {0.34, 0.43, 0.51})));
}

TEST(ScreenPalette, CaptureSizeKeepsTheLongerSideAt128)
{
    // The longer side becomes 128 even if it was smaller, and the other is scaled and rounded:
    // 1024 * 128 / 1280 = 102.4 gives 102. For 100 x 10 that would be 12.8, so the expected 16 is
    // a lower limit.
    EXPECT_EQ(ScreenPalette::captureSize({1920, 1080}), QSize(128, 72));
    EXPECT_EQ(ScreenPalette::captureSize({100, 10}), QSize(128, 16));
    EXPECT_EQ(ScreenPalette::captureSize({1280, 1024}), QSize(128, 102));
}

// The completions from record() write into this object, so it must outlive each picker; the tests
// see to that by creating pickers in their own bodies.
struct Picker : ::testing::Test
{
    Picker() { id = displays.addDisplay(QStringLiteral("Left"), QSize(1920, 1080)); }
    FakeDisplaySystem displays;
    QWidget window;
    quint32 id = 0;
    QList<ScreenPalettePicker::Result> results;
    ScreenPalettePicker::Completion record() {
        return [this](const ScreenPalettePicker::Result &result) { results << result; };
    }
};

TEST_F(Picker, ASecondPickIsBusyAndCancellingAnswersWithoutColours)
{
    ScreenPalettePicker picker(displays, nullptr, &window);
    picker.pick(record());
    ASSERT_TRUE(picker.chooser());
    // The refusal goes to the second completion at once, so it is results[0] although that pick
    // came later; the first pick's answer follows as results[1].
    picker.pick(record());
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_EQ(results[0].error, ScreenPalettePicker::CaptureError::busy);
    EXPECT_TRUE(picker.isPicking()) << "the running pick goes on";

    picker.chooser()->reject();
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[1].succeeded);
    EXPECT_FALSE(results[1].colors);
    EXPECT_FALSE(picker.isPicking());
}

TEST_F(Picker, TheChosenDisplaysPictureGivesTheColours)
{
    ScreenPalettePicker picker(displays, nullptr, &window);
    picker.pick(record());
    // Called directly, in place of a choice in the chooser. The fake display has been given no
    // contents yet.
    picker.capture(id);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].succeeded) << "no picture: a session that cannot read the screen";
    EXPECT_EQ(results[0].error, ScreenPalettePicker::CaptureError::noFrame);

    QImage blue(1920, 1080, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    displays.setContents(id, blue);
    // The failed capture ended its pick, so a new one is not refused as busy.
    picker.pick(record());
    picker.capture(id);
    ASSERT_EQ(results.size(), 2);
    ASSERT_TRUE(results[1].colors);
    EXPECT_TRUE(near(results[1].colors->first, {0, 0, 1}));

    picker.pick(record());
    picker.capture(999);
    EXPECT_EQ(results.last().error, ScreenPalettePicker::CaptureError::invalidDisplay);
}

TEST_F(Picker, ReleasedDuringAPickItAnswersNothing)
{
    auto picker = std::make_unique<ScreenPalettePicker>(displays, nullptr, &window);
    picker->pick(record());
    // Destroys the picker with its pick still open; the completion must not be called on the way
    // out.
    picker.reset();
    EXPECT_TRUE(results.isEmpty());
}

// Where no program may read the screen, the desktop's screenshot stands in
// for our display chooser.
TEST_F(Picker, TheDesktopsScreenshotAnswersWhereTheScreenCannotBeRead)
{
    FakeScreenshotPortal portal;
    ScreenPalettePicker picker(displays, &portal, &window);
    QImage green(1280, 1024, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    // A cancelled screenshot is a success without colours, just like a rejected chooser. The
    // outcomes unavailable and failed are errors, and each keeps its own code.
    const struct
    {
        ScreenshotPortal::Result answer;
        bool succeeded;
        bool colours;
        std::optional<ScreenPalettePicker::CaptureError> error;
    } cases[] = {
        {{ScreenshotPortal::Outcome::picture, green}, true, true, std::nullopt},
        {{ScreenshotPortal::Outcome::cancelled, {}}, true, false, std::nullopt},
        {{ScreenshotPortal::Outcome::unavailable, {}}, false, false, ScreenPalettePicker::CaptureError::unavailable},
        {{ScreenshotPortal::Outcome::failed, {}}, false, false, ScreenPalettePicker::CaptureError::noFrame},
    };
    for (const auto &c : cases) {
        // The rounds share this list; an old result left in it would end the wait below at once.
        results.clear();
        portal.answer = c.answer;
        picker.pick(record());
        EXPECT_FALSE(picker.chooser()) << "the desktop shows its own chooser";
        EXPECT_TRUE(results.isEmpty()) << "answered later, never inside pick";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 2000));
        EXPECT_EQ(results[0].succeeded, c.succeeded);
        EXPECT_EQ(results[0].colors.has_value(), c.colours);
        EXPECT_EQ(results[0].error, c.error);
        if (c.colours) {
            // A green of 200 out of 255 is about 0.78.
            EXPECT_GT(results[0].colors->first.green, 0.7) << "the colours come from the desktop's picture";
        }
    }
}

TEST_F(Picker, ASilentPortalEndsThePickAsUnavailable)
{
    FakeScreenshotPortal portal;
    portal.silent = true;
    ScreenPalettePicker picker(displays, &portal, &window);
    // Cuts the wait for the portal to well below the 2000 ms this test allows itself.
    picker.portalWait = std::chrono::milliseconds(50);
    picker.pick(record());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 2000));
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_EQ(results[0].error, ScreenPalettePicker::CaptureError::unavailable);
    EXPECT_FALSE(picker.isPicking());
}

TEST_F(Picker, APortalAnswerToAnEndedPickIsDropped)
{
    FakeScreenshotPortal portal;
    QImage green(1280, 1024, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    portal.answer = {ScreenshotPortal::Outcome::picture, green};
    ScreenPalettePicker picker(displays, &portal, &window);
    picker.pick(record());
    // The window closed: the pick ends without colours before the desktop answers.
    picker.finish(ScreenPalettePicker::Result::cancelled());
    // Only the first request was answered with a picture, so colours in results[1] could come from
    // nowhere else.
    portal.answer = {ScreenshotPortal::Outcome::cancelled, {}};
    picker.pick(record());
    // Gives the event loop time to deliver both answers, so a late one would be seen.
    QTest::qWait(50);
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].colors);
    EXPECT_FALSE(results[1].colors) << "the first request's picture went to nobody";
    EXPECT_EQ(portal.requests, 2);
}

} // namespace
