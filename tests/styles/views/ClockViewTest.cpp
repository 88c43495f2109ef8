/*
 * Drives clock views with a hand-moved clock and checks their layout, readings, timers, painting
 * and dragging, by exact numbers and by comparing pixels. The fixture builds a configuration, then
 * a sized but hidden view; tests that need ticks or editing show it, advance the clock and read
 * the result back. The default locale and the Reduce Motion option are process-wide, so the
 * fixture puts them back after a test. Two tests without the fixture check the cache of shadowed
 * shapes against painting the same shape afresh.
 */
#include "ArtworkTestSupport.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboArtworkPainter.h"
#include "main/styles/views/NimboBoxBlur.h"
#include "main/styles/views/NimboClockView.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeSessionMonitor.h"

#include "support/PooledThreads.h"

#include <QLocale>
#include <QPainter>
#include <QTimeZone>

#include <ctime>

#include <gtest/gtest.h>

namespace {

struct ClockFixture : ::testing::Test
{
    // The starting second matters to the timer tests: 42 seconds past leaves 18 until the next
    // minute.
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 15, 42))};
    void SetUp() override
    {
        // German time has 24 hours and no AM/PM marker. Tests of the twelve-hour clock switch the
        // default locale before they build their views.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    }

    // Starts from default options, lets the caller change some, and stores them under the chosen
    // style. The map is keyed by style, so options stored under another key would not belong to
    // the style being shown.
    static NimboClockConfiguration configuration(NimboClockStyle style, const std::function<void(NimboClockStyleOptions &)> &edit = {})
    {
        NimboClockConfiguration c;
        c.enabled = true;
        c.style = style;
        NimboClockStyleOptions options;
        if (edit)
            edit(options);
        c.styleOptions[style] = options;
        return c;
    }

    // The view is resized but not shown: layout and reading can be tested at once, while a timer
    // needs a call to show(). The view is given the fixture's clock, which outlives views local to
    // a test.
    std::unique_ptr<NimboClockView> view(const NimboClockConfiguration &c, QSize size = {1440, 900}, bool alongsideText = false,
                                         double clearance = 0)
    {
        auto v = std::make_unique<NimboClockView>(c, alongsideText, clearance, std::nullopt, clock);
        v->resize(size);
        return v;
    }
};

} // namespace

TEST_F(ClockFixture, DigitalLayoutFollowsMarginScaleAndPosition)
{
    // 1440 x 900: margin 40.5, preferred scale 0.185 x 900 / 100 = 1.665.
    struct Case
    {
        NimboClockPosition position;
        double fx, fy; // share of the free space before the origin
    };
    const Case cases[] = {{NimboClockPosition::automatic, 0.5, 0.5}, {NimboClockPosition::center, 0.5, 0.5},
                          {NimboClockPosition::top, 0.5, 0}, {NimboClockPosition::bottom, 0.5, 1},
                          {NimboClockPosition::topLeft, 0, 0}, {NimboClockPosition::topRight, 1, 0},
                          {NimboClockPosition::bottomLeft, 0, 1}, {NimboClockPosition::bottomRight, 1, 1},
                          {NimboClockPosition::custom, 0.25, 0.75}};
    for (const Case &c : cases) {
        auto v = view(configuration(NimboClockStyle::digital, [&](NimboClockStyleOptions &o) {
            // The custom position is filled in for all cases, so the cases with a named position
            // also show that it has no effect on them.
            o.position = c.position;
            o.customPosition = {0.25, 0.75};
        }));
        const auto layout = v->artworkLayout();
        ASSERT_TRUE(layout);
        EXPECT_NEAR(layout->scale, 1.665, 1e-9);
        EXPECT_DOUBLE_EQ(layout->area.left(), 40.5);
        EXPECT_DOUBLE_EQ(layout->area.top(), 40.5);
        // The area ends at 859.5 without the reserve. It is 819 high, 12 % of that is 98.28, so
        // the limit of 66 applies and the lowered area ends at 793.5. A custom position is lowered
        // too, although it may sit at the top.
        const bool lowered = c.position == NimboClockPosition::bottom || c.position == NimboClockPosition::bottomLeft
                             || c.position == NimboClockPosition::bottomRight || c.position == NimboClockPosition::custom;
        // Bottom positions keep min(12 % of the area, 66) free.
        EXPECT_NEAR(layout->area.bottom(), lowered ? 900 - 40.5 - 66 : 900 - 40.5, 1e-9);
        // The layout's size is in unscaled units, while its area and origin are in view
        // coordinates, so the size is scaled before the free space is shared out.
        const QSizeF scaled = layout->size * layout->scale;
        const QPointF expected(layout->area.left() + (layout->area.width() - scaled.width()) * c.fx,
                               layout->area.top() + (layout->area.height() - scaled.height()) * c.fy);
        EXPECT_NEAR(layout->origin.x(), expected.x(), 1e-9) << int(c.position);
        EXPECT_NEAR(layout->origin.y(), expected.y(), 1e-9) << int(c.position);
    }

    // Scale option and a narrow area.
    auto big = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.scale = 1.5; }));
    EXPECT_NEAR(big->artworkLayout()->scale, 1.665 * 1.5, 1e-9);
    // Three cards and two gaps are 368 units wide. At 2.4975, the full scale, they would take
    // about 919, more than the 900-wide view, so the scale drops until the row exactly fills the
    // width of the area.
    auto narrow = view(configuration(NimboClockStyle::flip, [](NimboClockStyleOptions &o) {
        o.showsSeconds = true;
        o.scale = 1.5;
    }), QSize(900, 900));
    const auto squeezed = narrow->artworkLayout();
    ASSERT_TRUE(squeezed);
    EXPECT_LT(squeezed->scale, 0.185 * 900 / 100 * 1.5);
    EXPECT_NEAR(squeezed->size.width() * squeezed->scale, squeezed->area.width(), 1e-6);
}

