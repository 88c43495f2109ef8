/*
 * Drives a controller on a test platform and checks that the switches, positions and destinations
 * of the cards stay in step between the stored defaults, the override of a running scheduled rest,
 * the status menu and an open settings window. The tests change one side, through the controller,
 * a menu action or a direct write to the defaults, and then read another. The defaults belong to
 * the controller under test, so a value written there is what its next query sees. Where a cover
 * or a menu action is involved, settle() runs before the outcome is read.
 */
#include "support/ControllerTest.h"
#include "main/Nimbrella.h"
#include "main/cards/NimboAgendaPreferences.h"
#include "main/covers/CoverWindow.h"
#include "main/rest/NimboRestPowerPane.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class CardSwitchesTest : public ControllerTest<CoversTestPlatform>
{
protected:
    UserDefaults &defaults() { return controller->defaults; }
};

} // namespace

TEST_F(CardSwitchesTest, ARunningScheduledRestsOverrideChangesForThatRestOnly)
{
    // The override speaks for the player and the clock and leaves the battery unset, which gives
    // the steps below both cases: a card the rest decides and a card it does not.
    NimboRestScheduleOverlays overrides;
    overrides.player = false;
    overrides.clock = true;
    controller->coverLook.scheduledRestOverlays = overrides;
    // The toggle starts from the override's false and so arrives at true.
    controller->toggleCardVisibility(QStringLiteral("player"));
    settle();
    EXPECT_EQ(controller->coverLook.scheduledRestOverlays->player, true);
    EXPECT_EQ(controller->coverLook.scheduledRestOverlays->clock, true);
    // Asks whether the key exists, not what it holds: a stored false would read like an untouched
    // setting.
    EXPECT_FALSE(defaults().contains(QStringLiteral("nimboPlayerEnabled")));
    // Switched for the settings only: the stored value changes, the override stays.
    controller->setCardVisibility(QStringLiteral("player"), false, true, true);
    EXPECT_EQ(defaults().value(QStringLiteral("nimboPlayerEnabled")), QVariant(false));
    EXPECT_EQ(controller->coverLook.scheduledRestOverlays->player, true);
    // No override for the battery: its stored switch changes, its other choices stay.
    defaults().setValue(QStringLiteral("restBatteryPreferences"), QVariantMap{{"visibility", "onBattery"}});
    // Although an override is in force, it has no entry for this card, so the switch falls through
    // to the stored map. The map is merged, not replaced: visibility stays and enabled is added
    // beside it.
    controller->setCardVisibility(QStringLiteral("battery"), true, true, false);
    EXPECT_EQ(defaults().dictionaryValue(QStringLiteral("restBatteryPreferences")),
              (QVariantMap{{"visibility", "onBattery"}, {"enabled", true}}));
    // Had the switch been written to the override as well, this would now be true.
    EXPECT_FALSE(controller->coverLook.scheduledRestOverlays->battery);
    // An unknown card changes nothing.
    const NimboRestScheduleOverlays before = *controller->coverLook.scheduledRestOverlays;
    controller->setCardVisibility(QStringLiteral("weather"), true, true, false);
    // Compares the whole override, so a change to a card not named here would show too.
    EXPECT_EQ(*controller->coverLook.scheduledRestOverlays, before);
}

