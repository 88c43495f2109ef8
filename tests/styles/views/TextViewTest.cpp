/*
 * Checks the text overlay from configuration to pixels: which characters are kept, where the block
 * sits, how lines and columns break, how the effects run and how the text is dragged. Each test
 * builds a view through the fixture and reads its layout or effect state, often without showing
 * it; painting is checked by counting ink in a rendered image. Time moves just when a test
 * advances the FakeClock, so effect states are exact. Conditions that depend on the font are
 * asserted first, since the checks after them would otherwise prove nothing.
 */
#include "ArtworkTestSupport.h"

#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>

namespace {

// Gives each test its own clock and short ways to build a configuration and a sized view. Views
// are locals of the test body, so they are destroyed before the clock they refer to.
struct TextFixture : ::testing::Test
{
    FakeClock clock;
    // Runs even when an ASSERT leaves the test early, so Reduce Motion never leaks into the next
    // test through the shared options.
    void TearDown() override { NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false); }

    // The shadow is off so that ink counts cover the glyphs alone. The edit runs last and can
    // override any of these values, as the styled text test does with the shadow.
    static NimboTextConfiguration configuration(const QString &text, const std::function<void(NimboTextConfiguration &)> &edit = {})
    {
        NimboTextConfiguration c;
        c.enabled = true;
        c.customText = text;
        c.shadowEnabled = false;
        if (edit)
            edit(c);
        return c;
    }

    // The view is resized but not shown: layout questions need just the size, and a test that
    // wants effects to run calls show() itself.
    std::unique_ptr<NimboTextView> view(const NimboTextConfiguration &c, QSize size = {1440, 900}, bool besideClock = false,
                                        double clearance = 0)
    {
        auto v = std::make_unique<NimboTextView>(c, besideClock, clearance, clock);
        v->resize(size);
        return v;
    }
};

} // namespace

TEST_F(TextFixture, TextToShowBlankAndGraphemeLimit)
{
    NimboTextConfiguration defaults;
    defaults.enabled = true;
    // With no custom text set, the view falls back to the localized default.
    auto standard = view(defaults);
    EXPECT_EQ(standard->characters().join(QString()), L("遮罩默认文字"));

    auto blank = view(configuration(" \n\t "));
    blank->show();
    EXPECT_TRUE(NimboTextView::isBlank(blank->configuration()));
    EXPECT_TRUE(blank->visibleArtworkFrame().isEmpty());
    EXPECT_EQ(inkPixels(render(blank.get()), blank->rect()), 0);

    // 600 characters, each an emoji with a skin-tone modifier (4 UTF-16 units).
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    NimboTextConfiguration many = configuration(QString());
    many.customText = emoji.repeated(600); // set directly: the view cuts, whatever the record kept
    auto cut = view(many);
    // The limit counts whole graphemes. Counting UTF-16 units would stop after 128 of these emoji,
    // and could cut one in the middle. The accessible name still carries the full text.
    EXPECT_EQ(cut->characters().size(), 512);
    EXPECT_EQ(cut->characters().first(), emoji);
    EXPECT_EQ(cut->accessibleName(), emoji.repeated(600));
}

TEST_F(TextFixture, MarginsReservesAndAnchoring)
{
    EXPECT_DOUBLE_EQ(view(configuration("Hi"))->textArea().left(), 49.5);
    // The margin grows with the view but levels off: in proportion to the height, 49.5 at 900
    // would be 79.2 at 1440, yet it stays at 54.
    EXPECT_DOUBLE_EQ(view(configuration("Hi"), {2560, 1440})->textArea().left(), 54);

    // At the bottom centre the clearance of 120 replaces the margin, 900 - 120 = 780. The bottom
    // right corner below ignores it and keeps the ordinary margin.
    auto bottom = view(configuration("Hi", [](auto &c) { c.position = NimboTextPosition::bottom; }), {1440, 900}, false, 120);
    EXPECT_DOUBLE_EQ(bottom->textArea().bottom(), 780);
    const auto block = bottom->horizontalLayout()->block;
    EXPECT_NEAR(block.bottom(), 780, 0.5);
    auto corner = view(configuration("Hi", [](auto &c) { c.position = NimboTextPosition::bottomRight; }), {1440, 900}, false, 120);
    EXPECT_DOUBLE_EQ(corner->textArea().bottom(), 900 - 49.5);
    // The text container is 2 narrower than the measure, 1 on each side, which is the extra 1
    // taken off here.
    EXPECT_NEAR(corner->horizontalLayout()->block.right(), 1440 - 49.5 - 1, 1.0);

    auto beside = view(configuration("Hi"), {1440, 900}, true);
    const QRectF area = beside->textArea();
    EXPECT_DOUBLE_EQ(area.top(), 462);
    const QRectF b = beside->horizontalLayout()->block;
    // Beside the clock the block leaves 32% of the spare height above it: with 300 spare, 96 above
    // and 204 below.
    EXPECT_NEAR(b.top(), area.top() + (area.height() - b.height()) * 0.32, 1e-9);

    auto centred = view(configuration("Hi", [](auto &c) { c.position = NimboTextPosition::center; }));
    EXPECT_NEAR(centred->horizontalLayout()->block.center().y(), centred->textArea().center().y(), 1e-9);
    EXPECT_NEAR(centred->horizontalLayout()->block.center().x(), 720, 1.0);
}

