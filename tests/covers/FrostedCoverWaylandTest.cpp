// The default cover as a person sees it on a Wayland desktop that neither
// blurs behind windows nor lends a program its picture: the real program on
// headless sway (tests/support/run-on-wayland.sh) covers both outputs, and
// each output's picture is compared with the style's preview.
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/style-editor/NimboOnboardingArtwork.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QScreen>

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
