/*
 * Drives a NimboStatusItem through clicks, stored settings and appearance refreshes, and checks
 * the commands it sends, the icon and texts it shows and the diagnostic line it writes. The
 * fixture supplies fresh defaults, a fake clock and commands that append their name to `calls`.
 * `clickState` and `connected` are read through callbacks, so a test changes the member and the
 * item meets the new value the next time it asks. Icons are compared as rendered pixels, or by the
 * grey level of their ink where only the shade matters. Tests that look at the tray or the
 * appearance call obtain() before they check anything.
 */
#include "MenuTestSupport.h"

#include "main/shell/menu/MenuIcon.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>

using Mode = NimboStatusMenuState::OperationMode;

namespace {

class StatusItem : public MenuTest
{
protected:
    // Shared with the item, which sees values written here after it was made; the tests rely on
    // that to change a setting between two refreshes.
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    FakeClock clock;
    QStringList calls;
    NimboStatusItem::ClickState clickState;
    // The order here is the connected order that a "selected" scope has to keep in its result.
    QStringList connected{QStringLiteral("display-1"), QStringLiteral("display-2"), QStringLiteral("display-3")};

    // The lambdas capture the fixture, so an item must not outlive its test; each test holds it in
    // a local, which goes before the members here do.
    std::unique_ptr<NimboStatusItem> makeItem()
    {
        NimboStatusItem::Commands commands;
        commands.clickState = [this] { return clickState; };
        commands.restoreFromPanel = [this] { calls.append(QStringLiteral("restoreFromPanel")); };
        commands.toggleCover = [this] { calls.append(QStringLiteral("toggleCover")); };
        commands.toggleAllDisplays = [this] { calls.append(QStringLiteral("toggleAllDisplays")); };
        // An empty selection still leaves a trace, "toggleNimbos:", which tells it apart from no
        // command at all.
        commands.toggleNimbos = [this](const QStringList &ids) { calls.append(QStringLiteral("toggleNimbos:") + ids.join(',')); };
        commands.displayIdentifiers = [this] { return connected; };
        return std::make_unique<NimboStatusItem>(*defaults, clock, commands);
    }