TEST_F(ClockFixture, BottomClearanceAutomaticBesideTextAndNoRoom)
{
    auto bottom = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.position = NimboClockPosition::bottom; }),
                       {1440, 900}, false, 120);
    // 900 - 120 = 780: the clearance is measured from the view's bottom edge, and neither the
    // margin nor the 66 reserve is added to it.
    EXPECT_NEAR(bottom->artworkLayout()->area.bottom(), 780, 1e-9);

    auto beside = view(configuration(NimboClockStyle::digital), {1440, 900}, true);
    // With text beside it, an automatically placed clock keeps to the upper half, ending 6 above
    // the middle line at 450.
    EXPECT_NEAR(beside->artworkLayout()->area.bottom(), 450 - 6, 1e-9);

    // A view without height has no room: nothing drawn or hit.
    auto flat = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.position = NimboClockPosition::custom; }),
                     {1440, 0}, true);
    // The view is shown and made editable first, so that the missing layout and the failed hit
    // come from the zero height and not from a hidden or fixed clock.
    flat->show();
    flat->enableClockEditing([](QPointF) {});
    EXPECT_FALSE(flat->artworkLayout());
    EXPECT_TRUE(flat->visibleArtworkFrame().isEmpty());
    EXPECT_FALSE(flat->hitTest(QPointF(720, 0)));
}

TEST_F(ClockFixture, FlipRowAndDateBand)
{
    auto plain = view(configuration(NimboClockStyle::flip));
    // Two cards of 116 and a gap of 10 make 242. The date band below adds 35 to the height and
    // nothing to the width.
    EXPECT_EQ(plain->artworkLayout()->size, QSizeF(242, 100));
    auto dated = view(configuration(NimboClockStyle::flip, [](NimboClockStyleOptions &o) { o.showsDate = true; }));
    EXPECT_EQ(dated->artworkLayout()->size, QSizeF(242, 135));
    EXPECT_NEAR(dated->artworkLayout()->scale, 1.665, 1e-9);
    auto seconds = view(configuration(NimboClockStyle::flip, [](NimboClockStyleOptions &o) { o.showsSeconds = true; }));
    EXPECT_EQ(seconds->artworkLayout()->size.width(), 2 * 10 + 3 * 116);
    // One string for each card, hours first, which is why the other tests read the hour from
    // digits.first().
    EXPECT_EQ(seconds->reading()->digits, (QStringList{"10", "15", "42"}));
}

// Daily typography has a larger base scale: 1.71 is 0.19 x 900 / 100, against 0.185 for the plain
// clock. Padding and font size are stored in layout units, so the expected screen values are
// divided by that scale or the stored ones multiplied by it.
TEST_F(ClockFixture, DailyTypographyScaleAndDateBand)
{
    auto v = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) {
        o.dailyTypography = true;
        o.showsDate = true;
    }));
    const auto layout = v->artworkLayout();
    ASSERT_TRUE(layout);
    EXPECT_NEAR(layout->scale, 1.71, 1e-9);
    // Band: label height + 2 x clamp(11.115, 4, 12) / 1.71 = label height + 13.
    EXPECT_NEAR(layout->dateBandHeight - layout->dateLabelSize.height(), 13, 1e-9);
    // Drawn at the 23-point cap on screen.
    EXPECT_NEAR(layout->dateLabel[0].font.pointSizeF() * 96 / 72 * 1.71, 23, 1e-6);
}