TEST_F(TextFixture, BalancesAShortSecondLineButNeverExplicitBreaks)
{
    // Balanced measure: min(max(0.68 x 1341, 400), 1341, 960) at size 40.
    const double measure = 0.68 * (1440 - 99);
    const QString words = "Take a short break now and rest your eyes for a minute";
    auto balanced = view(configuration(words));
    const auto even = balanced->horizontalLayout();
    ASSERT_TRUE(even);

    // Laid out at the full measure, the second line is a short leftover.
    QTextLayout plain(words, balanced->textFont());
    // Repeats the layout without balancing, to have widths to compare with. QTextLayout accepts
    // createLine() just between beginLayout() and endLayout().
    plain.beginLayout();
    QList<double> widths;
    for (QTextLine line = plain.createLine(); line.isValid(); line = plain.createLine()) {
        line.setLineWidth(measure - 2);
        widths.append(line.naturalTextWidth());
    }
    plain.endLayout();
    // Depends on the font: the words must wrap into two lines with the second under 70% of the
    // first, or there is nothing to balance.
    ASSERT_EQ(widths.size(), 2);
    ASSERT_GT(0.7 * widths[0], widths[1]);

    ASSERT_EQ(even->lineCount, 2);
    // Balancing works by narrowing the container, which pushes words from the first line down to
    // the second.
    EXPECT_LT(even->containerWidth, measure - 2);
    const double w1 = even->layout->lineAt(0).naturalTextWidth(), w2 = even->layout->lineAt(1).naturalTextWidth();
    EXPECT_LT(std::abs(w1 - w2), std::abs(widths[0] - widths[1]));
    // The break falls between words.
    const QTextLine first = even->layout->lineAt(0);
    // A line's text length includes the space it breaks at, so the last character of the first
    // line must be that space.
    EXPECT_TRUE(words.at(first.textStart() + first.textLength() - 1).isSpace());
    EXPECT_NEAR(even->block.center().x(), 720, 1.0);

    // The typed newline leaves a short last line too, but this time on purpose, so the container
    // keeps its full width of 909.88.
    auto broken = view(configuration("Take a short break now and rest your eyes for a\nminute"));
    EXPECT_NEAR(broken->horizontalLayout()->containerWidth, measure - 2, 1e-9);
}