    // Sends one context click to a new item that was neither obtained nor wired, so the result
    // depends on the stored defaults, `clickState` and `connected` alone. An empty string means
    // that no command was sent; two commands would come back with a space between them and fail
    // the comparison.
    QString rightClick()
    {
        calls.clear();
        auto item = makeItem();
        item->handleStatusClick(QSystemTrayIcon::Context);
        return calls.join(' ');
    }
};

// A red square as PNG bytes, for the stored custom icon. Red is neither the dark nor the light ink
// of the symbols, so one pixel shows whether the picture was used and kept its colour.
QByteArray pngData()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Only a stored boolean false hides the icon. A missing value and values of another type leave it
// shown.
TEST_F(StatusItem, ShowsMenuBarIconUnlessStoredFalse)
{
    EXPECT_TRUE(NimboStatusItem::showsMenuBarIcon(*defaults));
    defaults->setValue(QStringLiteral("showMenuBarIcon"), QStringLiteral("no"));
    EXPECT_TRUE(NimboStatusItem::showsMenuBarIcon(*defaults));
    // QVariant::toBool() would turn this integer 0 into false, so the check has to look at the
    // stored type and not just convert.
    defaults->setValue(QStringLiteral("showMenuBarIcon"), qint64(0));
    EXPECT_TRUE(NimboStatusItem::showsMenuBarIcon(*defaults));
    defaults->setValue(QStringLiteral("showMenuBarIcon"), false);
    EXPECT_FALSE(NimboStatusItem::showsMenuBarIcon(*defaults));
}

// obtain() may be called again at any time: it creates the tray item on the first call and after
// that only applies the stored visibility.
TEST_F(StatusItem, ObtainingCreatesTheItemOnceAndAppliesVisibility)
{
    auto item = makeItem();
    item->obtain();
    QSystemTrayIcon *tray = item->statusItem();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_FALSE(tray->icon().isNull());

    // Changed while the item exists, so the second obtain() must hide the same tray object and not
    // make another.
    defaults->setValue(QStringLiteral("showMenuBarIcon"), false);
    item->obtain();
    EXPECT_EQ(item->statusItem(), tray);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(tray->isVisible());
}

// Each blocking condition is set alone and put back before the next one, so an empty result has a
// single cause. Meeting mode blocks the click, while black screen mode lets it through.
TEST_F(StatusItem, RightClickTogglesOnlyWhenAllowed)
{
    // Off unless "rightClickTogglesNimbo" is on.
    EXPECT_EQ(rightClick(), QString());
    defaults->setValue(QStringLiteral("rightClickTogglesNimbo"), true);
    EXPECT_EQ(rightClick(), QStringLiteral("toggleCover"));

    clickState.operationMode = Mode::meeting;
    EXPECT_EQ(rightClick(), QString());
    clickState.operationMode = Mode::blackScreen;
    EXPECT_EQ(rightClick(), QStringLiteral("toggleCover"));
    clickState.operationMode = Mode::daily;

    clickState.restoreAuthenticationPending = true;
    EXPECT_EQ(rightClick(), QString());
    clickState.restoreAuthenticationPending = false;
    clickState.restoreTransitionInProgress = true;
    EXPECT_EQ(rightClick(), QString());
    clickState.restoreTransitionInProgress = false;

    // A preview ends instead of toggling, whatever the scope.
    clickState.previewShows = true;
    defaults->setValue(QStringLiteral("rightClickNimboScope"), QStringLiteral("all"));
    // Without the preview the scope "all" would give "toggleAllDisplays", so this result shows
    // that the preview is looked at before the scope.
    EXPECT_EQ(rightClick(), QStringLiteral("restoreFromPanel"));
}

// For the scope "selected" the right-click list is used whenever it is a list, even an empty one;
// if it is missing or of another type, the general selection is used, and without that every
// connected display. The chosen list only filters the connected displays: with "display-3",
// "gone", "display-1" the walk over display-1, display-2, display-3 keeps the first and the last,
// in that order.
TEST_F(StatusItem, RightClickScopeChoosesTheDisplays)
{
    defaults->setValue(QStringLiteral("rightClickTogglesNimbo"), true);
    const struct
    {
        // An invalid QVariant stands for a key without a stored value.
        QVariant scope, rightClickIds, selectedIds;
        QString expected;
    } table[] = {
        {QVariant(), QVariant(), QVariant(), "toggleCover"},
        {QStringLiteral("bogus"), QVariant(), QVariant(), "toggleCover"},
        {QStringLiteral("all"), QVariant(), QVariant(), "toggleAllDisplays"},
        // Without any stored list every connected display is selected.
        {QStringLiteral("selected"), QVariant(), QVariant(), "toggleNimbos:display-1,display-2,display-3"},
        // Listed order does not matter; the connected order is kept; unknown ids are dropped.
        {QStringLiteral("selected"), QVariantList{"display-3", "gone", "display-1"}, QVariant(),
         "toggleNimbos:display-1,display-3"},
        {QStringLiteral("selected"), QVariant(), QVariantList{"display-2"}, "toggleNimbos:display-2"},
        {QStringLiteral("selected"), QVariantList{}, QVariantList{"display-2"}, "toggleNimbos:"},
        {QStringLiteral("selected"), QStringLiteral("display-1"), QVariantList{"display-2"}, "toggleNimbos:display-2"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.expected.toStdString());
        // All three keys are written for every row, the invalid ones too, so that nothing stored
        // by the row before can decide this one.
        defaults->setValue(QStringLiteral("rightClickNimboScope"), row.scope);
        defaults->setValue(QStringLiteral("rightClickDisplayIdentifiers"), row.rightClickIds);
        defaults->setValue(QStringLiteral("selectedDisplayIdentifiers"), row.selectedIds);
        EXPECT_EQ(rightClick(), row.expected);
    }
}

// A left click needs a wired menu, opens it when it is closed and leaves it alone when it is
// already open.
TEST_F(StatusItem, LeftClickOpensTheMenuOnlyWhenClosed)
{
    auto item = makeItem();
    item->obtain();
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    int shown = 0;
    // QMenu emits aboutToShow just before it appears, so the counter also catches a second opening
    // that isVisible() could not tell from the first.
    QObject::connect(&menu, &QMenu::aboutToShow, [&shown] { ++shown; });
    item->handleStatusClick(QSystemTrayIcon::Trigger);
    EXPECT_EQ(shown, 0); // not wired yet
    item->wire(&menu);
    item->handleStatusClick(QSystemTrayIcon::Trigger);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(menu.isVisible());
    // The menu is still open from the click before, so the count has to stay at 1.
    item->handleStatusClick(QSystemTrayIcon::Trigger);
    EXPECT_EQ(shown, 1);
    menu.hide();
    // Left clicks send none of the recorded commands, which belong to the right click.
    EXPECT_TRUE(calls.isEmpty());
}

// The parts come in a fixed order: brand, custom mode name, activity, keep-awake note. Parts that
// are not set are left out together with their separator, so a default look gives the brand alone.
TEST_F(StatusItem, TooltipAndAccessibilityLabelJoinTheParts)
{
    auto item = makeItem();
    item->obtain();
    NimboStatusItem::Appearance look;
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(item->toolTip(), QStringLiteral("品牌名称"));
    EXPECT_EQ(item->accessibilityLabel(), QStringLiteral("品牌名称"));

    look.customModeName = QStringLiteral("专注");
    // This part contains " · " itself. The label must treat it as one part and not split it at the
    // dot.
    look.statusMenuActivity = QStringLiteral("未遮罩 · 2 块屏幕");
    look.keepingAwake = true;
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(item->toolTip(), QStringLiteral("品牌名称 · 专注 · 未遮罩 · 2 块屏幕 · 正在保持 Mac 唤醒"));
    // The window name is read out: its parts are joined as the language joins names.
    EXPECT_EQ(item->accessibilityLabel(), QStringList({QStringLiteral("品牌名称"), QStringLiteral("专注"), QStringLiteral("未遮罩 · 2 块屏幕"),
                                                       QStringLiteral("正在保持 Mac 唤醒")})
                                              .join(L("名称分隔符")));
    EXPECT_EQ(item->statusItem()->toolTip(), item->toolTip());
}

// Walks the choice of image from the last resort upwards: the stored setting with its fallbacks,
// then the image of a mode other than daily, then the icon of an active custom mode. Each step
// leaves the lower ones set, so the new image also proves its precedence.
TEST_F(StatusItem, ImageFollowsCustomModeThenOperationModeThenSetting)
{
    auto item = makeItem();
    item->obtain();
    // QIcon has no comparison of its own, so the icon is rendered and the images are compared by
    // content.
    const auto cacheKey = [&item] { return item->icon().pixmap(22, 22).toImage(); };
    NimboStatusItem::Appearance look;

    item->refreshStatusItemAppearance(look);
    EXPECT_TRUE(item->hasImage());
    EXPECT_EQ(item->title(), QString());
    const QImage nightMist = cacheKey();
    EXPECT_EQ(nightMist, MenuIcon(MenuIcon::nightMist).image(false).pixmap(22, 22).toImage());

    // An unrecognised setting falls back to nightMist; a recognised one is used.
    defaults->setValue(QStringLiteral("menuIcon"), QStringLiteral("Moon"));
    // The names are matched with their case: "Moon" is not recognised, "moon" is.
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(cacheKey(), nightMist);
    defaults->setValue(QStringLiteral("menuIcon"), QStringLiteral("moon"));
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(cacheKey(), MenuIcon(MenuIcon::moon).image(false).pixmap(22, 22).toImage());
    // Keeping awake shows the badged variant.
    look.keepingAwake = true;
    item->refreshStatusItemAppearance(look);
    EXPECT_NE(cacheKey(), MenuIcon(MenuIcon::moon).image(false).pixmap(22, 22).toImage());
    look.keepingAwake = false;

    // custom without usable data falls back to the nimbo icon; with data it shows the data.
    defaults->setValue(QStringLiteral("menuIcon"), QStringLiteral("custom"));
    // These bytes do not decode to a picture, which makes the stored choice "custom" unusable
    // although data is present.
    defaults->setValue(QStringLiteral("customMenuIcon"), QByteArray("not an image"));
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(cacheKey(), MenuIcon(MenuIcon::nimbo).image(false).pixmap(22, 22).toImage());
    defaults->setValue(QStringLiteral("customMenuIcon"), pngData());
    item->refreshStatusItemAppearance(look);
    // (4, 4) lies inside the red square whether the icon hands it back at 8 by 8 or scaled up to
    // the requested 22 by 22.
    EXPECT_EQ(cacheKey().pixelColor(4, 4), QColor(Qt::red));

    // A mode other than daily shows the mode's image.
    look.operationMode = Mode::blackScreen;
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(cacheKey(), NimboStatusItem::operationModeImage(Mode::blackScreen, false).pixmap(22, 22).toImage());
    // An active custom mode's icon wins over the mode.
    QPixmap green(22, 22);
    green.fill(Qt::green);
    // `look` still has blackScreen as its mode, so a green pixel can only come from the custom
    // mode's icon.
    look.customModeName = QStringLiteral("专注");
    look.customModeIcon = QIcon(green);
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(cacheKey().pixelColor(3, 3), QColor(Qt::green));
}

namespace {

// The grey level of the icon's drawn pixels: its ink.
int inkLevel(const QIcon &icon)
{
    // ARGB32 holds colours that are not multiplied by their alpha, so a half-transparent pixel
    // keeps the grey it was drawn in.
    const QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    // Only pixels with an alpha above 128 are averaged, which keeps the empty background and faint
    // edges out. Two opaque pixels of grey 230 and 240 beside a transparent one give 470 / 2 =
    // 235.
    long sum = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                sum += qGray(image.pixel(x, y));
                ++count;
            }
    // With no drawn pixel there is nothing to divide by; -1 lies outside the 0 to 255 that qGray()
    // returns.
    return count ? int(sum / count) : -1;
}

} // namespace