// Checks the hour cycle taken from the locale, then the two functions that widen date patterns.
// Text in quotes must pass through them unchanged, and so must fields that are already doubled; in
// "hH" two hour letters touch and neither is widened.
TEST_F(ClockFixture, ReadingTwelveAndTwentyFourHourClocks)
{
    auto german = view(configuration(NimboClockStyle::flip));
    EXPECT_FALSE(german->formatters().usesTwelveHourTime());
    EXPECT_EQ(german->reading()->time, "10:15");
    EXPECT_TRUE(german->reading()->period.isEmpty());

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The times sit at the edges of the twelve-hour cycle: five past midnight and half past noon
    // both read 12, 13:00 starts again at 01, and 11:59 is still 11.
    for (const auto &[time, hour] : {std::pair{QTime(0, 5), "12"}, std::pair{QTime(12, 30), "12"}, std::pair{QTime(13, 0), "01"},
                                     std::pair{QTime(11, 59), "11"}}) {
        clock.setWallClock(QDateTime(QDate(2026, 1, 5), time));
        // Built anew for each time, after the locale and the clock are set, so the reading does
        // not depend on a tick.
        auto v = view(configuration(NimboClockStyle::flip, [](NimboClockStyleOptions &o) { o.showsDate = true; }));
        EXPECT_TRUE(v->formatters().usesTwelveHourTime());
        EXPECT_EQ(v->reading()->digits.first(), hour) << time.toString().toStdString();
        EXPECT_FALSE(v->reading()->period.isEmpty());
        EXPECT_TRUE(v->reading()->date.contains("05")) << v->reading()->date.toStdString();
    }
    // Hours always two digits; the day too.
    for (const auto &[pattern, doubled] : {std::pair{"h:mm a", "hh:mm a"}, std::pair{"HH:mm", "HH:mm"}, std::pair{"'h' H", "'h' HH"},
                                           std::pair{"K:mm a", "KK:mm a"}, std::pair{"a h:mm:ss", "a hh:mm:ss"},
                                           std::pair{"HH 'h' mm", "HH 'h' mm"}, std::pair{"h", "hh"}, std::pair{"hH", "hH"}})
        EXPECT_EQ(NimboClockFormatters::doubledHours(pattern), doubled) << pattern;
    // A single d is doubled at the start of a pattern or after a space. Directly after another
    // field, as in "MMMd" and "EEEd", it stays as it is, and so does a quoted one.
    for (const auto &[pattern, twoDigit] : {std::pair{"EEE, MMM d", "EEE, MMM dd"}, std::pair{"d. MMM 'd'", "dd. MMM 'd'"},
                                            std::pair{"EEE d MMM", "EEE dd MMM"}, std::pair{"MMMd日(EEE)", "MMMd日(EEE)"},
                                            std::pair{"dd.MM", "dd.MM"}, std::pair{"d", "dd"}, std::pair{"EEEd", "EEEd"}})
        EXPECT_EQ(NimboClockFormatters::twoDigitDay(QString::fromUtf8(pattern)), QString::fromUtf8(twoDigit)) << pattern;
}

TEST_F(ClockFixture, TicksOnTheNextWholeMinuteOrSecond)
{
    auto minute = view(configuration(NimboClockStyle::digital));
    EXPECT_FALSE(minute->isTicking()); // not in a visible window yet
    minute->show();
    ASSERT_TRUE(minute->isTicking());
    // From 10:15:42 the next whole minute is 18 seconds away. The timer aims at that boundary, not
    // at 60 seconds after show().
    EXPECT_EQ(minute->tickRemaining(), 18000);
    clock.advance(18);
    EXPECT_EQ(minute->reading()->time, "10:16");
    EXPECT_EQ(minute->tickRemaining(), 60000);

    auto second = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.showsSeconds = true; }));
    second->show();
    EXPECT_EQ(second->tickRemaining(), 1000);
    // One tick falls at 10:16:01 and the clock then stands half a second past it, so 500 ms
    // remain. Counting a full second from each tick's handling would let the display drift.
    clock.advance(1.5);
    EXPECT_EQ(second->reading()->time, "10:16:01");
    EXPECT_EQ(second->tickRemaining(), 500);

    // Hidden or not rendering: no timer; shown again: a fresh reading first.
    minute->hide();
    EXPECT_FALSE(minute->isTicking());
    clock.advance(120);
    minute->show();
    // Two minutes passed while no timer ran, so this reading must come from show() itself.
    EXPECT_EQ(minute->reading()->time, "10:18");
    EXPECT_TRUE(minute->isTicking());
    // The view is still visible here: switching off rendering stops the timer by itself.
    minute->setRenderingEnabled(false);
    EXPECT_FALSE(minute->isTicking());
}

