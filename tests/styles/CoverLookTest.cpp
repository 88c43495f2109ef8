/*
 * Drives a launched controller through its status menu, its own setters and its automation tools,
 * then checks what reaches the defaults, the style library and the menu. The fixture's helpers
 * fetch menu items and styles through the controller at each call. Where a test changes the
 * library or the mode and then reads menu titles or submenus, it calls refreshMenu() in between.
 * Tests that assign mode or operationMode directly put the value back before they end.
 */
#include "restore/LaunchedControllerTest.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/StyleValues.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Nothing is cached here, because a menu refresh replaces some of the items and a stored pointer
// to one of them would go stale.
class CoverLookTest : public LaunchedControllerTest
{
protected:
    const NimboStatusMenu::Items &items() { return controller->statusMenu()->items(); }
    QMenu *styleMenu() { return items().appearanceStyleMenu; }
    // A style without an entry comes back as a null pointer and the tests use the result
    // unchecked, so every NimboStyle needs its own menu item.
    QAction *styleItem(NimboStyle style) { return items().styleMenuItems.value(style); }
    // Returns what a user would read from top to bottom: hidden items are left out and a separator
    // becomes "---". Comparing the whole list therefore checks wording, order and visibility at
    // once.
    QStringList topTitles()
    {
        QStringList titles;
        for (const QAction *item : styleMenu()->actions()) {
            if (!item->isVisible())
                continue;
            titles << (item->isSeparator() ? QStringLiteral("---") : item->text());
        }
        return titles;
    }
    // Matches the exact title among the menu's direct items, hidden and disabled ones included,
    // and returns the first hit. Submenus are not searched; call it again on item->menu() for
    // those. A title that is absent gives null.
    QAction *itemTitled(QMenu *menu, const QString &title)
    {
        for (QAction *item : menu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
    NimboDisplayStyleLibrary &library() { return controller->displayStyles(); }
    // Saves a copy of the ribbed starter style under a new name. The returned style is a snapshot:
    // later changes made through the library or the tools do not show in it, so read those back
    // from library().
    NimboDisplayStyle addStyle(const QString &name)
    {
        NimboDisplayStyle style = NimboDisplayStyleLibrary::starterStyle(NimboStyle::ribbed);
        // A fresh ID keeps the new style distinct from the starter it was copied from, and from
        // other styles a test adds the same way.
        style.id = QUuid::createUuid();
        style.name = name;
        library().save(style);
        return style;
    }
};

} // namespace

TEST_F(CoverLookTest, TheBackgroundItemsStoreTheStyleAndTickTheOneInUse)
{
    // With the key gone, its absence after the next call proves that setting the current style
    // again did not write it back.
    controller->defaults.remove(QStringLiteral("nimboStyle")); // written by the first launch
    controller->setNimboStyle(controller->nimboStyle);
    EXPECT_FALSE(controller->defaults.containsPersistent(QStringLiteral("nimboStyle"))) << "an unchanged style writes nothing";

    // trigger() takes the same path as a click, so this covers the item's connection to the
    // controller as well as the setter behind it.
    styleItem(NimboStyle::ribbed)->trigger();
    EXPECT_EQ(controller->nimboStyle, NimboStyle::ribbed);
    EXPECT_EQ(controller->defaults.stringValue(QStringLiteral("nimboStyle")), QStringLiteral("ribbed"));
    // Walking through every style checks that ribbed is ticked and also that the others are not.
    for (NimboStyle style : NimboEnum::allCases<NimboStyle>())
        EXPECT_EQ(styleItem(style)->isChecked(), style == NimboStyle::ribbed) << NimboEnum::rawValue(style).toStdString();

    // Black-screen mode ignores the menu.
    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    // Media differs from the ribbed style in use, so an accepted click would be visible in
    // nimboStyle.
    styleItem(NimboStyle::media)->trigger();
    EXPECT_EQ(controller->nimboStyle, NimboStyle::ribbed);
    controller->operationMode = Nimbrella::OperationMode::daily;

    // Only these two owners must have no unbound items left; items of other owners may still be
    // listed, and an empty list passes.
    for (const auto &unbound : controller->statusMenu()->unboundItems())
        EXPECT_TRUE(unbound.owner != QStringLiteral("cover controls and restore protection")
                    && unbound.owner != QStringLiteral("style library panes"))
            << unbound.path.toStdString();
}

TEST_F(CoverLookTest, TheGlobalStyleReplacesARestsOwnStyleAndSparesATriedOutBackground)
{
    // Making frosted the global style before the rest starts means the later calls with frosted do
    // not change the global value, only, at most, what the rest shows.
    controller->setNimboStyle(NimboStyle::frosted);
    controller->toggleCover();
    ASSERT_FALSE(controller->covers.isEmpty());
    // The rest picked another style at random: setting the global one again takes over.
    controller->coverLook.sessionAppearance = NimboStyle::solid;
    // The global style is already frosted but the rest shows solid, so an early return that
    // compared only the global value would leave the rest on solid.
    controller->setNimboStyle(NimboStyle::frosted);
    EXPECT_EQ(controller->coverLook.sessionAppearance, std::optional<NimboStyle>(NimboStyle::frosted));
    // Already shown: nothing to do.
    controller->defaults.remove(QStringLiteral("nimboStyle"));
    // Now the global style and the rest's style are both frosted, and only then is the call
    // expected to write nothing.
    controller->setNimboStyle(NimboStyle::frosted);
    EXPECT_FALSE(controller->defaults.containsPersistent(QStringLiteral("nimboStyle")));
    // Ends the rest first, so that the preview state set by hand below does not mix with a running
    // one.
    controller->restore();

    // A preview trying a background out keeps it; the global style is stored.
    controller->mode = Nimbrella::NimboMode::preview;
    controller->coverLook.previewAppearance = NimboStyle::media;
    // The draft is what marks a background as being tried out. With it, tidalGlow goes to the
    // defaults while the preview stays on media; once it is reset, the preview follows the next
    // global style, ribbed.
    controller->coverLook.appearancePreviewDraft = NimboAppearanceDraft{NimboStyle::media, {}};
    controller->setNimboStyle(NimboStyle::tidalGlow);
    EXPECT_EQ(controller->coverLook.previewAppearance, std::optional<NimboStyle>(NimboStyle::media));
    EXPECT_EQ(controller->defaults.stringValue(QStringLiteral("nimboStyle")), QStringLiteral("tidalGlow"));
    controller->coverLook.appearancePreviewDraft.reset();
    controller->setNimboStyle(NimboStyle::ribbed);
    EXPECT_EQ(controller->coverLook.previewAppearance, std::optional<NimboStyle>(NimboStyle::ribbed));
    // No real preview was started, so the mode is simply assigned back.
    controller->mode = Nimbrella::NimboMode::clear;
}

TEST_F(CoverLookTest, TextAndClockSettersStoreAndTheSwitchesShowWhatIsInUse)
{
    NimboTextConfiguration text = controller->nimboText;
    text.enabled = true;
    text.customText = QStringLiteral("Back soon");
    controller->setNimboText(text);
    // Reads the text back through fromSaved(), so the saved dictionary form has to survive the
    // round trip, not just the value held in memory.
    EXPECT_EQ(NimboTextConfiguration::fromSaved(controller->defaults.dictionaryValue(QStringLiteral("nimboOverlayText"))).customText,
              QStringLiteral("Back soon"));
    NimboClockConfiguration clock = controller->nimboClock;
    // Flipping the flag guarantees a real change whatever the clock's initial state was.
    clock.enabled = !clock.enabled;
    controller->setNimboClock(clock);
    EXPECT_EQ(NimboClockConfiguration::fromSaved(controller->defaults.dictionaryValue(QStringLiteral("nimboOverlayClock"))).enabled,
              clock.enabled);

    // The switches follow the default style, the look the next rest uses.
    for (QAction *item : {items().clockVisibilityMenuItem.data(), items().textVisibilityMenuItem.data()}) {
        // The starting tick is read, not assumed. Two clicks test both directions and leave the
        // switch as it was found.
        const bool before = item->isChecked();
        item->trigger();
        EXPECT_EQ(item->isChecked(), !before) << item->text().toStdString();
        item->trigger();
        EXPECT_EQ(item->isChecked(), before) << item->text().toStdString();
    }
}

TEST_F(CoverLookTest, SavedStyleItemsFollowTheLibraryAndAssignStyles)
{
    const std::optional<QUuid> starterID = library().defaultStyleID();
    ASSERT_TRUE(starterID) << "a launched library always has a default style";
    // No display has the ID "none", so the lookup falls back to the default style, whose name
    // appears in the titles below.
    const QString starter = library().style(QStringLiteral("none"))->name;
    const NimboDisplayStyle night = addStyle(QStringLiteral("Night"));
    controller->refreshMenu();
    // With a default style the global-look items hide and no separator follows.
    EXPECT_EQ(topTitles(), QStringList({L("默认样式 · %@", starter), QStringLiteral("---"),
                                        L("%@ · %@", QStringLiteral("Left"), starter),
                                        L("%@ · %@", QStringLiteral("Right"), starter), QStringLiteral("---"),
                                        L("显示器设置…"), L("打开样式库…")}));
    // The text switch belongs to the global look, which the default style replaces.
    EXPECT_FALSE(items().textVisibilityMenuItem->isVisible());

    // Choosing a style for a display assigns it; the default's submenu sets the default.
    QAction *left = itemTitled(styleMenu(), L("%@ · %@", QStringLiteral("Left"), starter));
    ASSERT_TRUE(left && left->menu());
    // A display without an assignment of its own has the follow-default entry ticked.
    EXPECT_TRUE(itemTitled(left->menu(), L("跟随默认样式"))->isChecked());
    itemTitled(left->menu(), QStringLiteral("Night"))->trigger();
    const QString leftID = controller->styleDisplays().first().first;
    // Assignments are keyed by display ID, so this also confirms that the first entry of
    // styleDisplays() is the display titled "Left".
    EXPECT_EQ(library().assignments().value(leftID), night.id);
    controller->refreshMenu();
    // Looked up anew after the refresh, since the earlier pointers may belong to replaced items.
    // The default style's item comes first in the menu.
    QAction *defaultItem = styleMenu()->actions().first();
    ASSERT_TRUE(defaultItem->menu());
    itemTitled(defaultItem->menu(), QStringLiteral("Night"))->trigger();
    EXPECT_EQ(library().defaultStyleID(), std::optional<QUuid>(night.id));
    controller->refreshMenu();
    // Both displays now read "Night" for different reasons: Left was assigned it, while Right has
    // no assignment and follows the new default.
    EXPECT_EQ(topTitles().mid(0, 4), QStringList({L("默认样式 · %@", QStringLiteral("Night")), QStringLiteral("---"),
                                                  L("%@ · %@", QStringLiteral("Left"), QStringLiteral("Night")),
                                                  L("%@ · %@", QStringLiteral("Right"), QStringLiteral("Night"))}));
    // The legacy items stay in the menu while hidden, so they count in actions() but not in
    // topTitles(). Items left over from an earlier refresh would make the left side larger.
    EXPECT_EQ(styleMenu()->actions().size(), topTitles().size() + items().legacyStyleMenuItems.size())
        << "each refresh replaces the items it made";

    // While styles cannot change, the menu says so and its choices are disabled.
    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    controller->refreshMenu();
    EXPECT_TRUE(itemTitled(styleMenu(), L("当前无法更改休息样式")));
    // The submenu and its entries remain in place while changes are blocked; they are only
    // disabled.
    EXPECT_FALSE(itemTitled(styleMenu()->actions().first()->menu(), QStringLiteral("Night"))->isEnabled());
    controller->operationMode = Nimbrella::OperationMode::daily;
}

TEST_F(CoverLookTest, SetDisplayStyleRefusals)
{
    const NimboDisplayStyle calm = addStyle(QStringLiteral("Calm"));
    const QString leftID = controller->styleDisplays().first().first;
    struct Case
    {
        // Without a display, the style is meant for the library's default. Without either value
        // there is nothing to set, which is the last case.
        std::optional<QUuid> style;
        std::optional<QString> display;
        bool preview;
        QString code;
    };
    // Each row has one reason to be refused. The first has a valid style and display, so only the
    // preview mode can explain its code.
    const QList<Case> cases{
        {calm.id, leftID, true, QStringLiteral("style_unavailable")},
        {calm.id, QStringLiteral("gone"), false, QStringLiteral("display_unavailable")},
        {QUuid::createUuid(), leftID, false, QStringLiteral("style_unavailable")},
        {std::nullopt, std::nullopt, false, QStringLiteral("style_required")},
    };
    for (const Case &c : cases) {
        // Set for every row, so that the preview of the first does not carry over into the next.
        controller->mode = c.preview ? Nimbrella::NimboMode::preview : Nimbrella::NimboMode::clear;
        const NimboAutomationResult result = controller->setDisplayStyle(c.style, c.display);
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(result.code(), c.code);
    }
    controller->mode = Nimbrella::NimboMode::clear;
    const NimboAutomationResult ok = controller->setDisplayStyle(calm.id, std::nullopt);
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(library().defaultStyleID(), std::optional<QUuid>(calm.id));
    // isNull() is false for a key that is absent, so the reply must contain display_id with an
    // explicit null.
    EXPECT_TRUE(ok.result().value(QStringLiteral("display_id")).isNull());
}

TEST_F(CoverLookTest, StyleToolsListChooseSwitchAndReorder)
{
    auto run = [this](const QString &tool, const QJsonObject &arguments) {
        // An empty optional means the tool is not a style tool. The lambda records that as a
        // failure and returns the code "none", so the test goes on without reading an empty
        // optional.
        const std::optional<NimboAutomationResult> result = controller->performStyleAutomation({tool, arguments, std::nullopt});
        EXPECT_TRUE(result) << tool.toStdString();
        return result.value_or(NimboAutomationResult::failure(QStringLiteral("none"), QString()));
    };
    const NimboDisplayStyle night = addStyle(QStringLiteral("Night"));
    const QString nightID = StyleValues::uuidText(night.id);
    const QString leftID = controller->styleDisplays().first().first;

    // This assignment also lets style(leftID) below resolve to Night.
    EXPECT_TRUE(run(QStringLiteral("set_display_style"), {{"display_id", leftID}, {"style_id", nightID}}).isSuccess());
    NimboAutomationResult listed = run(QStringLiteral("list_display_styles"), {});
    ASSERT_TRUE(listed.isSuccess());
    EXPECT_EQ(listed.result().value("assignments").toObject().value(leftID).toString(), nightID);
    // Night was saved last, so it is the last entry of the list until it is moved.
    EXPECT_EQ(listed.result().value("styles").toArray().last().toObject().value("overlay_visibility").toObject().value("battery"),
              QStringLiteral("follow"));

    EXPECT_TRUE(run(QStringLiteral("set_style_overlay_visibility"),
                    {{"style_id", nightID}, {"overlay", "battery"}, {"visibility", "hide"}}).isSuccess());
    // Hiding is stored as an explicit false, which differs from leaving the value unset.
    EXPECT_EQ(library().style(leftID)->showsBattery, std::optional<bool>(false));

    const NimboAutomationResult moved = run(QStringLiteral("move_display_style"), {{"style_id", nightID}, {"direction", "top"}});
    ASSERT_TRUE(moved.isSuccess());
    // The reply carries the new order, and the library must agree with it.
    EXPECT_EQ(moved.result().value("style_ids").toArray().first().toString(), nightID);
    EXPECT_EQ(library().styles().first().id, night.id);

    struct Refusal
    {
        QString tool;
        QJsonObject arguments;
        QString code;
    };
    // Qt writes this text in lower case. The rows using it expect style_unavailable, so it must be
    // accepted as a UUID and fail only when the style is looked up.
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A missing style is refused as such only when no display is given either: {} yields
    // style_required, while a display of "gone" without a style yields display_unavailable.
    const QList<Refusal> refusals{
        {QStringLiteral("set_display_style"), {{"style_id", "not a uuid"}}, QStringLiteral("invalid_arguments")},
        {QStringLiteral("set_display_style"), {{"display_id", 3}}, QStringLiteral("invalid_arguments")},
        {QStringLiteral("set_display_style"), {}, QStringLiteral("style_required")},
        {QStringLiteral("set_display_style"), {{"display_id", "gone"}}, QStringLiteral("display_unavailable")},
        {QStringLiteral("set_style_overlay_visibility"), {{"style_id", nightID}, {"overlay", "clock"}, {"visibility", "show"}},
         QStringLiteral("invalid_arguments")},
        {QStringLiteral("set_style_overlay_visibility"), {{"style_id", unknown}, {"overlay", "player"}, {"visibility", "show"}},
         QStringLiteral("style_unavailable")},
        {QStringLiteral("move_display_style"), {{"style_id", nightID}, {"direction", "left"}}, QStringLiteral("invalid_arguments")},
        {QStringLiteral("move_display_style"), {{"style_id", unknown}, {"direction", "up"}}, QStringLiteral("style_unavailable")},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(run(r.tool, r.arguments).code(), r.code) << r.tool.toStdString();

    // While a rest covers the displays, styles keep their order.
    controller->toggleCover();
    // The same tool moved this style a moment ago and the arguments are valid, so the refusal can
    // only come from the rest.
    EXPECT_EQ(run(QStringLiteral("move_display_style"), {{"style_id", nightID}, {"direction", "down"}}).code(),
              QStringLiteral("rest_active"));
    controller->restore();
    // A reminder tool is not handled here, which is reported as an empty optional and not as a
    // failed result.
    EXPECT_FALSE(controller->performStyleAutomation({QStringLiteral("list_reminders"), {}, std::nullopt}));
}

// Past the catalogue's own check (a caller that skips it), the style tools
// still name the argument they refuse and what it takes, and change nothing.
TEST_F(CoverLookTest, StyleToolRefusalsNameTheArgument)
{
    const NimboDisplayStyle night = addStyle(QStringLiteral("Night"));
    const QByteArray nightID = StyleValues::uuidText(night.id).toLatin1();
    // Shared by the rows for a single style and, through styleList, for lists of styles. The
    // messages are compared word for word, so the order of the names matters too.
    const QByteArray styles = R"(one of "tidalGlow", "frosted", "ribbed", "solid", "media")";
    const QByteArray styleList = "an array of at least 1 different items, each " + styles;
    const struct
    {
        const char *tool;
        // JSON text keeps the types a caller would send, such as 3, "yes" or 50.5. In rows that
        // splice in nightID, the first literal ends with the opening quote of the value and the
        // next one starts with its closing quote.
        QByteArray arguments;
        QByteArray message;
    } cases[] = {
        {"set_display_style", R"({"display_id":3})", "Argument \"display_id\" must be a display ID from list_rest_displays."},
        {"set_display_style", R"({"style_id":"not a uuid"})",
         "Argument \"style_id\" must be an upper-case UUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)."},
        {"set_style_overlay_visibility", R"({"overlay":"player","visibility":"show"})",
         "Argument \"style_id\" must be an upper-case UUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)."},
        {"set_style_overlay_visibility", R"({"style_id":")" + nightID + R"(","overlay":"clock","visibility":"show"})",
         R"(Argument "overlay" must be one of "calendar_events", "reminder_items", "player", "battery", "app_reminders".)"},
        {"set_style_overlay_visibility", R"({"style_id":")" + nightID + R"(","overlay":"player","visibility":"maybe"})",
         R"(Argument "visibility" must be one of "follow", "show", "hide".)"},
        {"move_display_style", R"({"direction":"up"})",
         "Argument \"style_id\" must be an upper-case UUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)."},
        {"move_display_style", R"({"style_id":")" + nightID + R"(","direction":"left"})",
         R"(Argument "direction" must be one of "top", "up", "down".)"},
        {"set_menu_bar_icon", "{}", "Argument \"enabled\" must be true or false."},
        {"set_overlay", R"({"overlay":"clock"})", "Argument \"enabled\" must be true or false."},
        {"set_overlay", R"({"overlay":"sky","enabled":true})",
         R"(Argument "overlay" must be one of "text", "clock", "agenda", "calendar_events", "reminder_items", "player", "battery", "app_reminders".)"},
        {"set_overlay", R"({"overlay":"player","enabled":true,"scope":"local"})", R"(Argument "scope" must be one of "global".)"},
        {"set_appearance", R"({"rest_cursor_auto_hide":"yes"})", "Argument \"rest_cursor_auto_hide\" must be true or false."},
        {"set_appearance", R"({"style":"neon"})", "Argument \"style\" must be " + styles + "."},
        {"set_appearance", R"({"style":"ribbed","ribbed_condensation":1})", "Argument \"ribbed_condensation\" must be true or false."},
        {"set_appearance", R"({"style":"ribbed","ribbed_condensation_amount":50.5})",
         "Argument \"ribbed_condensation_amount\" must be an integer from 0 to 100."},
        {"set_random_appearance", "{}", "Argument \"enabled\" must be true or false."},
        {"set_random_appearance", R"({"enabled":true,"all_available":"yes"})", "Argument \"all_available\" must be true or false."},
        {"set_random_appearance", R"({"enabled":true,"styles":[]})", "Argument \"styles\" must be " + styleList + "."},
        {"set_random_appearance", R"({"enabled":true,"styles":["solid","solid"]})", "Argument \"styles\" must be " + styleList + "."},
    };
    controller->automationRunning = true; // as with the server started
    // A copy taken before the calls, so the comparison after the loop covers the content and the
    // order of the styles.
    const QList<NimboDisplayStyle> before = library().styles();
    for (const auto &c : cases) {
        // Text that does not parse becomes an empty object, so a typing error in a row would show
        // up as a missing argument.
        const NimboAutomationResult refused =
            controller->automationFrontEnd().performAutomation(QString::fromLatin1(c.tool), QJsonDocument::fromJson(c.arguments).object());
        EXPECT_EQ(refused.code(), QStringLiteral("invalid_arguments")) << c.tool << " " << c.arguments.constData();
        EXPECT_EQ(refused.message().toStdString(), c.message.toStdString()) << c.tool << " " << c.arguments.constData();
    }
    EXPECT_EQ(library().styles(), before);
}
