// The default cover as a person sees it on Wayland: the real program on a
// headless compositor (tests/support/run-on-wayland.sh) covers the outputs,
// whose pictures are read back: on sway, which neither blurs behind windows
// nor lends a program its picture, the style's preview is what shows; on
// KWin with its blur effect, the screen beneath shows blurred.
#include "support/AutomationProcess.h"
#include "support/KWinScreenshot.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/style-editor/NimboOnboardingArtwork.h"
#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace WaylandTest;

namespace {

int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST(FrostedCoverOnWayland, TheDefaultCoverShowsThePreviewsFrostedGlassNotOneFlatColour)
{
    if (!Platform::isWaylandSession() || compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "needs headless sway (tests/support/run-on-wayland.sh), whose outputs grim reads";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
    ASSERT_EQ(app.result(QStringLiteral("get_status")).value(QStringLiteral("current_appearance")).toString(),
              QStringLiteral("frosted"));
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");

    // The default look: what the preview of it draws at each output's size.
    const NimboAppearance appearance;
    // The cover adds the light tint of strong frost; the rest agrees.
    const int tolerance = 4 + int(std::ceil(255 * CoverWindow::frostedTintAlpha(appearance.strength)));
    for (const QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QSize size = screen->geometry().size();
        NimboOnboardingArtwork preview(NimboStyle::frosted, appearance, std::nullopt, 0, false);
        preview.resize(size);
        const QImage previewed = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Clear of the clock in the middle, the notes at the top and the restore button at the bottom.
        const QList<QPoint> points{{12, 12}, {size.width() - 12, 12}, {12, size.height() - 12},
                                   {size.width() - 12, size.height() - 12}, {size.width() / 10, size.height() / 2},
                                   {size.width() * 9 / 10, size.height() / 2}};
        QImage shot;
        QStringList seen;
        const bool agrees = waitUntil([&] {
            shot = shootOutput(screen->name());
            if (shot.size() != size)
                return false;
            seen.clear();
            bool all = true;
            for (const QPoint &p : points) {
                const QRgb shown = shot.pixel(p);
                seen << QStringLiteral("%1,%2: %3 (preview %4)")
                            .arg(p.x())
                            .arg(p.y())
                            .arg(QColor(shown).name(), QColor(previewed.pixel(p)).name());
                all = all && difference(shown, previewed.pixel(p)) <= tolerance;
            }
            return all;
        });
        EXPECT_TRUE(agrees) << seen.join(QStringLiteral("; ")).toStdString();
        // Blue at the lower left, plum at the upper right: a gradient, not one flat colour.
        const QRgb lowerLeft = shot.pixel(12, size.height() - 12), upperRight = shot.pixel(size.width() - 12, 12);
        EXPECT_GE(qRed(upperRight) - qRed(lowerLeft), 12)
            << QColor(lowerLeft).name().toStdString() << " to " << QColor(upperRight).name().toStdString();
    }
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}

namespace {

// Bright stripes of six colours across the whole output, under the cover.
class StripesWindow : public QWidget
{
public:
    static constexpr int kStripes = 12;
    static QColor stripe(int i)
    {
        const QColor colours[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::white};
        return colours[i % 6];
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int i = 0; i < kStripes; ++i)
            painter.fillRect(i * width() / kStripes, 0, width() / kStripes + 1, height(), stripe(i));
    }
};

bool loadKWinBlur()
{
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"), QStringLiteral("kwin"));
    return waitUntil([&] {
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Effects"), QStringLiteral("org.kde.kwin.Effects"), QStringLiteral("loadEffect"))
                                                << QStringLiteral("blur"));
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    });
}

// As the user switches the effect off in the desktop's settings.
bool unloadKWinBlur()
{
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"), QStringLiteral("kwin"));
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Effects"), QStringLiteral("org.kde.kwin.Effects"), QStringLiteral("unloadEffect"))
                                        << QStringLiteral("blur"));
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The stripes window full screen on `screen`, once KWin shows it.
bool showStripes(StripesWindow &stripes, QScreen *screen)
{
    const QSize size = screen->geometry().size();
    stripes.setScreen(screen);
    stripes.setGeometry(screen->geometry());
    stripes.showFullScreen();
    const int width = size.width() / StripesWindow::kStripes;
    return waitUntil([&] {
        const QImage shot = shootKWinOutput(screen->name());
        return shot.size() == size && QColor(shot.pixel(width / 2, size.height() / 4)) == StripesWindow::stripe(0)
               && QColor(shot.pixel(width * 3 / 2, size.height() / 4)) == StripesWindow::stripe(1);
    });
}

// Along a row clear of the clock and the notes: the largest step between
// two neighbouring pixels, and the red of the first stripe less that of the
// fourth (cyan) beneath the cover.
struct RowReading
{
    int step = 0;
    int redOverCyan = 0;
    QRgb overRed = 0;
};
// The mean of red, green and blue along that row.
int rowBrightness(const QImage &shot)
{
    const int y = shot.height() / 4;
    qint64 sum = 0;
    for (int x = 0; x < shot.width(); ++x)
        sum += qRed(shot.pixel(x, y)) + qGreen(shot.pixel(x, y)) + qBlue(shot.pixel(x, y));
    return int(sum / (3 * qint64(shot.width())));
}

RowReading readRow(const QImage &shot)
{
    const int y = shot.height() / 4, width = shot.width() / StripesWindow::kStripes;
    RowReading r;
    for (int x = 1; x < shot.width(); ++x)
        r.step = std::max(r.step, difference(shot.pixel(x - 1, y), shot.pixel(x, y)));
    r.overRed = shot.pixel(width / 2, y);
    r.redOverCyan = qRed(r.overRed) - qRed(shot.pixel(width * 7 / 2, y));
    return r;
}

} // namespace