// A seconds clock tells a screen reader the time to the minute: it is not
// renamed with each second, which would be an event a second.
TEST_F(ClockFixture, ASecondsClockIsNamedByTheMinute)
{
    auto second = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.showsSeconds = true; }));
    second->show();
    EXPECT_EQ(second->accessibleName(), "10:15");
    int renamed = 0;
    // Seventeen steps go from 10:15:42 to 10:15:59, all within one minute. The eighteenth, after
    // the loop, crosses into 10:16 and must change the name.
    for (int i = 0; i < 17; ++i) {
        const QString before = second->accessibleName();
        clock.advance(1);
        renamed += second->accessibleName() != before;
    }
    EXPECT_EQ(second->reading()->time, "10:15:59");
    EXPECT_EQ(renamed, 0);
    clock.advance(1);
    EXPECT_EQ(second->accessibleName(), "10:16");
}

TEST_F(ClockFixture, IdleMinuteClockRepaintsOncePerMinuteAndOnlyItsArtwork)
{
    auto v = view(configuration(NimboClockStyle::digital));
    v->show();
    // Lets the paints caused by showing the view finish before the counter is attached, or they
    // would be counted as idle repaints.
    settle();
    PaintCounter counter(v.get());
    clock.advance(17);
    settle();
    EXPECT_EQ(counter.count, 0);
    // The clock stands at 10:15:59, so each step of 60 seconds crosses one minute boundary.
    // Settling inside the loop matters: Qt merges pending updates, and five ticks settled together
    // could arrive as a single paint.
    for (int minute = 0; minute < 5; ++minute) {
        clock.advance(60);
        settle();
    }
    EXPECT_EQ(counter.count, 5);
    const QRect artwork = v->visibleArtworkFrame().toAlignedRect();
    // The repainted region may be a little larger than the artwork but must cover it, or parts of
    // the old digits would stay on screen. Its width must stay below the view's, so a whole
    // repaint fails here.
    EXPECT_TRUE(counter.lastRegion.boundingRect().contains(artwork));
    EXPECT_LT(counter.lastRegion.boundingRect().width(), v->width());

    // An environment change that leaves the texts as they were redraws nothing.
    counter.count = 0;
    v->clockEnvironmentChanged();
    settle();
    EXPECT_EQ(counter.count, 0);
}

TEST_F(ClockFixture, FlipsOnlyChangedCardsForThirtySixHundredthsOfASecond)
{
    clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 58, 59, 900)));
    // Without shadows the card rectangles compared below hold the cards alone.
    auto v = view(configuration(NimboClockStyle::flip, [](NimboClockStyleOptions &o) { o.shadowEnabled = false; }));
    v->show();
    settle();
    const QImage before = render(v.get());
    clock.advance(0.1); // 10:59
    ASSERT_TRUE(v->isFlipping());
    clock.advance(0.099); // q about 0.27: the old top flap is still falling
    const QImage during = render(v.get());
    const auto layout = *v->artworkLayout();
    // Finds a card in view coordinates. Cards start 126 apart, 116 and the gap of 10, and the row
    // of 242 is centred in the layout's width, which can be wider.
    auto cardRect = [&](int i) {
        return QRectF(layout.origin + QPointF((layout.size.width() - 242) / 2 + 126 * i, 0) * layout.scale,
                      QSizeF(116, 100) * layout.scale)
            .toAlignedRect();
    };
    EXPECT_EQ(before.copy(cardRect(0)), during.copy(cardRect(0))); // hours unchanged: no flip
    EXPECT_NE(before.copy(cardRect(1)), during.copy(cardRect(1)));
    // 0.099 + 0.3 is 0.399 seconds since the minute changed, past the 0.36 a flip takes.
    clock.advance(0.3);
    EXPECT_FALSE(v->isFlipping());
    const QImage after = render(v.get());
    EXPECT_NE(after.copy(cardRect(1)), during.copy(cardRect(1)));

    // At 10:59 -> 11:00 both cards flip.
    clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 59, 59, 900)));
    clock.advance(60);
    // 60 seconds after 10:59:59.9 it is 11:00:59.9, so the minute card reads 00 and not 01.
    EXPECT_EQ(v->reading()->digits, (QStringList{"11", "00"}));
    // Reduce Motion: the cards change without a flip.
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    clock.advance(60);
    EXPECT_FALSE(v->isFlipping());
    EXPECT_EQ(v->reading()->digits, (QStringList{"11", "01"}));
}