// Symbols are drawn dark on a light panel and light on a dark one, as the
// panel's colour says where the tray tells it, else the palette.
TEST_F(StatusItem, IconFollowsThePanel)
{
    auto item = makeItem();
    std::optional<QColor> panel = QColor(0x20, 0x20, 0x20);
    // The probe reads `panel` by reference, so assigning to it changes what the next refresh is
    // told.
    item->setPanelColorProbe([&panel] { return panel; });
    item->obtain();
    NimboStatusItem::Appearance look;
    // The plain and the badged image both have to follow the panel.
    for (bool keepingAwake : {false, true}) {
        look.keepingAwake = keepingAwake;
        panel = QColor(0x20, 0x20, 0x20);
        item->refreshStatusItemAppearance(look);
        EXPECT_TRUE(item->drawsForDarkPanel());
        // The panel has grey 32 here, so ink above 200 stands out clearly; on the light panel of
        // grey 238 the ink must stay below 60.
        EXPECT_GT(inkLevel(item->icon()), 200) << keepingAwake;
        EXPECT_GT(inkLevel(item->statusItem()->icon()), 200) << "the tray shows it";
        panel = QColor(0xee, 0xee, 0xee);
        item->refreshStatusItemAppearance(look);
        EXPECT_FALSE(item->drawsForDarkPanel());
        EXPECT_EQ(item->icon().pixmap(22, 22).toImage(), MenuIcon(MenuIcon::nightMist).image(keepingAwake).pixmap(22, 22).toImage());
        // Dark windows leave the symbol dark on a light panel.
        const QPalette previous = QApplication::palette();
        QPalette dark = previous;
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            dark.setColor(role, QColor(0xee, 0xee, 0xee));
        // The palette is application-wide. It is put back before the next pass, which reads
        // `previous` anew and would otherwise keep the dark one.
        QApplication::setPalette(dark);
        item->refreshStatusItemAppearance(look);
        // The panel is still light while the palette's text has grey 238. Ink taken from the
        // palette would be far above 60, so this shows that the panel's colour decides.
        EXPECT_LT(inkLevel(item->icon()), 60) << keepingAwake;
        QApplication::setPalette(previous);
    }
    // A picture of the user's own keeps its colours.
    panel = QColor(0x20, 0x20, 0x20);
    defaults->setValue(QStringLiteral("menuIcon"), QStringLiteral("custom"));
    defaults->setValue(QStringLiteral("customMenuIcon"), pngData());
    // The loop ends with keepingAwake true; without this the badged variant would be shown over
    // the picture.
    look.keepingAwake = false;
    item->refreshStatusItemAppearance(look);
    EXPECT_EQ(item->icon().pixmap(22, 22).toImage().pixelColor(4, 4), QColor(Qt::red));
}