TEST_F(TextFixture, VerticalColumnsRightToLeftAndCut)
{
    auto v = view(configuration("AB\nC", [](auto &c) { c.orientation = NimboTextOrientation::vertical; }));
    const auto layout = v->verticalLayout();
    ASSERT_TRUE(layout);
    // The newline starts a new column and produces no glyph, though it does get an insertion point
    // below.
    ASSERT_EQ(layout->glyphs.size(), 3);
    EXPECT_EQ(layout->glyphs[0].cell.left(), layout->glyphs[1].cell.left());
    EXPECT_GT(layout->glyphs[1].cell.top(), layout->glyphs[0].cell.top());
    EXPECT_LT(layout->glyphs[2].cell.left(), layout->glyphs[0].cell.left()); // C to the left
    EXPECT_EQ(layout->glyphs[2].cell.top(), layout->glyphs[0].cell.top());
    EXPECT_EQ(layout->insertionPoints.size(), 5); // before A, B, newline, C, and after C
    EXPECT_NEAR(layout->block.center().x(), v->textArea().center().x(), 1e-9);

    // A newline right after a full column does not leave an empty column:
    // with three rows, D opens the second column.
    const QFontMetricsF metrics(v->textFont());
    const double L = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // Margins of 5.5% at top and bottom leave 0.89 of the height, so the text area is about 3.5
    // rows high. That holds three whole rows, and the half row to spare absorbs the rounding to
    // whole pixels.
    auto tall = view(configuration("ABC\nD", [](auto &c) { c.orientation = NimboTextOrientation::vertical; }),
                     QSize(400, int(3.5 * L / 0.89)));
    const auto full = tall->verticalLayout();
    ASSERT_TRUE(full);
    ASSERT_EQ(full->glyphs.size(), 4);
    EXPECT_EQ(full->glyphs[2].cell.left(), full->glyphs[0].cell.left());
    EXPECT_EQ(full->glyphs[2].cell.top() - full->glyphs[0].cell.top(), 2 * L);
    EXPECT_EQ(full->glyphs[3].cell.top(), full->glyphs[0].cell.top());
    // Columns are one cell width plus a gap of 7 apart. Two columns have one gap between them,
    // hence the last 7 taken off again in the block's width.
    EXPECT_NEAR(full->glyphs[0].cell.left() - full->glyphs[3].cell.left(), full->glyphs[0].cell.width() + 7, 1e-9);
    EXPECT_NEAR(full->block.width(), 2 * (full->glyphs[0].cell.width() + 7) - 7, 1e-9);

    // More characters than fit: cut, with no final insertion point.
    const QString long_ = QString("X").repeated(400);
    auto cut = view(configuration(long_, [](auto &c) { c.orientation = NimboTextOrientation::vertical; }), {300, 300});
    const auto cutLayout = cut->verticalLayout();
    ASSERT_TRUE(cutLayout);
    EXPECT_LT(cutLayout->glyphs.size(), 400);
    // Text that fits has one more insertion point, after its last character. Cut text has none
    // there, because the position after the last glyph shown is not the end of the text.
    EXPECT_EQ(cutLayout->insertionPoints.size(), cutLayout->glyphs.size());
}

TEST_F(TextFixture, LaysOutOncePerSize)
{
    auto v = view(configuration("Hello"));
    // The layout pointer serves as identity: asking again and painting must reuse the same object,
    // while a resize must replace it, or the text would stay placed for the old size.
    const auto first = v->horizontalLayout()->layout;
    EXPECT_EQ(v->horizontalLayout()->layout, first);
    render(v.get());
    EXPECT_EQ(v->horizontalLayout()->layout, first);
    v->resize(1000, 700);
    EXPECT_NE(v->horizontalLayout()->layout, first);
}

TEST_F(TextFixture, DrawsStyledTextInsideItsFrame)
{
    auto v = view(configuration("Rest a while", [](auto &c) {
        c.underlined = true;
        c.shadowEnabled = true;
    }));
    v->show();
    const QImage image = render(v.get());
    const QRect frame = v->visibleArtworkFrame().toAlignedRect();
    // The 12 extra pixels on each side make room for the shadow and the underline.
    const int inside = inkPixels(image, frame.adjusted(-12, -12, 12, 12));
    EXPECT_GT(inside, 200);
    // The ink near the frame equals the ink of the whole image, so nothing is painted elsewhere.
    EXPECT_EQ(inside, inkPixels(image, image.rect()));

    auto vertical = view(configuration("休息一下", [](auto &c) { c.orientation = NimboTextOrientation::vertical; }));
    const QImage columns = render(vertical.get());
    EXPECT_GT(inkPixels(columns, vertical->visibleArtworkFrame().toAlignedRect()), 100);
    EXPECT_GT(vertical->visibleArtworkFrame().height(), vertical->visibleArtworkFrame().width());
}