TEST_F(ClockFixture, CardsPeriodLabelAndSeam)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Paints the row directly at scale 1, so positions in the image are layout units. In a width
    // of 252 the 242-wide row starts at 5: the first card covers 5 to 120 and the second begins at
    // 131. Solid fill, no shadow and a white seam on black cards leave the marker, the digits and
    // the seam as the light parts.
    auto cardsOf = [&](double seamOpacity) {
        auto v = view(configuration(NimboClockStyle::flip, [&](NimboClockStyleOptions &o) {
            o.shadowEnabled = false;
            o.seamOpacity = seamOpacity;
            o.seamWidth = 2;
            o.seamColor = NimboColor::white();
            o.cardFill = NimboClockCardFill::solid;
        }));
        QImage image(252, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        v->drawFlip(painter, *v->reading(), 252, Qt::white);
        return image;
    };
    const QImage plain = cardsOf(0), seamed = cardsOf(1);
    // The AM/PM marker sits in the first card's top-right corner (cards start
    // at 5 in a 252-wide row): right of x = 5 + 116 - 10 - its width, from y = 7.
    const QColor card = color(NimboColorPreset::black).toQColor();
    // Counts pixels clearly lighter than the black card; the threshold of 60 leaves out faint
    // antialiased edges. QRect's right() and bottom() are the last pixels inside it, hence the <=
    // in both loops.
    auto lightPixels = [&](const QImage &image, QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qRed(image.pixel(x, y)) > card.red() + 60)
                    ++n;
        return n;
    };
    // The rectangle spans x 80 to 110, ending just before 5 + 116 - 10 = 111. The two checks after
    // it keep the 7 rows above the marker and the strip to its right free of light pixels.
    EXPECT_GT(lightPixels(plain, QRect(80, 7, 31, 12)), 5);
    EXPECT_EQ(lightPixels(plain, QRect(5, 0, 116, 7)), 0);
    EXPECT_EQ(lightPixels(plain, QRect(112, 0, 9, 30)), 0);
    // Seam: drawn over the middle of every card only when its opacity is above 0.
    EXPECT_EQ(plain.pixel(8, 50), plain.pixel(8, 40));
    // x = 8 lies in the first card and x = 140 in the second, so a seam drawn on one card alone
    // would fail.
    EXPECT_NE(seamed.pixel(8, 50), plain.pixel(8, 50));
    EXPECT_NE(seamed.pixel(140, 50), plain.pixel(140, 50));
}

TEST_F(ClockFixture, OpacityAndVisibleFrame)
{
    auto hidden = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.opacity = 0; }));
    hidden->show();
    // Full transparency counts as having no artwork: the frame is empty even though the view is
    // shown and has a size.
    EXPECT_TRUE(hidden->visibleArtworkFrame().isEmpty());
    EXPECT_EQ(inkPixels(render(hidden.get()), hidden->rect()), 0);

    // With the shadow off, the frame and the alpha values compared below come from the digits
    // alone.
    auto full = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.shadowEnabled = false; }));
    auto half = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) {
        o.shadowEnabled = false;
        o.opacity = 0.5;
    }));
    const QRect frame = full->visibleArtworkFrame().toAlignedRect();
    EXPECT_FALSE(frame.isEmpty());
    const QImage a = render(full.get()), b = render(half.get());
    EXPECT_GT(inkPixels(a, frame), 100);
    EXPECT_EQ(inkPixels(a, full->rect()), inkPixels(a, frame)); // nothing outside the frame
    // The peak alpha is compared because edge pixels are partly covered in both images. Fully
    // covered pixels are 255 at full opacity and about 127.5 at half.
    int maxFull = 0, maxHalf = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x) {
            maxFull = std::max(maxFull, qAlpha(a.pixel(x, y)));
            maxHalf = std::max(maxHalf, qAlpha(b.pixel(x, y)));
        }
    EXPECT_EQ(maxFull, 255);
    EXPECT_NEAR(maxHalf, 128, 2);
}

