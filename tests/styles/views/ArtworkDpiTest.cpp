// Clock and text drawn on screens of 96, 144 and 192 dots per inch, as
// X11 reports them (Xft.dpi): the whole artwork shows on each.
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/fake/FakeClock.h"

#include <QApplication>
#include <QBackingStore>
#include <QGridLayout>
#include <QLocale>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The artwork's host: a black top-level window filling one screen.
struct ShownOnScreen
{
    // Adding the artwork to the host's layout makes it a child of the host, which deletes it. A
    // pointer to a view is therefore valid no longer than its ShownOnScreen.
    QWidget host;
    explicit ShownOnScreen(QScreen *screen, QWidget *artwork)
    {
        QPalette palette;
        // inkBounds finds ink by brightness, so whatever the artwork leaves unpainted must be
        // dark.
        palette.setColor(QPalette::Window, Qt::black);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&host);
        // With no margins the artwork fills the window from its top left corner. The tests rely on
        // this when they use rectangles in view coordinates to search a shot of the window.
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(artwork, 0, 0);
        // Without a frame the window's content can cover the screen's whole geometry.
        host.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        host.setScreen(screen);
        host.setGeometry(screen->geometry());
        host.show();
        // Showing, laying out and painting can post further events, so one pass may not be enough.
        // The views' layouts and shot() are read after this.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The window as the screen shows it, in device pixels. (The offscreen
    // platform's own grab crops scaled windows; its backing store is an image.)
    QImage shot() const
    {
        // If the backing store does not paint into a QImage, the cast gives null and shot()
        // returns a null image. The checks on its width or its ink then fail instead of measuring
        // nothing.
        const auto *image = dynamic_cast<const QImage *>(host.backingStore()->paintDevice());
        return image ? image->copy() : QImage();
    }
};

// Bounding box of the bright pixels, in logical pixels.
QRectF inkBounds(const QImage &image, double dpr, const QRect &within = {})
{
    // The area comes in logical pixels and is scaled to device pixels, rounded outwards and
    // clipped to the image, so no scan line outside it is read. At a ratio of 1.5, x from 101 to
    // 111 becomes 151.5 to 166.5, and columns 151 to 166 are searched. A null area means the whole
    // image.
    const QRect area = within.isNull()
        ? image.rect()
        : QRectF(QPointF(within.topLeft()) * dpr, QSizeF(within.size()) * dpr).toAlignedRect() & image.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Rows are read as 32-bit pixels, so the image must have a 32-bit format.
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            // The grey value runs from 0 to 255; dark shadows and faint glyph edges stay below the
            // limit and do not widen the box.
            if (qGray(row[x]) > 120) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // No bright pixel was found, or the image was null: the empty rectangle is what the callers
    // test with isEmpty().
    if (right < 0)
        return {};
    // Both edges are inclusive, hence the added 1: columns 30 to 59 at a ratio of 2 give x 15 and
    // a width of 30 / 2 = 15.
    return QRectF(left / dpr, top / dpr, (right - left + 1) / dpr, (bottom - top + 1) / dpr);
}

// The parameter is the screen's dots per inch, which picks the screen by name and gives the
// expected pixel ratio.
struct ArtworkDpi : ::testing::TestWithParam<int>
{
    // A fixed time gives the same digits and date on each run, so the measured widths do not vary.
    FakeClock clock{QDateTime(QDate(2026, 1, 7), QTime(23, 58, 48))};
    // The locale is global to the process. It is set here because the time and date are worded by
    // it, and put back to C afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Returns null when the platform has no screen of that name, so the tests assert on it before
    // they use it.
    QScreen *screen() const
    {
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == QStringLiteral("DPI-%1").arg(GetParam()))
                return s;
        return nullptr;
    }
};

} // namespace