TEST_F(TextFixture, TypewriterTypesBlinksAndLoops)
{
    auto v = view(configuration(QString("x").repeated(40), [](auto &c) { c.effect = NimboTextEffect::typewriter; }));
    // 40 characters at 20 per second: 2 s; the caret blinks every half second.
    auto s = v->typewriterState(0.25);
    // 0.25 x 20 = 5 characters. The sixth is due at 0.30 s, before the caret changes at 0.5 s, so
    // the next frame is 0.05 s away.
    EXPECT_EQ(s.count, 5);
    EXPECT_TRUE(s.showsCaret);
    EXPECT_NEAR(*s.nextFrameDelay, 0.05, 1e-9);
    EXPECT_FALSE(v->typewriterState(0.75).showsCaret);
    EXPECT_TRUE(v->typewriterState(1.2).showsCaret);
    // 1.999 x 20 = 39.98 is rounded down: a character appears when its time is complete.
    EXPECT_EQ(v->typewriterState(1.999).count, 39);
    s = v->typewriterState(2.0);
    EXPECT_EQ(s.count, 40);
    EXPECT_FALSE(s.showsCaret);
    // No delay means that nothing will change any more, so no timer needs to be set.
    EXPECT_FALSE(s.nextFrameDelay);

    auto loop = view(configuration(QString("y").repeated(100), [](auto &c) {
        c.effect = NimboTextEffect::typewriter;
        c.typewriterSpeed = NimboTypewriterSpeed::quick;
        c.typewriterLoops = true;
        c.typewriterLoopInterval = 4;
    }));
    // The typing has to fit into the 4 s loop and leave time to read, so half of the 100
    // characters are there after 1.3 s.
    EXPECT_EQ(loop->typewriterState(1.3).count, 50); // typing sped up to 2.6 s
    s = loop->typewriterState(3.0);
    EXPECT_EQ(s.count, 100);
    // The complete text stands still from 2.6 s, so the next change is the restart at 4 s, 1 s
    // from here.
    EXPECT_NEAR(*s.nextFrameDelay, 1.0, 1e-9);
    EXPECT_EQ(loop->typewriterState(4.0).count, 0);

    // Driven by the clock: one one-shot timer per visible change, each
    // redrawing only the text.
    v->show();
    // Lets the paints caused by show() finish first, so that the counter sees just the redraws of
    // the effect.
    settle();
    PaintCounter counter(v.get());
    ASSERT_TRUE(v->isAnimating());
    EXPECT_EQ(v->effectState().count, 0);
    const QImage start = render(v.get());
    clock.advance(1.0);
    EXPECT_EQ(v->effectState().count, 20);
    settle();
    EXPECT_GT(counter.count, 0);
    // A repaint of the whole view would be as wide as the view; this one has to stay near the
    // text.
    EXPECT_LT(counter.lastRegion.boundingRect().width(), v->width() / 2);
    const QImage half = render(v.get());
    EXPECT_GT(inkPixels(half, half.rect()), inkPixels(start, start.rect()));
    // Just past the end at 2 s, so that the last character's timer has fired.
    clock.advance(1.01);
    EXPECT_EQ(v->effectState().count, 40);
    EXPECT_FALSE(v->effectState().showsCaret);
    EXPECT_FALSE(v->hasTimer());
    // isAnimating() tells that the effect is in force, not that frames are pending; use hasTimer()
    // for that.
    EXPECT_TRUE(v->isAnimating()); // finished, text stays
}

TEST_F(TextFixture, FadeInAndConditions)
{
    auto v = view(configuration("Fade", [](auto &c) { c.effect = NimboTextEffect::fadeIn; }));
    v->show();
    EXPECT_NEAR(v->effectState().alpha, 0, 1e-9);
    // Half of the opacity is reached after 0.35 s; the next step, to 0.75 s in all, is past the
    // end of the fade.
    clock.advance(0.35);
    EXPECT_NEAR(v->effectState().alpha, 0.5, 1e-9);
    EXPECT_TRUE(v->hasTimer());
    clock.advance(0.4);
    EXPECT_DOUBLE_EQ(v->effectState().alpha, 1);
    EXPECT_FALSE(v->hasTimer());

    // Rendering off or Reduce Motion: complete at once; Reduce Motion off again restarts.
    v->setRenderingEnabled(false);
    EXPECT_FALSE(v->isAnimating());
    // Stopping must leave the text fully opaque. Keeping the alpha of the moment could leave it
    // faint or invisible.
    EXPECT_DOUBLE_EQ(v->effectState().alpha, 1);
    v->setRenderingEnabled(true);
    EXPECT_TRUE(v->isAnimating());
    // The setting changes on the shared object and nothing is called on the view, which has to
    // notice by itself.
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_FALSE(v->hasTimer());
    NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    EXPECT_TRUE(v->isAnimating());
    // The clock has not moved since the restart, so the fade is back at its first moment.
    EXPECT_NEAR(v->effectState().alpha, 0, 1e-9);
    v->hide();
    EXPECT_FALSE(v->isAnimating());
}