// Where KWin blurs behind windows (its blur effect, which it leaves off when
// it renders in software as here, switched on), the frosted cover lets the
// screen beneath show through its tint, blurred: the stripes of a window
// beneath show as a soft wash, with no sharp edge between them.
TEST(FrostedCoverOnWayland, KWinsBlurShowsTheScreenBeneathTheCoverBlurred)
{
    if (!Platform::isWaylandSession() || compositor() != QLatin1String("kwin"))
        GTEST_SKIP() << "needs headless KWin with screenshots (tests/support/run-on-wayland.sh --kwin --screenshots)";
    ASSERT_TRUE(loadKWinBlur());
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QSize size = screen->geometry().size();
    StripesWindow stripes;
    ASSERT_TRUE(showStripes(stripes, screen)) << "the stripes do not show";
    const int width = size.width() / StripesWindow::kStripes;

    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    // A row clear of the clock and the notes.
    const int y = size.height() / 4;
    int step = 0;
    QImage shot;
    const bool blurred = waitUntil([&] {
        shot = shootKWinOutput(screen->name());
        if (shot.size() != size || qRed(shot.pixel(width / 2, y)) > 100)
            return false; // not covered yet
        step = 0;
        for (int x = 1; x < size.width(); ++x)
            step = std::max(step, difference(shot.pixel(x - 1, y), shot.pixel(x, y)));
        return step <= 2;
    });
    EXPECT_TRUE(blurred) << "a step of " << step << " between two pixels of one row";
    // What shows is the screen beneath, not a picture of the cover's own:
    // the red stripe's redder than the cyan one beside it.
    EXPECT_GT(qRed(shot.pixel(width / 2, y)), qRed(shot.pixel(width * 7 / 2, y)) + 2)
        << QColor(shot.pixel(width / 2, y)).name().toStdString() << " over red, "
        << QColor(shot.pixel(width * 7 / 2, y)).name().toStdString() << " over cyan";
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}

// The user switches KWin's blur on during a rest, and off again: the
// frosted cover over an opaque sketch becomes frost over the blurred screen,
// no darker than the sketch's glass, and opaque again, never showing the
// screen sharp.
TEST(FrostedCoverOnWayland, KWinsBlurSwitchedOnAndOffDuringARestIsFollowed)
{
    if (!Platform::isWaylandSession() || compositor() != QLatin1String("kwin"))
        GTEST_SKIP() << "needs headless KWin with screenshots (tests/support/run-on-wayland.sh --kwin --screenshots)";
    unloadKWinBlur();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    StripesWindow stripes;
    ASSERT_TRUE(showStripes(stripes, screen)) << "the stripes do not show";
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) { settings.setValue(QStringLiteral("onboardingPresented"), true); };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QString()}});
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    const QString shots = qEnvironmentVariable("NIMBRELLA_TEST_SCREENSHOTS");
    RowReading row;
    // Without blur: the sketch of frosted glass, the stripes nowhere.
    QImage sketch;
    ASSERT_TRUE(waitUntil([&] {
        row = readRow(sketch = shootKWinOutput(screen->name()));
        return row.step <= 2 && std::abs(row.redOverCyan) <= 2;
    })) << "the cover without blur: a step of " << row.step << ", red over cyan " << row.redOverCyan;
    if (!shots.isEmpty())
        sketch.save(shots + QStringLiteral("/frosted-without-blur.png"));

    ASSERT_TRUE(loadKWinBlur());
    QImage shot;
    // The blur may show a frame before the cover has drawn its new frost.
    const bool blurred = waitUntil([&] {
        shot = shootKWinOutput(screen->name());
        row = readRow(shot);
        return row.step <= 2 && row.redOverCyan > 2 && 3 * rowBrightness(shot) >= 2 * rowBrightness(sketch);
    });
    if (!shots.isEmpty())
        shot.save(shots + QStringLiteral("/frosted-blur-switched-on.png"));
    EXPECT_TRUE(blurred) << "blur switched on: a step of " << row.step << ", red over cyan " << row.redOverCyan;
    // Bright stripes beneath: the dimmed glass is not much darker than the sketch's.
    EXPECT_GE(3 * rowBrightness(shot), 2 * rowBrightness(sketch))
        << "over the blur " << rowBrightness(shot) << ", the sketch " << rowBrightness(sketch);

    ASSERT_TRUE(unloadKWinBlur());
    EXPECT_TRUE(waitUntil([&] {
        row = readRow(shootKWinOutput(screen->name()));
        return row.step <= 2 && std::abs(row.redOverCyan) <= 2;
    })) << "blur switched off: a step of " << row.step << ", red over cyan " << row.redOverCyan;
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
}
