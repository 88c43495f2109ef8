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
    QWidget host;
    explicit ShownOnScreen(QScreen *screen, QWidget *artwork)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&host);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(artwork, 0, 0);
        host.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        host.setScreen(screen);
        host.setGeometry(screen->geometry());
        host.show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The window as the screen shows it, in device pixels. (The offscreen
    // platform's own grab crops scaled windows; its backing store is an image.)
    QImage shot() const
    {
        const auto *image = dynamic_cast<const QImage *>(host.backingStore()->paintDevice());
        return image ? image->copy() : QImage();
    }
};

// Bounding box of the bright pixels, in logical pixels.
QRectF inkBounds(const QImage &image, double dpr, const QRect &within = {})
{
    const QRect area = within.isNull()
        ? image.rect()
        : QRectF(QPointF(within.topLeft()) * dpr, QSizeF(within.size()) * dpr).toAlignedRect() & image.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(row[x]) > 120) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRectF(left / dpr, top / dpr, (right - left + 1) / dpr, (bottom - top + 1) / dpr);
}

struct ArtworkDpi : ::testing::TestWithParam<int>
{
    FakeClock clock{QDateTime(QDate(2026, 1, 7), QTime(23, 58, 48))};
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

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
    EXPECT_DOUBLE_EQ(target->devicePixelRatio(), GetParam() / 96.0);

    struct Case
    {
        const char *name;
        NimboClockStyle style;
        bool daily;
    };
    for (const Case &c : {Case{"digital", NimboClockStyle::digital, false}, Case{"daily", NimboClockStyle::digital, true},
                          Case{"flip", NimboClockStyle::flip, false}}) {
        NimboClockConfiguration configuration;
        configuration.enabled = true;
        configuration.style = c.style;
        NimboClockStyleOptions options;
        options.showsSeconds = true;
        options.showsDate = true;
        options.dailyTypography = c.daily;
        configuration.styleOptions[c.style] = options;
        auto *view = new NimboClockView(configuration, false, 0, std::nullopt, clock);
        ShownOnScreen shown(target, view);
        const auto layout = view->artworkLayout();
        ASSERT_TRUE(layout && layout->date) << c.name;

        // The layout keeps the artwork inside the view...
        const QRectF bounds(view->rect());
        const QRectF clockRect(layout->origin, QSizeF(layout->size.width(), layout->size.height() - layout->dateBandHeight) * layout->scale);
        const QRectF dateRect(layout->origin + layout->date->frame.topLeft() * layout->scale, layout->date->frame.size() * layout->scale);
        EXPECT_TRUE(bounds.contains(clockRect) && bounds.contains(dateRect)) << c.name;

        // ...and the screen shows all of it: the time from its first to its
        // last glyph, and the date beneath.
        const QImage shot = shown.shot();
        const double dpr = target->devicePixelRatio();
        ASSERT_EQ(shot.width(), qRound(bounds.width() * dpr)) << c.name;
        const QRectF timeInk = inkBounds(shot, dpr, clockRect.toAlignedRect());
        const QRectF dateInk = inkBounds(shot, dpr, dateRect.adjusted(-2, -2, 2, 2).toAlignedRect());
        ASSERT_FALSE(timeInk.isEmpty()) << c.name;
        ASSERT_FALSE(dateInk.isEmpty()) << c.name << ": the date is missing";
        EXPECT_GT(timeInk.width(), 0.85 * clockRect.width()) << c.name << ": the time is cut";
        EXPECT_NEAR(timeInk.center().x(), clockRect.center().x(), 0.05 * clockRect.width()) << c.name;
        EXPECT_GT(dateInk.width(), 0.8 * dateRect.width()) << c.name << ": the date is cut";
        // Nothing is drawn outside what the layout measured.
        const QRectF all = inkBounds(shot, dpr);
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
    EXPECT_GT(ink.height(), 0.7 * frame.height()) << "lines are missing";
    EXPECT_TRUE(frame.adjusted(-4, -4, 4, 4).contains(ink));
}

INSTANTIATE_TEST_SUITE_P(Screens, ArtworkDpi, ::testing::Values(96, 144, 192), [](const auto &info) {
    return "dpi" + std::to_string(info.param);
});