TEST_F(ClockFixture, ClockEditingSnapsAndCommitsOnlyAfterMovement)
{
    auto v = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.position = NimboClockPosition::custom; }));
    v->show();
    QList<QPointF> commits;
    // The custom position alone does not make the clock a mouse target; editing has to be enabled
    // as well.
    EXPECT_FALSE(v->hitTest(v->rect().center()));
    v->enableClockEditing([&](QPointF p) { commits.append(p); });
    ASSERT_TRUE(v->isPositionEditing());
    const auto layout = *v->artworkLayout();
    const QPointF centre = QRectF(layout.origin, layout.size * layout.scale).center();
    EXPECT_TRUE(v->hitTest(centre));
    EXPECT_FALSE(v->hitTest(QPointF(2, 2)));

    // A click without movement commits nothing.
    sendMouse(v.get(), QEvent::MouseButtonPress, centre);
    sendMouse(v.get(), QEvent::MouseButtonRelease, centre);
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_FALSE(v->editedClockPosition());

    // Drag 100 right and 6 up: x free, y snapped to the cover's middle (450).
    const double startY = centre.y();
    const QPointF pointer(centre.x(), centre.y());
    sendMouse(v.get(), QEvent::MouseButtonPress, pointer);
    const double dy = 450 - startY - 6; // centre 6 above the middle line
    sendMouse(v.get(), QEvent::MouseMove, pointer + QPointF(100, dy));
    EXPECT_TRUE(commits.isEmpty()); // nothing while dragging
    const auto moved = *v->artworkLayout();
    // The pointer asks for 444, which is 6 from the middle, and the snap pulls the centre to 450.
    // The x axis is not near a snap line and follows the pointer exactly.
    EXPECT_NEAR(QRectF(moved.origin, moved.size * moved.scale).center().y(), 450, 1e-6);
    EXPECT_NEAR(QRectF(moved.origin, moved.size * moved.scale).center().x(), centre.x() + 100, 1e-6);
    // Held until more than 13 away.
    sendMouse(v.get(), QEvent::MouseMove, pointer + QPointF(100, dy + 19));
    // 444 + 19 is 463, exactly 13 from the middle, so the snap still holds. Distances are taken
    // from where the pointer would put the centre, not from the snapped place.
    EXPECT_NEAR(QRectF(v->artworkLayout()->origin, moved.size * moved.scale).center().y(), 450, 1e-6);
    sendMouse(v.get(), QEvent::MouseMove, pointer + QPointF(100, dy + 20));
    // One further is 464, 14 away: the snap lets go and the centre jumps to where the pointer has
    // it.
    EXPECT_NEAR(QRectF(v->artworkLayout()->origin, moved.size * moved.scale).center().y(), 464, 1e-6);
    sendMouse(v.get(), QEvent::MouseButtonRelease, pointer + QPointF(100, dy + 20));
    ASSERT_EQ(commits.size(), 1);
    // Several moves but one commit, on release, with the same position the view now reports as
    // edited.
    EXPECT_EQ(commits[0], *v->editedClockPosition());

    // Shift + right: 10 points and an immediate commit; Control passes the key on.
    const double before = QRectF(v->artworkLayout()->origin, moved.size * moved.scale).center().x();
    EXPECT_TRUE(sendKey(v.get(), Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_EQ(commits.size(), 2);
    EXPECT_NEAR(QRectF(v->artworkLayout()->origin, moved.size * moved.scale).center().x(), before + 10, 1e-6);
    // sendKey tells whether the view took the key. An arrow with Control is left for others and
    // commits nothing.
    EXPECT_FALSE(sendKey(v.get(), Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(commits.size(), 2);

    v->resetClockPosition();
    // Resetting goes through the same callback as a drag, so whoever stores the position learns of
    // it. The centre returns to 720, half the view's width.
    ASSERT_EQ(commits.size(), 3);
    EXPECT_NEAR(QRectF(v->artworkLayout()->origin, moved.size * moved.scale).center().x(), 720, 1e-6);
}

TEST_F(ClockFixture, EditingNeedsCustomPositionAndDateTravelIsLimited)
{
    auto fixed = view(configuration(NimboClockStyle::digital));
    // Giving a callback is not enough: the position here is automatic, so the view stays out of
    // editing and lets mouse events through to what lies below.
    fixed->enableClockEditing([](QPointF) {});
    EXPECT_FALSE(fixed->isPositionEditing());
    EXPECT_TRUE(fixed->testAttribute(Qt::WA_TransparentForMouseEvents));

    auto v = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.showsDate = true; }));
    v->show();
    QList<QPointF> commits;
    v->enableDateEditing([&](QPointF p) { commits.append(p); });
    const QRectF target = v->dateEditingArea();
    ASSERT_FALSE(target.isEmpty());
    // The target is at least 28 high, so a small date label can still be grabbed.
    EXPECT_GE(target.height(), 28);
    sendMouse(v.get(), QEvent::MouseButtonPress, target.center());
    sendMouse(v.get(), QEvent::MouseMove, target.center() + QPointF(300, -200));
    sendMouse(v.get(), QEvent::MouseButtonRelease, target.center() + QPointF(300, -200));
    ASSERT_EQ(commits.size(), 1);
    // The axes are limited separately: a drag of 300 and -200 becomes 64 and -64, rather than
    // being shortened along its own direction.
    EXPECT_NEAR(commits[0].x(), 64, 1e-6);
    EXPECT_NEAR(commits[0].y(), -64, 1e-6);
}