TEST_P(ArtworkDpi, WholeTimeAndDateShowOnTheScreen)
{
    QScreen *target = screen();
    ASSERT_TRUE(target) << "run with three-dpis.json";
    // 96 dots per inch is a ratio of 1, so 144 must give 1.5 and 192 must give 2.
    EXPECT_DOUBLE_EQ(target->devicePixelRatio(), GetParam() / 96.0);

    struct Case
    {
        const char *name;
        NimboClockStyle style;
        bool daily;
    };
    // The first two cases share the digital style and differ in dailyTypography alone.
    for (const Case &c : {Case{"digital", NimboClockStyle::digital, false}, Case{"daily", NimboClockStyle::digital, true},
                          Case{"flip", NimboClockStyle::flip, false}}) {
        NimboClockConfiguration configuration;
        configuration.enabled = true;
        configuration.style = c.style;
        NimboClockStyleOptions options;
        options.showsSeconds = true;
        options.showsDate = true;
        options.dailyTypography = c.daily;
        // Options are stored by style, so the key must be the style chosen above.
        configuration.styleOptions[c.style] = options;
        auto *view = new NimboClockView(configuration, false, 0, std::nullopt, clock);
        ShownOnScreen shown(target, view);
        // Read after the window has been shown and its events processed, when the view has its
        // final size.
        const auto layout = view->artworkLayout();
        ASSERT_TRUE(layout && layout->date) << c.name;

        // The layout keeps the artwork inside the view...
        const QRectF bounds(view->rect());
        // The layout's size is unscaled and includes the date band. A height of 120 with a band of
        // 20 at scale 2 leaves a time 200 high, placed from the origin.
        const QRectF clockRect(layout->origin, QSizeF(layout->size.width(), layout->size.height() - layout->dateBandHeight) * layout->scale);
        const QRectF dateRect(layout->origin + layout->date->frame.topLeft() * layout->scale, layout->date->frame.size() * layout->scale);
        EXPECT_TRUE(bounds.contains(clockRect) && bounds.contains(dateRect)) << c.name;

        // ...and the screen shows all of it: the time from its first to its
        // last glyph, and the date beneath.
        const QImage shot = shown.shot();
        const double dpr = target->devicePixelRatio();
        // The ink is converted with this ratio, so the shot must hold the full width in device
        // pixels before anything is measured.
        ASSERT_EQ(shot.width(), qRound(bounds.width() * dpr)) << c.name;
        // The search stays inside the time's own rectangle, as the bright date below would
        // otherwise count as part of the time.
        const QRectF timeInk = inkBounds(shot, dpr, clockRect.toAlignedRect());
        const QRectF dateInk = inkBounds(shot, dpr, dateRect.adjusted(-2, -2, 2, 2).toAlignedRect());
        ASSERT_FALSE(timeInk.isEmpty()) << c.name;
        ASSERT_FALSE(dateInk.isEmpty()) << c.name << ": the date is missing";
        // The width and the centre are checked together, since a small cut can pass the first. If
        // the ink would fill a rectangle 1000 wide, losing 120 on one side leaves 880, above the
        // 850 needed, but moves the centre by 60, over the 50 allowed.
        EXPECT_GT(timeInk.width(), 0.85 * clockRect.width()) << c.name << ": the time is cut";
        EXPECT_NEAR(timeInk.center().x(), clockRect.center().x(), 0.05 * clockRect.width()) << c.name;
        EXPECT_GT(dateInk.width(), 0.8 * dateRect.width()) << c.name << ": the date is cut";
        // Nothing is drawn outside what the layout measured.
        const QRectF all = inkBounds(shot, dpr);
        // This searches the whole window; the 4 pixels of slack are for edges that reach a little
        // past the measured rectangles.
        EXPECT_TRUE(clockRect.united(dateRect).adjusted(-4, -4, 4, 4).contains(all)) << c.name;
    }
}

TEST_P(ArtworkDpi, WholeTextShowsOnTheScreen)
{
    QScreen *target = screen();
    ASSERT_TRUE(target);
    NimboTextConfiguration configuration;
    configuration.enabled = true;
    configuration.customText = QStringLiteral("Look away from the screen for a while, and rest your eyes on something far.");
    configuration.size = 56;
    auto *view = new NimboTextView(configuration, false, 0, clock);
    ShownOnScreen shown(target, view);
    const QRectF frame = view->visibleArtworkFrame();
    ASSERT_FALSE(frame.isEmpty());
    EXPECT_TRUE(QRectF(view->rect()).contains(frame));
    const QRectF ink = inkBounds(shown.shot(), target->devicePixelRatio());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.width(), 0.85 * frame.width()) << "the text is cut";
    // Looser than the width, because the space above and below the letters holds no ink. If the
    // text has three lines, losing one leaves about 67 percent, which fails.
    EXPECT_GT(ink.height(), 0.7 * frame.height()) << "lines are missing";
    EXPECT_TRUE(frame.adjusted(-4, -4, 4, 4).contains(ink));
}

// Names the instances dpi96, dpi144 and dpi192, so a failure shows its screen.
INSTANTIATE_TEST_SUITE_P(Screens, ArtworkDpi, ::testing::Values(96, 144, 192), [](const auto &info) {
    return "dpi" + std::to_string(info.param);
});