TEST_F(CardSwitchesTest, AppRemindersAndAgendaSwitches)
{
    const QString visibility = QStringLiteral("nimboReminderVisibility");
    defaults().setValue(visibility, QStringLiteral("afterRest"));
    controller->setCardVisibility(QStringLiteral("app_reminders"), true, true, false);
    // The stored key has the opposite sense of the switch: on is stored as false, off as true.
    EXPECT_EQ(defaults().value(QStringLiteral("hideAppRemindersOnRest")), QVariant(false));
    // Switching on replaces afterRest by automatic. The summary choice set next is compatible with
    // a shown card and survives switching on as well as off.
    EXPECT_EQ(defaults().stringValue(visibility), QStringLiteral("automatic"));
    defaults().setValue(visibility, QStringLiteral("summary"));
    controller->setCardVisibility(QStringLiteral("app_reminders"), true, true, false);
    EXPECT_EQ(defaults().stringValue(visibility), QStringLiteral("summary"));
    controller->setCardVisibility(QStringLiteral("app_reminders"), false, true, false);
    EXPECT_EQ(defaults().stringValue(visibility), QStringLiteral("summary"));
    EXPECT_EQ(defaults().value(QStringLiteral("hideAppRemindersOnRest")), QVariant(true));

    // Switching one agenda card on with the agenda off shows that card alone.
    controller->setCardVisibility(QStringLiteral("reminder_items"), true, true, false);
    // Loaded afresh from the defaults, so this checks what was stored and not an object the
    // controller holds.
    NimboAgendaPreferences p = NimboAgendaPreferences::load(defaults());
    EXPECT_TRUE(p.enabled);
    EXPECT_TRUE(p.showReminders);
    EXPECT_FALSE(p.showEvents);
    EXPECT_TRUE(controller->isCardShown(QStringLiteral("reminder_items")));
    EXPECT_FALSE(controller->isCardShown(QStringLiteral("calendar_events")));
}

TEST_F(CardSwitchesTest, MenuItemsShowAndSwitchTheCards)
{
    controller->installStatusMenu();
    const auto items = controller->statusMenu()->items().cardVisibilityMenuItems;
    QAction *player = items.value(QStringLiteral("player"));
    // A missing key gives a null pointer, so the test stops here before using it.
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isChecked());
    player->trigger();
    settle();
    EXPECT_EQ(defaults().value(QStringLiteral("nimboPlayerEnabled")), QVariant(true));
    // The check mark has to follow the stored value, and the second trigger below has to bring
    // both back to false.
    EXPECT_TRUE(player->isChecked());
    player->trigger();
    settle();
    EXPECT_EQ(defaults().value(QStringLiteral("nimboPlayerEnabled")), QVariant(false));
    EXPECT_FALSE(player->isChecked());
    // An item the menu disabled does nothing.
    player->setEnabled(false);
    player->trigger();
    settle();
    // The value was false before; a trigger that still worked would have made it true.
    EXPECT_EQ(defaults().value(QStringLiteral("nimboPlayerEnabled")), QVariant(false));
    EXPECT_TRUE(items.value(QStringLiteral("app_reminders"))->isChecked());
}

TEST_F(CardSwitchesTest, StoredPositionsAndCorners)
{
    using Card = Nimbrella::OverlayCard;
    EXPECT_EQ(controller->overlayCardPosition(Card::agenda), NimboOverlayCardPosition::topRight);
    // Without a custom point the position itself is expressed as fractions of the free area, with
    // y growing upwards: topRight is (1, 1) and bottomCenter below is (0.5, 0).
    EXPECT_EQ(controller->currentCustomPoint(Card::player), QPointF(1, 1));
    defaults().setValue(QStringLiteral("nimboPlayerPosition"), QStringLiteral("bottomCenter"));
    EXPECT_EQ(controller->currentCustomPoint(Card::player), QPointF(0.5, 0));
    controller->setOverlayCardPosition(NimboOverlayCardPosition::custom, Card::agenda);
    EXPECT_EQ(defaults().stringValue(QStringLiteral("nimboAgendaPosition")), QStringLiteral("custom"));
    // Changing to custom without giving a point leaves the card where it was, at its topRight
    // default.
    EXPECT_EQ(controller->currentCustomPoint(Card::agenda), QPointF(1, 1));
    controller->setOverlayCardPoint(QPointF(0.2, 1.4), Card::agenda);
    // The point is clamped to the range 0 to 1 on both axes: 1.4 becomes 1 and 0.2 is kept.
    EXPECT_EQ(controller->currentCustomPoint(Card::agenda), QPointF(0.2, 1));
    defaults().setValue(QStringLiteral("nimboAgendaPosition"), QStringLiteral("middle"));
    // A stored name that is no known position falls back to the default, although custom was in
    // force just before.
    EXPECT_EQ(controller->overlayCardPosition(Card::agenda), NimboOverlayCardPosition::topRight);
    // A display without a cover takes the stored corner.
    defaults().setValue(QStringLiteral("restReminderPosition"), QStringLiteral("bottomLeft"));
    EXPECT_EQ(controller->effectiveRestReminderPosition(QStringLiteral("nowhere")), NimboRestReminderPosition::bottomLeft);
}