// A kept shadowed shape paints exactly what painting it afresh paints, and is
// painted again only when its key, its place or its shadow changes; painted
// again at the same size (a seconds clock each second), it is painted over
// the images it had rather than into new ones.
TEST(ShadowedShapeCache, ReusesTheShapeUntilWhatItShowsOrWhereItSitsChanges)
{
    const NimboArtworkPainter::Shadow shadow{QColor(0, 0, 0, 200), QPointF(3, 4), 6};
    const QRectF shape(20, 20, 120, 40);
    // Counts runs of the paint callback, which is how the test tells a reused shape from one
    // painted again with the same pixels.
    int painted = 0;
    const auto text = [&](const QString &label) {
        return [&painted, label](QPainter &p) {
            ++painted;
            p.setPen(Qt::white);
            p.drawText(QRectF(20, 20, 120, 40), Qt::AlignCenter, label);
        };
    };
    // Without a cache this takes the plain overload, which paints afresh and serves as the
    // reference. The shift moves the painter, so the same shape and key land on other device
    // pixels.
    const auto draw = [&](const std::function<void(QPainter &)> &paint, NimboArtworkPainter::ShadowedShapeCache *cache,
                          const QString &key, QPointF shift = {}) {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 60, 90));
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.translate(shift);
        if (cache)
            NimboArtworkPainter::withShadow(p, shape, shadow, paint, *cache, key);
        else
            NimboArtworkPainter::withShadow(p, shape, shadow, paint);
        return image;
    };

    NimboArtworkPainter::ShadowedShapeCache cache;
    const QImage fresh = draw(text(QStringLiteral("10:15")), nullptr, {});
    // The reference painted once and this first cached draw fills the empty cache, making two. The
    // next draw has the same key and place and must leave the count there.
    EXPECT_EQ(draw(text(QStringLiteral("10:15")), &cache, QStringLiteral("10:15")), fresh);
    EXPECT_EQ(draw(text(QStringLiteral("10:15")), &cache, QStringLiteral("10:15")), fresh);
    EXPECT_EQ(painted, 2) << "the second paint reuses the kept shape";

    // A new reading, or the same one somewhere else, is painted afresh.
    const uchar *content = cache.content.constBits(), *tinted = cache.tinted.constBits();
    EXPECT_EQ(draw(text(QStringLiteral("10:16")), &cache, QStringLiteral("10:16")), draw(text(QStringLiteral("10:16")), nullptr, {}));
    EXPECT_EQ(painted, 4);
    EXPECT_EQ(cache.content.constBits(), content);
    EXPECT_EQ(cache.tinted.constBits(), tinted);
    // The key is unchanged and only the place differs, yet the shape is painted again: each
    // comparison adds one paint for the cache and one for the reference, from 4 to 6.
    EXPECT_EQ(draw(text(QStringLiteral("10:16")), &cache, QStringLiteral("10:16"), QPointF(5, 0)),
              draw(text(QStringLiteral("10:16")), nullptr, {}, QPointF(5, 0)));
    EXPECT_EQ(painted, 6);
}

