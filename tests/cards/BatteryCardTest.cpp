// The battery card: its symbol, label and size, where a cover places it, and
// which covers show it with which reading.
#include "rest/RestTestSupport.h"

#include "main/cards/NimboBatteryIndicator.h"
#include "main/cards/NimboCardDragView.h"
#include "main/cards/NimboCoverBatteryCard.h"
#include "main/covers/CoverWindow.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/fake/FakePowerSource.h"

#include <QLabel>

namespace {

using Snapshot = NimboBatterySnapshot;

TEST(BatteryIndicator, SymbolFollowsChargeAndPowerStatus)
{
    struct Case { int percent; Snapshot::Power power; bool status; const char *symbol; };
    const std::vector<Case> cases{
        {0, Snapshot::battery, true, "battery.0"},      {25, Snapshot::battery, true, "battery.25"},
        {26, Snapshot::battery, true, "battery.50"},    {75, Snapshot::battery, true, "battery.75"},
        {76, Snapshot::battery, true, "battery.100"},   {40, Snapshot::charging, true, "battery.100.bolt"},
        {40, Snapshot::plugged, true, "powerplug"},     {40, Snapshot::charging, false, "battery.50"},
        {100, Snapshot::plugged, false, "battery.100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(NimboBatteryIndicator::symbolName({c.percent, c.power}, c.status), QLatin1String(c.symbol));
        NimboBatteryIndicator view({c.percent, c.power}, true, c.status);
        EXPECT_FALSE(view.imageView()->pixmap().isNull()) << "every symbol ships with the program";
    }
}

TEST(BatteryIndicator, LabelAndSizeFollowThePercentageSwitch)
{
    const Snapshot charging{68, Snapshot::charging};
    const QString percent = NimboBatteryIndicator::percentText(68);
    EXPECT_TRUE(percent.contains(QLatin1String("68")));
    // Without the power status, charging reads as the plain charge.
    EXPECT_EQ(NimboBatteryIndicator::accessibilityLabel(charging, true, false), L("电量 %@", percent));
    EXPECT_EQ(NimboBatteryIndicator::accessibilityLabel(charging, false, false), L("电池状态"));
    EXPECT_EQ(NimboBatteryIndicator::accessibilityLabel(charging, true, true), L("电量 %@，正在充电", percent));
    EXPECT_EQ(NimboBatteryIndicator::accessibilityLabel({5, Snapshot::plugged}, false, true), L("已连接电源"));
    EXPECT_EQ(NimboBatteryIndicator::accessibilityLabel({5, Snapshot::battery}, false, true), L("电池供电"));

    NimboBatteryIndicator view(charging, false, true);
    EXPECT_EQ(view.sizeHint(), QSize(24, 19));
    EXPECT_TRUE(view.percentLabel()->isHidden());
    EXPECT_EQ(view.accessibleName(), L("正在充电"));
    view.update(charging, true, true);
    EXPECT_GE(view.sizeHint().width(), 62);
    EXPECT_EQ(view.sizeHint().height(), 19);
    EXPECT_EQ(view.percentLabel()->text(), percent);

    // Clicks pass through until a drag handle is installed, and again after.
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    QPointF moved;
    view.allowDragging([&](QPointF d) { moved += d; }, nullptr);
    ASSERT_TRUE(view.dragView());
    EXPECT_FALSE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    view.dragView()->beginDrag({10, 10});
    view.dragView()->endDrag({14, 7});
    EXPECT_EQ(moved, QPointF(4, -3));
    view.allowDragging(nullptr, nullptr);
    EXPECT_FALSE(view.dragView());
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(CoverBatteryCard, FramesInTheAreaClearOfTextAndClock)
{
    NimboCoverBatteryCard::Screen screen;
    screen.frame = QRectF(0, 0, 1440, 900);
    screen.visibleFrame = QRectF(0, 25, 1440, 875);
    const QSizeF size(62, 19);

    // The top edge sits 14 below the screen's top, over the panel; with a
    // notch of 32 it sits 35 below.
    QRectF area = NimboCoverBatteryCard::area(screen);
    EXPECT_EQ(area, QRectF(24, 14, 1392, 900 - 24 - 14));
    EXPECT_EQ(NimboCoverBatteryCard::frame(area, {1, 1}, size), QRectF(1416 - 62, 14, 62, 19));
    screen.safeAreaTop = 32;
    EXPECT_EQ(NimboCoverBatteryCard::area(screen).top(), 35);
    screen.safeAreaTop = 0;

    // (0.5, 0.5) centres the card; points and frames agree.
    const QRectF centred = NimboCoverBatteryCard::frame(area, {0.5, 0.5}, size);
    EXPECT_EQ(centred.center(), area.center());
    EXPECT_EQ(NimboCoverBatteryCard::point(area, centred), QPointF(0.5, 0.5));
    // Beyond the edges the point stops at 0 and 1.
    EXPECT_EQ(NimboCoverBatteryCard::point(area, centred.translated(-5000, 5000)), QPointF(0, 0));
    EXPECT_EQ(NimboCoverBatteryCard::point(area, centred.translated(5000, -5000)), QPointF(1, 1));

    // From the bottom right the card climbs over a clock there and then over
    // the text above it; from the top it goes below what it meets.
    const QRectF bottomRight = NimboCoverBatteryCard::frame(area, {1, 0}, size);
    const QRectF clock(1200, 800, 200, 60), text(1300, 740, 140, 60);
    const QRectF moved = NimboCoverBatteryCard::avoiding(bottomRight, true, {text, clock});
    EXPECT_EQ(moved.bottom(), text.top() - 8);
    EXPECT_EQ(moved.left(), bottomRight.left());
    const QRectF topRight = NimboCoverBatteryCard::frame(area, {1, 1}, size);
    EXPECT_EQ(NimboCoverBatteryCard::avoiding(topRight, false, {QRectF(1300, 0, 100, 40)}).top(), 48);
    EXPECT_EQ(NimboCoverBatteryCard::avoiding(topRight, false, {QRectF(0, 300, 100, 40)}), topRight);
}

class BatteryCardTest : public RestControllerTest
{
protected:
    void SetUp() override
    {
        RestControllerTest::SetUp();
        power().setBattery(60);
    }
    const QUuid styleID = QUuid::createUuid();
    FakePowerSource &power() { return static_cast<FakePowerSource &>(platform.powerSource()); }
    NimboBatteryIndicator *card(quint32 display)
    {
        const NimboCoverBatteryCard *c = NimboCoverBatteryCard::existing(cover(display));
        return c && c->indicator() && c->indicator()->parentWidget() ? c->indicator() : nullptr;
    }
    void setPreferences(bool enabled, NimboRestBatteryPreferences::Visibility visibility)
    {
        NimboRestBatteryPreferences p = controller->batteryDisplayPreferences();
        p.enabled = enabled;
        p.visibility = visibility;
        controller->setBatteryDisplay(p);
    }
    void setStyleBattery(quint32 display, std::optional<bool> shows)
    {
        NimboDisplayStyleLibrary &library = controller->displayStyles();
        NimboDisplayStyle style = NimboDisplayStyleLibrary::starterStyle(NimboStyle::solid);
        style.id = styleID;
        style.name = QStringLiteral("Battery");
        style.showsBattery = shows;
        library.save(style);
        library.assign(style.id, cover(display)->displayIdentifier);
        controller->refreshBatteryIndicators();
    }
};

TEST_F(BatteryCardTest, VisibilityFollowsPreferencesStylesAndScheduledRests)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    ASSERT_TRUE(cover(first));
    EXPECT_FALSE(card(first));

    setPreferences(true, NimboRestBatteryPreferences::onBattery);
    ASSERT_TRUE(card(first));
    EXPECT_EQ(card(first)->symbolName(), QStringLiteral("battery.75"));
    // The card sits in the top-right corner of the area.
    const QRect frame(card(first)->mapToGlobal(QPoint(0, 0)), card(first)->size());
    EXPECT_EQ(frame.top(), 14);
    EXPECT_EQ(frame.right() + 1, 1920 - 24);

    // On external power with "on battery" the card goes; a style that shows
    // the battery brings it back; a scheduled rest's "off" wins over the style.
    power().setPlugged(60);
    EXPECT_FALSE(card(first));
    setStyleBattery(first, true);
    ASSERT_TRUE(card(first));
    EXPECT_EQ(card(first)->symbolName(), QStringLiteral("powerplug"));
    controller->coverLook.scheduledRestOverlays = NimboRestScheduleOverlays{.battery = false};
    controller->refreshBatteryIndicators();
    EXPECT_FALSE(card(first));
    controller->coverLook.scheduledRestOverlays.reset();

    // Switched off in the preferences, the style still shows it.
    setPreferences(false, NimboRestBatteryPreferences::always);
    EXPECT_TRUE(card(first));

    // Black screen and an online-video cover take it away.
    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    controller->applyBattery(cover(first));
    EXPECT_FALSE(card(first));
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->applyBattery(cover(first));
    EXPECT_TRUE(card(first));
    cover(first)->usesOnlineVideo = true;
    controller->applyBattery(cover(first));
    EXPECT_FALSE(card(first));
    cover(first)->usesOnlineVideo = false;

    // A desktop without a battery shows none.
    power().setDesktop();
    controller->refreshBatteryIndicators();
    EXPECT_FALSE(card(first));
}

TEST_F(BatteryCardTest, OtherCardsKeepClearOfTheBatteryCard)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    setPreferences(true, NimboRestBatteryPreferences::always);
    ASSERT_TRUE(card(first));
    const QRect frame(card(first)->mapToGlobal(QPoint(0, 0)), card(first)->size());
    EXPECT_TRUE(cover(first)->fixedArtwork().contains(frame));
    power().setDesktop();
    controller->refreshBatteryIndicators();
    ASSERT_FALSE(card(first));
    EXPECT_FALSE(cover(first)->fixedArtwork().contains(frame));
}

TEST_F(BatteryCardTest, EditingThePositionShowsASampleAndStoresTheDraggedPoint)
{
    power().setDesktop();
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    controller->positionEditor = Nimbrella::PositionEditor{NimboPositionTarget::battery, cover(first)->displayIdentifier, {}};
    controller->applyBattery(cover(first));
    NimboBatteryIndicator *shown = card(first);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->symbolName(), QStringLiteral("battery.75"));
    ASSERT_TRUE(shown->dragView());

    // Dragged far to the left and down: the point stops at the area's corner.
    shown->dragView()->beginDrag({1800, 20});
    shown->dragView()->dragTo({-4000, 4000});
    shown->dragView()->endDrag({-4000, 4000});
    const auto stored = controller->batteryDisplayPreferences().customPosition;
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QPointF(0, 0));
    const QRect frame(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    EXPECT_EQ(frame.left(), 24);
    EXPECT_EQ(frame.bottom() + 1, 1080 - 24);

    // Once the editor closes the stored point is used as it is and the card takes no clicks.
    controller->positionEditor.reset();
    power().setBattery(30);
    setPreferences(true, NimboRestBatteryPreferences::always);
    ASSERT_TRUE(card(first));
    EXPECT_FALSE(card(first)->dragView());
    EXPECT_EQ(QRect(card(first)->mapToGlobal(QPoint(0, 0)), card(first)->size()).left(), 24);
}

} // namespace
