/*
 * Checks the floating card from its painted surface up to the window that carries it. Surfaces are
 * rendered into images and judged by pixels: corner, tint, border, and contrast ratios under the
 * high contrast setting. The panel is judged by its window flags and by how it answers Escape
 * before and after immersive mode. The contrast setting is one shared object, so the test that
 * changes it also puts it back.
 */
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "main/styles/views/NimboOverlayCardStyle.h"
#include "main/styles/views/NimboOverlayCardSurface.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/ContrastRatio.h"

#include <gtest/gtest.h>

TEST(OverlayCard, SurfaceWrapsContentWithRoundedTranslucentBorderedFill)
{
    auto *content = new QWidget;
    content->resize(200, 120);
    // The surface becomes the content's parent, so deleting the surface deletes the content too;
    // content must not be freed separately.
    std::unique_ptr<QWidget> surface(NimboOverlayCardStyle::makeSurface(content, 18));
    EXPECT_EQ(surface->size(), QSize(200, 120));
    EXPECT_EQ(content->parentWidget(), surface.get());
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 120));
    surface->show();
    surface->resize(300, 150);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 300, 150));

    // The content must paint no background of its own, or the pixels below would show it and not
    // the surface's fill.
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setAutoFillBackground(false);
    QImage image(300, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's palette background is left out, so the alpha read
    // below comes from what the surface paints itself.
    surface->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);   // outside the rounded corner
    const QRgb middle = image.pixel(150, 75);
    EXPECT_GT(qAlpha(middle), 150);            // translucent dark tint
    EXPECT_LT(qAlpha(middle), 255);
    EXPECT_LT(qRed(middle), 60);
    EXPECT_GT(qRed(image.pixel(150, 0)), qRed(middle)); // light border
}

// With the desktop's contrast high the reminder and player cards' surface is
// solid, their secondary texts read 4.5:1 and a button's outline stands 3:1
// from it; it changes as the setting does, and back.
TEST(OverlayCard, HighContrastMakesTheSurfaceSolidAndItsTextsAndButtonsStrong)
{
    using namespace ContrastRatio;
    NimboAccessibilityDisplayOptions &options = NimboAccessibilityDisplayOptions::shared();
    // Start from a known state, since another test may have touched the shared options.
    options.setShouldIncreaseContrast(false);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto *byline = new QLabel(QStringLiteral("Artist — Album"));
    NimboOverlayCardStyle::setLightText(byline, 0.72);
    auto *button = new QPushButton(QStringLiteral("Remind in 12 min"));
    column->addWidget(byline);
    column->addWidget(button);
    content->resize(240, 110);
    std::unique_ptr<QWidget> surface(NimboOverlayCardStyle::makeSurface(content, 18));
    // Fills the image with an opaque backdrop first: a translucent surface mixes with it, while a
    // solid one gives the same pixels over white and black.
    const auto rendered = [&surface](const QColor &backdrop) {
        QImage image(surface->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        surface->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage normal = rendered(Qt::white);
    // x = 8 is inside the 16-point left margin at half height, clear of the corners, the label and
    // the button, so it samples the bare card.
    const QPoint plain(8, surface->height() / 2);

    options.setShouldIncreaseContrast(true);
    const QImage overLight = rendered(Qt::white), overDark = rendered(Qt::black);
    const QColor card = overLight.pixelColor(plain);
    EXPECT_EQ(card.rgb(), overDark.pixelColor(plain).rgb()) << "the surface lets the cover through";
    EXPECT_GE(weakestLabel(*surface, overLight, card), 4.5);
    // A strip 3 wide and 4 high on the button's left edge, at mid-height to keep away from its
    // corners, in the surface's coordinates because that is what was rendered.
    const QRect edge(button->mapTo(surface.get(), QPoint(0, button->height() / 2 - 2)), QSize(3, 4));
    EXPECT_GE(strongestIn(overLight, edge, card), 3.0) << "the button's outline";
    options.setShouldIncreaseContrast(false);
    // Compared over white, as the baseline was; any style left over from high contrast would show
    // as a differing pixel.
    EXPECT_EQ(rendered(Qt::white), normal);
}

TEST(OverlayCard, PanelIsAFramelessToolWindowThatTakesFocusOnlyWhenImmersive)
{
    NimboOverlayCardPanel panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel.canBecomeKey());
    EXPECT_FALSE(panel.canBecomeMain());

    int resigned = 0;
    QObject::connect(&panel, &NimboOverlayCardPanel::resignedKey, [&] { ++resigned; });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&panel, &escape);
    EXPECT_EQ(resigned, 0);

    panel.show();
    panel.setImmersivePlayerKeyboardWindow(true);
    EXPECT_TRUE(panel.canBecomeKey());
    EXPECT_FALSE(panel.canBecomeMain());
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Qt hides a window when its flags are changed through setWindowFlags(), so a panel already on
    // screen has to be visible again after the switch.
    EXPECT_TRUE(panel.isVisible());
    QApplication::sendEvent(&panel, &escape);
    // Escape just reports through the signal; the panel stays open, and closing it is left to
    // whoever listens.
    EXPECT_EQ(resigned, 1);
    EXPECT_TRUE(panel.isVisible());
}