// A black shadow is kept as its coverage alone and paints the very pixels its
// tinted copy would, over a background of every shade; a coloured one stays
// tinted.
TEST(ShadowedShapeCache, KeepsABlackShadowAsCoveragePaintingTheSamePixels)
{
    QImage background(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
    const auto label = [](QPainter &p) {
        p.setPen(QColor(250, 240, 230));
        p.setFont(NimboArtworkPainter::systemFont(30, QFont::Bold));
        p.drawText(QRectF(20, 20, 160, 60), Qt::AlignCenter, QStringLiteral("10:15"));
    };
    for (const QColor &colour : {QColor(0, 0, 0, 214), QColor(0, 0, 0, 255), QColor(255, 255, 255, 163)}) {
        for (const double dpr : {1.0, 2.0}) {
            // Enlarged by the pixel ratio and then marked with it, so the image keeps its logical
            // size of 200 x 100 and the same drawing coordinates serve both ratios.
            QImage painted = background.scaled(background.size() * dpr);
            painted.setDevicePixelRatio(dpr);
            QImage expected = painted;
            const NimboArtworkPainter::Shadow shadow{colour, QPointF(2.5, 3), 8};
            NimboArtworkPainter::ShadowedShapeCache cache;
            {
                QPainter p(&painted);
                p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                NimboArtworkPainter::withShadow(p, QRectF(20, 20, 160, 60), shadow, label, cache, QStringLiteral("10:15"));
            }
            const bool black = colour.red() == 0 && colour.green() == 0 && colour.blue() == 0;
            // Both blacks, translucent and opaque, need no colour channels and are kept as Alpha8.
            // White has to keep its tint.
            EXPECT_EQ(cache.tinted.format(), black ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
            // The tinted copy as blurred from the shape's own coverage.
            const QImage &content = cache.content;
            std::vector<quint8> coverage(size_t(content.width()) * size_t(content.height()));
            for (int y = 0; y < content.height(); ++y)
                for (int x = 0; x < content.width(); ++x)
                    coverage[size_t(y) * size_t(content.width()) + size_t(x)] = quint8(qAlpha(content.pixel(x, y)));
            // The blur works on device pixels, so the radius grows with the ratio: 8 becomes 16 at
            // a ratio of 2.
            NimboBoxBlur::blurPlane(coverage, content.width(), content.height(), shadow.blur * dpr);
            QImage tinted(content.size(), QImage::Format_ARGB32_Premultiplied);
            tinted.setDevicePixelRatio(dpr);
            for (int y = 0; y < tinted.height(); ++y)
                for (int x = 0; x < tinted.width(); ++x) {
                    // Adding 127 before dividing by 255 rounds to the nearest value: coverage 128
                    // with alpha 214 gives 27519 / 255 = 107. The channels are then multiplied by
                    // this alpha because the format is premultiplied.
                    const int a = (coverage[size_t(y) * size_t(tinted.width()) + size_t(x)] * colour.alpha() + 127) / 255;
                    tinted.setPixel(x, y, qRgba((colour.red() * a + 127) / 255, (colour.green() * a + 127) / 255,
                                                (colour.blue() * a + 127) / 255, a));
                }
            {
                QPainter p(&expected);
                // The shadow goes down first and the shape over it; in the other order the shadow
                // would darken the digits.
                p.drawImage(QPointF(cache.deviceRect.topLeft()) + shadow.offset, tinted);
                p.drawImage(QPointF(cache.deviceRect.topLeft()), cache.content);
            }
            EXPECT_EQ(painted, expected) << colour.name(QColor::HexArgb).toStdString() << " at " << dpr;
        }
    }
}

// A seconds clock repaints its artwork and, during a short rest, the
// countdown's rectangle beside it once a second: on the painting thread, as
// a whole paint shows them.
TEST_F(ClockFixture, RepaintsSeveralRectanglesOnThePaintingThread)
{
    auto v = view(configuration(NimboClockStyle::digital, [](NimboClockStyleOptions &o) { o.showsSeconds = true; }), {1920, 1080});
    v->show();
    settle();
    const QImage whole = render(v.get());
    const QRect artwork = v->visibleArtworkFrame().toAlignedRect().adjusted(-32, -32, 32, 32);
    ASSERT_GE(artwork.height(), 96);
    // Two separate rectangles: the second starts 40 past the artwork's padded right edge, so the
    // gap between them belongs to the bounding rectangle but not to the region.
    const QRegion region = QRegion(artwork) + QRegion(artwork.right() + 40, artwork.top(), 300, 60);
    QImage part(v->size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    // Taken after the whole paint and directly before the partial one, so that a wakeup counted
    // below belongs to the partial paint.
    const auto before = settledPooledThreadSleeps();
    // render() puts the region's top-left corner at the given offset. Passing that same corner
    // keeps the region at its own coordinates, so the result can be compared with the whole image
    // directly.
    v->render(&part, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    EXPECT_EQ(pooledThreadWakeups(before), 0);
    QImage want(v->size(), QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::transparent);
    {
        QPainter p(&want);
        // Clipping the whole picture to the region leaves the rest transparent, so the comparison
        // also fails if the partial paint touches the gap.
        p.setClipRegion(region);
        p.drawImage(0, 0, whole);
    }
    EXPECT_EQ(part, want);
}

// A cover stays up across a time-zone change or a sleep: the clock shows the
// new zone's time, and the time after waking, at once rather than at the next tick.
TEST_F(ClockFixture, FollowsTimeZoneClockChangesAndWake)
{
    // The result is null when TZ is not set, which setZone() tells apart from a set value, so the
    // variable can be removed again at the end.
    const QByteArray savedZone = qgetenv("TZ");
    const auto setZone = [](const QByteArray &zone) {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        // The C library keeps the zone it has read; tzset() makes it read TZ again.
        tzset();
    };
    setZone("UTC");
    // Given in UTC, the instant stays the same whatever zone is set; the local reading alone
    // moves.
    clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 15, 42), Qt::UTC));
    FakeSessionMonitor session;
    auto v = view(configuration(NimboClockStyle::digital));
    v->followSession(session);
    v->show();
    ASSERT_EQ(v->reading()->time, "10:15");

    setZone("Asia/Tokyo");
    session.changeTimeZone();
    // Tokyo is nine hours ahead, so 10:15 becomes 19:15. The clock has not advanced, so the change
    // comes from the session's signal and not from a tick.
    EXPECT_EQ(v->reading()->time, "19:15");
    EXPECT_EQ(v->reading()->digits.first(), "19");

    session.sleepSystem();
    clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(10, 47, 5), Qt::UTC));
    session.wakeSystem();
    EXPECT_EQ(v->reading()->time, "19:47");
    // Waking at 10:47:05 leaves 55 seconds to the next minute, so the timer is set anew from the
    // time after sleep rather than continuing its old wait.
    EXPECT_EQ(v->tickRemaining(), 55000);

    clock.setWallClock(QDateTime(QDate(2026, 1, 5), QTime(12, 0, 30), Qt::UTC));
    session.changeClock();
    EXPECT_EQ(v->reading()->time, "21:00");
    setZone(savedZone);
}