// The same screen at 96 and at 192 dots per inch (Xft.dpi, an output
// scale): the cover's text, its clock and the date keep their proportions,
// each drawn at one size in screen pixels whatever the desktop's scale; the
// text wraps as it does at 96.
TEST(ArtworkOnAScaledDesktop, TextClockAndDateScaleAsOne)
{
    FakeClock clock{QDateTime(QDate(2026, 1, 7), QTime(23, 58, 48))};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // All sizes stay zero when measuring stops early, and the caller checks for that before it
    // divides.
    struct Sizes
    {
        double textHeight = 0, textWidth = 0, clockHeight = 0, dateHeight = 0;
        int lines = 0;
    };
    // Sizes in screen pixels of a cover with text beside the automatic clock.
    auto measure = [&](const QString &screenName, bool daily, NimboTextPosition position) {
        QScreen *target = nullptr;
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == screenName)
                target = s;
        // ASSERT macros need a function that returns void, and this lambda returns Sizes, so a
        // failed check is recorded and followed by a return of its own.
        EXPECT_TRUE(target) << "run with three-dpis.json: " << screenName.toStdString();
        Sizes sizes;
        if (!target)
            return sizes;
        NimboClockConfiguration clockConfiguration;
        clockConfiguration.enabled = true;
        NimboClockStyleOptions options;
        options.showsDate = true;
        options.dailyTypography = daily;
        clockConfiguration.styleOptions[NimboClockStyle::digital] = options;
        NimboTextConfiguration text;
        text.enabled = true;
        text.customText = QStringLiteral("Time to rest your eyes: look at something far away for a while.");
        text.position = position;
        text.shadowEnabled = true;
        auto *artwork = new QWidget;
        auto *grid = new QGridLayout(artwork);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *textView = new NimboTextView(text, position == NimboTextPosition::automatic, 0, clock);
        auto *clockView = new NimboClockView(clockConfiguration, true, 0, std::nullopt, clock);
        // Both views share one grid cell, so each covers the whole screen and places its own
        // artwork in it.
        grid->addWidget(textView, 0, 0);
        grid->addWidget(clockView, 0, 0);
        ShownOnScreen shown(target, artwork);
        const double dpr = target->devicePixelRatio();
        const QRectF block = textView->visibleArtworkFrame();
        const auto horizontal = textView->horizontalLayout();
        const auto layout = clockView->artworkLayout();
        EXPECT_TRUE(!block.isEmpty() && horizontal && layout && layout->date) << screenName.toStdString();
        if (block.isEmpty() || !horizontal || !layout || !layout->date)
            return sizes;
        // Logical height times the ratio gives screen pixels, here per line: a block 150 high at
        // ratio 2 with 3 lines gives 100. The width below is multiplied by the lines instead, to
        // stand for the text's whole length.
        sizes.textHeight = block.height() * dpr / horizontal->lineCount;
        sizes.textWidth = block.width() * dpr * horizontal->lineCount;
        sizes.lines = horizontal->lineCount;
        sizes.clockHeight = (layout->size.height() - layout->dateBandHeight) * layout->scale * dpr;
        sizes.dateHeight = layout->date->frame.height() * layout->scale * dpr;
        return sizes;
    };

    struct Case
    {
        const char *screen;
        bool daily;
        NimboTextPosition position;
    };
    for (const Case &c : {Case{"1280x1024", false, NimboTextPosition::automatic}, Case{"1280x1024", true, NimboTextPosition::bottom},
                          Case{"1920x1080", false, NimboTextPosition::bottom}, Case{"1920x1080", true, NimboTextPosition::automatic}}) {
        const QString name = QString::fromLatin1(c.screen);
        const Sizes at96 = measure(name + QStringLiteral("@96"), c.daily, c.position);
        const Sizes at192 = measure(name + QStringLiteral("@192"), c.daily, c.position);
        // The sizes are filled in together, so a clock height above zero also means the text and
        // date were measured.
        ASSERT_GT(at96.clockHeight, 0) << c.screen;
        ASSERT_GT(at192.clockHeight, 0) << c.screen;
        // The growth of the text and of the date is compared with the clock's, not with 1. If the
        // clock goes from 100 to 110 pixels, a factor of 1.1, the others must lie between 1.05 and
        // 1.15.
        const double text = at192.textHeight / at96.textHeight, clockFactor = at192.clockHeight / at96.clockHeight,
                     date = at192.dateHeight / at96.dateHeight;
        const std::string label = std::string(c.screen) + (c.daily ? " daily" : " digital");
        EXPECT_NEAR(text, clockFactor, 0.05) << label << ": the text grew " << text << "×, the clock " << clockFactor << "×";
        EXPECT_NEAR(date, clockFactor, 0.05) << label << ": the date grew " << date << "×, the clock " << clockFactor << "×";
        EXPECT_NEAR(at192.textWidth / at96.textWidth, clockFactor, 0.05) << label;
        EXPECT_EQ(at192.lines, at96.lines) << label << ": the text wraps otherwise";
    }
    QLocale::setDefault(QLocale::c());
}