// No panel probe is set here, so the palette decides. The first check expects a light palette to
// be in force when the test starts.
TEST_F(StatusItem, IconFollowsAColourSchemeChange)
{
    auto item = makeItem();
    item->obtain();
    item->refreshStatusItemAppearance({});
    EXPECT_LT(inkLevel(item->icon()), 60);

    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    // Read straight after setPalette(), without another refreshStatusItemAppearance(), so the item
    // has to react to the palette change by itself.
    EXPECT_GT(inkLevel(item->icon()), 200) << "no refresh of the menu needed";
    // Checks the way back and also restores the palette for the tests that follow.
    QApplication::setPalette(light);
    EXPECT_LT(inkLevel(item->icon()), 60);
}

// Nothing is written at 0.7 on the fake clock and one line is there at 0.7 + 0.2 = 0.9, so the
// delay has to end between the two. The further 5 show that the line does not repeat.
TEST_F(StatusItem, DiagnosticLineIsWrittenOnceAfterADelay)
{
    auto item = makeItem();
    item->obtain();
    QStringList lines;
    item->setDiagnosticSink([&lines](const QString &line) { lines.append(line); });
    item->scheduleDiagnosticLine();
    clock.advance(0.7);
    EXPECT_TRUE(lines.isEmpty());
    clock.advance(0.2);
    ASSERT_EQ(lines.size(), 1);
    // Offscreen there is no tray: the item is registered but has no frame.
    EXPECT_EQ(lines.first(), QStringLiteral("registered=true hasImage=true windowVisible=false frame=nil"));
    clock.advance(5);
    EXPECT_EQ(lines.size(), 1);
}

// Installing a new menu keeps the tray item and moves the click to that menu. The old menu is
// destroyed only after the new one is wired, so the item must not depend on it any longer.
TEST_F(StatusItem, ReinstallReusesTheItemAndOpensOnlyTheNewMenu)
{
    auto item = makeItem();
    QStringList menuCalls;
    auto first = std::make_unique<NimboStatusMenu>(MenuTestSupport::recordingCommands(menuCalls), NimboStatusMenuRefreshHooks{});
    item->obtain();
    item->wire(first->menu());
    QSystemTrayIcon *tray = item->statusItem();

    NimboStatusMenu second(MenuTestSupport::recordingCommands(menuCalls), {});
    item->obtain();
    item->wire(second.menu());
    first.reset();
    EXPECT_EQ(item->statusItem(), tray);

    item->handleStatusClick(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(second.menu()->isVisible());
    // Both menus record into this list, so a single entry means that one menu opened, once.
    EXPECT_EQ(menuCalls, QStringList({"menuWillOpen"}));
    second.menu()->hide();
}