TEST_F(TextFixture, GrabAreaAndNormalisedPositions)
{
    auto v = view(configuration("Hi", [](auto &c) { c.position = NimboTextPosition::custom; }));
    // Without a commit handler the text cannot be moved, so it offers no grab area and takes no
    // mouse hits.
    EXPECT_TRUE(v->textEditingArea().isEmpty());
    EXPECT_FALSE(v->hitTest(v->rect().center()));
    QList<QPointF> commits;
    v->setOnPositionCommit([&](QPointF p) { commits.append(p); });
    const QRectF block = v->horizontalLayout()->block;
    const QRectF grab = v->textEditingArea();
    // The grab area adds 9 on each side and 7 above and below, and is at least 28 in both
    // directions so that tiny text can still be caught.
    EXPECT_NEAR(grab.width(), std::max(28.0, block.width() + 18), 1e-9);
    EXPECT_NEAR(grab.height(), std::max(28.0, block.height() + 14), 1e-9);

    const auto placement = *v->placement();
    EXPECT_EQ(placement.center(QPointF(0.3, 0.5)).y(), placement.midpointY);
    // Points beyond the range are clamped: 50 below the lower end gives 0, and an x of a million
    // gives 1.
    EXPECT_EQ(placement.normalizedPosition(QPointF(0, placement.verticalLower - 50), QPointF(0.5, 0.5)).y(), 0);
    EXPECT_EQ(placement.normalizedPosition(QPointF(1e6, placement.verticalUpper), QPointF(0.5, 0.5)), QPointF(1, 1));
    // Same range and midpoint: the preserved value stays.
    NimboTextView::Placement degenerate;
    // A range of zero width cannot be turned into a fraction, so the second argument is returned
    // unchanged.
    degenerate.horizontalLower = degenerate.horizontalUpper = 5;
    degenerate.verticalLower = degenerate.verticalUpper = degenerate.midpointY = 7;
    EXPECT_EQ(degenerate.normalizedPosition(QPointF(100, 100), QPointF(0.2, 0.9)), QPointF(0.2, 0.9));

    // A press and release without movement commits nothing.
    v->show();
    sendMouse(v.get(), QEvent::MouseButtonPress, grab.center());
    sendMouse(v.get(), QEvent::MouseButtonRelease, grab.center());
    EXPECT_TRUE(commits.isEmpty());

    // Drag 30 right, 5 off the middle line: y snaps to the middle.
    const QPointF centre = placement.center(QPointF(0.5, 0.5));
    sendMouse(v.get(), QEvent::MouseButtonPress, grab.center());
    sendMouse(v.get(), QEvent::MouseMove, grab.center() + QPointF(30, 5));
    // The text follows the pointer during the drag, before anything is committed. The 30 to the
    // right are kept, the 5 downwards are swallowed by the snap.
    EXPECT_NEAR(v->visibleArtworkFrame().center().x(), block.center().x() + 30, 1e-6);
    EXPECT_NEAR(v->visibleArtworkFrame().center().y(), block.center().y(), 1e-6);
    sendMouse(v.get(), QEvent::MouseButtonRelease, grab.center() + QPointF(30, 5));
    // One commit for the whole drag, made at the release.
    ASSERT_EQ(commits.size(), 1);
    EXPECT_NEAR(commits[0].y(), 0.5, 1e-9);
    // Commits are fractions of the range, so they are turned back into points before comparing.
    EXPECT_NEAR(placement.center(commits[0]).x(), centre.x() + 30, 1e-6);

    // Shift + right commits 10 more at once; Control + arrow is not handled here.
    EXPECT_TRUE(sendKey(v.get(), Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_EQ(commits.size(), 2);
    // 30 from the drag plus 10 from the key: key steps start from the position last committed.
    EXPECT_NEAR(placement.center(commits[1]).x(), centre.x() + 40, 1e-6);
    // False means the key was not accepted, so it stays available to others.
    EXPECT_FALSE(sendKey(v.get(), Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(commits.size(), 2);
}

// A view too small for even one line beside the clock (the style editor's
// live preview at a large text size) still shows the first line, as the
// cover does, and cuts the rest.
TEST_F(TextFixture, ATooSmallAreaStillShowsTheFirstLine)
{
    const auto large = configuration("Back soon, resting my eyes for a while", [](auto &c) { c.size = 40; });
    auto cramped = view(large, {300, 195}, true, 46);
    ASSERT_TRUE(cramped->horizontalLayout());
    const QFontMetricsF metrics(cramped->textFont(), cramped.get());
    // Guards the premise: with a smaller font a line would fit and the case would not be tested.
    ASSERT_LT(cramped->textArea().height(), metrics.height()) << "the area holds no whole line";
    EXPECT_EQ(cramped->horizontalLayout()->lineCount, 1);
    cramped->show();
    EXPECT_GT(inkPixels(render(cramped.get()), cramped->rect()), 0);
}