TEST_F(CardSwitchesTest, AnOpenSettingsWindowFollowsChangesMadeElsewhere)
{
    using Card = Nimbrella::OverlayCard;
    controller->openSettings(Nimbrella::SettingsPage::restPower, false);
    NimbrellaSettings &window = controller->settings();
    // A position set through automation shows in the pop-up, its edit button with it.
    NimboPlayerCardOptions &player = window.playerCardOptions();
    controller->setNimboPlayerEnabled(true);
    controller->setOverlayCardPosition(NimboOverlayCardPosition::custom, Card::player);
    // The picker is checked by index, 5 for custom and 3 for bottomLeft, so a new order of its
    // entries has to be followed here.
    EXPECT_EQ(player.nimboPlayerPositionPicker->currentIndex(), 5);
    // isHidden() looks at the button's own state, whether or not the page around it is on the
    // screen.
    EXPECT_FALSE(player.editNimboPlayerPositionButton->isHidden());
    controller->setOverlayCardPosition(NimboOverlayCardPosition::bottomLeft, Card::player);
    EXPECT_EQ(player.nimboPlayerPositionPicker->currentIndex(), 3);
    EXPECT_TRUE(player.editNimboPlayerPositionButton->isHidden());

    // The battery switched from the menu: a later change on the rest power
    // page keeps the switch as the menu left it.
    auto *pane = qobject_cast<NimboRestPowerPane *>(window.restPowerPage());
    ASSERT_TRUE(pane);
    controller->setCardVisibility(QStringLiteral("battery"), true, true, false);
    // If the page wrote back battery preferences it had read on opening, this click would undo the
    // switch made just above. The second round repeats it with the switch off.
    pane->batteryPercentageToggle->click();
    EXPECT_EQ(defaults().dictionaryValue(QStringLiteral("restBatteryPreferences")).value(QStringLiteral("enabled")),
              QVariant(true));
    controller->setCardVisibility(QStringLiteral("battery"), false, true, false);
    pane->batteryPercentageToggle->click();
    EXPECT_EQ(defaults().dictionaryValue(QStringLiteral("restBatteryPreferences")).value(QStringLiteral("enabled")),
              QVariant(false));
}

TEST_F(CardSwitchesTest, DestinationsOfTheControllerFollowTheCovers)
{
    // Nothing covered: no destination for either card.
    defaults().setValue(QStringLiteral("nimboPlayerEnabled"), true);
    // A default-made destination stands for no display at all, even though the player is switched
    // on.
    EXPECT_EQ(controller->playerDestinations(), NimboCardDestinations::Destination());
    EXPECT_EQ(controller->restReminderDestinations(), NimboCardDestinations::Destination());
    controller->toggleCover();
    settle();
    ASSERT_EQ(controller->covers.size(), 1);
    const QString id = controller->covers.first()->displayIdentifier;
    // With a single cover the set of displays and the one chosen display name the same identifier.
    EXPECT_EQ(controller->playerDestinations(), (NimboCardDestinations::Destination{{id}, id}));
    EXPECT_EQ(controller->restReminderDestinations().ids, QSet<QString>({id}));
    defaults().setValue(QStringLiteral("hideAppRemindersOnRest"), true);
    // The cover is still up; the stored switch alone empties the set.
    EXPECT_TRUE(controller->restReminderDestinations().ids.isEmpty());
}
