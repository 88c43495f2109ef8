// The mode submenu: custom modes with their summaries and commands, the
// built-in rows' state, key equivalents, the picker's place, and the mode's
// keep-awake hold through the platform.
#include "rest/ModesTestSupport.h"

#include "main/shell/Localization.h"

#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/fake/FakePowerAssertions.h"

#include <QAction>
#include <QMenu>

namespace {

using Detail = Nimbrella::ModeDisplayDetail;

class ModeMenu : public ModesControllerTest
{
protected:
    void SetUp() override
    {
        ModesControllerTest::SetUp();
        controller->installStatusMenu();
    }
    QMenu *modeMenu() { return controller->statusMenu()->items().restScenesItem->menu(); }
    // The texts after the built-in rows; separators as "-".
    QStringList customPart()
    {
        controller->refreshMenu();
        QStringList texts;
        const QList<QAction *> actions = modeMenu()->actions();
        for (qsizetype i = controller->statusMenu()->items().builtInModeMenuCount; i < actions.size(); ++i)
            texts << (actions.at(i)->isSeparator() ? QStringLiteral("-") : actions.at(i)->text().trimmed());
        return texts;
    }
    QAction *item(const QString &text)
    {
        for (QAction *action : modeMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    FakePowerAssertions &assertions() { return static_cast<FakePowerAssertions &>(platform.powerAssertions()); }
};

Detail connected(const QString &name, const QString &style, bool builtIn = false)
{
    return {name, name, style, builtIn, true};
}

} // namespace

TEST_F(ModeMenu, WithoutCustomModesOnlyTheCommandsFollowOneSeparator)
{
    EXPECT_EQ(customPart(), QStringList({"-", L("创建模式…"), L("管理模式") + "…", L("设置模式切换规则…")}));
    EXPECT_TRUE(item(L("创建模式…"))->isEnabled());

    // No display: nothing to create a mode for, and no black screen.
    displays().removeDisplay(first);
    displays().removeDisplay(second);
    controller->refreshMenu();
    EXPECT_FALSE(item(L("创建模式…"))->isEnabled());
    EXPECT_FALSE(controller->statusMenu()->items().modeMenuItems.value(NimboStatusMenuState::OperationMode::blackScreen)->isEnabled());
}

TEST_F(ModeMenu, CustomModesListTheirSummaryAndActiveState)
{
    NimboRestScene::Policy quiet;
    quiet.pausesReminders = true;
    const NimboRestScene focus = saveScene("Focus", {{first, calmStyle}, {second, calmStyle}}, quiet);
    const NimboRestScene gone = saveScene("Gone", {{first, darkStyle}});
    controller->displayStyles().remove(darkStyle);
    const QStringList texts = customPart();
    const int focusRow = int(texts.indexOf("Focus"));
    ASSERT_GE(focusRow, 0);
    // The built-in display stands alone; the note carries the behaviour.
    EXPECT_TRUE(texts.at(focusRow + 1).endsWith(QStringLiteral(" · Calm")));
    EXPECT_TRUE(texts.at(focusRow + 2).endsWith(QStringLiteral(" · Calm")));
    EXPECT_EQ(texts.at(focusRow + 3), L("暂停提醒"));
    EXPECT_TRUE(item("Focus")->isEnabled());
    EXPECT_FALSE(item("Focus")->isChecked());
    // A mode whose style went is listed, disabled, with the reason.
    EXPECT_FALSE(item("Gone")->isEnabled());
    EXPECT_EQ(texts.at(texts.indexOf("Gone") + 3), L("方案中的样式已删除，请编辑方案。"));
    EXPECT_TRUE(item("Gone")->toolTip().endsWith(L("方案中的样式已删除，请编辑方案。")));

    ASSERT_TRUE(controller->startRestSceneIfAvailable(focus).isSuccess());
    customPart();
    EXPECT_TRUE(item("Focus")->isChecked());
    // With a custom mode in force no built-in mode is ticked, and daily reads as a way back.
    const auto &builtIn = controller->statusMenu()->items().modeMenuItems;
    for (QAction *row : builtIn)
        EXPECT_FALSE(row->isChecked());
    EXPECT_EQ(builtIn.value(NimboStatusMenuState::OperationMode::daily)->text(), L("恢复日常模式"));

    // Choosing a mode from the menu enters it once the menu has closed.
    controller->exitCustomMode();
    customPart();
    item("Focus")->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->activeRestScene);
    EXPECT_EQ(controller->activeRestScene->id, focus.id);
    (void)gone;
}

TEST_F(ModeMenu, SummaryRowsGroupNeighboursAndShowAtMostThree)
{
    struct Case
    {
        QList<Detail> details;
        QList<std::pair<QString, QString>> rows;
    };
    const QList<Case> cases{
        // Two external neighbours with one style share a row; a third starts a new one.
        {{connected("A", "Calm"), connected("B", "Calm"), connected("C", "Calm")}, {{"A and B", "Calm"}, {"C", "Calm"}}},
        // The built-in display is always a row of its own.
        {{connected("内建屏", "Calm", true), connected("B", "Calm")}, {{"内建屏", "Calm"}, {"B", "Calm"}}},
        // Different styles never share.
        {{connected("A", "Calm"), connected("B", "Dark")}, {{"A", "Calm"}, {"B", "Dark"}}},
        // Only the first three connected ones; disconnected ones are left out.
        {{{"X (not connected)", "X", "Calm", false, false}, connected("A", "1"), connected("B", "2"), connected("C", "3"),
          connected("D", "4")},
         {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
    };
    for (const Case &c : cases) {
        const auto rows = Nimbrella::modeSummaryRows(c.details);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.at(i).second, c.rows.at(i).second);
            // The list formatter's joining word follows the language; the names stay in order.
            if (c.rows.at(i).first.contains(" and ")) {
                EXPECT_TRUE(rows.at(i).first.startsWith("A")) << rows.at(i).first.toStdString();
                EXPECT_TRUE(rows.at(i).first.endsWith("B")) << rows.at(i).first.toStdString();
            } else {
                EXPECT_EQ(rows.at(i).first, c.rows.at(i).first);
            }
        }
    }
}

TEST_F(ModeMenu, FiveConnectedDisplaysNoteTheTwoNotShown)
{
    displays().addDisplay(QStringLiteral("Third"), QSize(1280, 1024));
    displays().addDisplay(QStringLiteral("Fourth"), QSize(1280, 1024));
    displays().addDisplay(QStringLiteral("Fifth"), QSize(1280, 1024));
    saveScene("Wide", {{first, calmStyle}});
    EXPECT_TRUE(customPart().contains(L("另有 %@ 台", "2")));
}

TEST_F(ModeMenu, KeyEquivalentsFollowRegisteredModeShortcuts)
{
    const NimboRestScene focus = saveScene("Focus", {{first, calmStyle}});
    controller->hotKeys.clear();
    // Control and option on the meeting item; M is key code 46.
    controller->hotKeys.insert("mode.meeting", {7, {46, 0x1000 | 0x0800}});
    controller->hotKeys.insert("mode." + NimboRestScene::uuidString(focus.id), {8, {46, 0x0100}});
    controller->refreshMenu();
    QAction *meeting = controller->statusMenu()->items().modeMenuItems.value(NimboStatusMenuState::OperationMode::meeting);
    EXPECT_EQ(meeting->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    EXPECT_EQ(item("Focus")->shortcut(), QKeySequence(Qt::META | Qt::Key_M));
    controller->hotKeys.clear();
    controller->refreshMenu();
    EXPECT_TRUE(meeting->shortcut().isEmpty());
}

TEST_F(ModeMenu, PickerOpensUnderTheIconAndStaysInsideTheScreen)
{
    const QRectF visible(0, 30, 1920, 1050);
    struct Case
    {
        std::optional<QRectF> icon;
        double width;
        QPointF anchor;
    };
    const QList<Case> cases{
        {QRectF(1500, 0, 24, 24), 300, {1224, 34}},   // right edges line up, 4 below the icon
        {QRectF(1900, 0, 24, 24), 300, {1612, 34}},   // kept 8 inside the right edge
        {std::nullopt, 300, {1612, 34}},              // no icon: the visible frame's top right
        {QRectF(10, 0, 24, 24), 300, {8, 34}},        // never closer than 8 to the left edge
    };
    for (const Case &c : cases)
        EXPECT_EQ(Nimbrella::modeMenuAnchor(visible, c.icon, c.width), c.anchor);
}

TEST_F(ModeMenu, PickerShowsNothingWhileLockedOrAlreadyOpen)
{
    session().lockScreen();
    controller->openModeMenu();
    EXPECT_FALSE(controller->isModeMenuOpen);
    session().unlockScreen();
    controller->isModeMenuOpen = true;
    controller->openModeMenu(); // would block in exec() if it went on
    EXPECT_TRUE(controller->isModeMenuOpen);
    controller->isModeMenuOpen = false;
}

TEST_F(ModeMenu, KeepAwakeModeHoldsOnePlatformAssertion)
{
    NimboRestScene::Policy awake;
    awake.keepsMacAwake = true;
    const NimboRestScene a = saveScene("A", {{first, calmStyle}}, awake);
    const NimboRestScene plain = saveScene("Plain", {{first, darkStyle}});
    ASSERT_TRUE(controller->startRestSceneIfAvailable(a).isSuccess());
    // The rest's own power hold is another one.
    auto modeHolds = [this] {
        QList<FakePowerAssertions::Held> held;
        for (const auto &h : assertions().held())
            if (h.name == "Nimbrella — Custom Mode")
                held << h;
        return held;
    };
    ASSERT_EQ(modeHolds().size(), 1);
    EXPECT_EQ(modeHolds().first().kind, PowerAssertions::Kind::preventIdleSystemSleep);
    ASSERT_TRUE(controller->startRestSceneIfAvailable(plain).isSuccess());
    EXPECT_TRUE(modeHolds().isEmpty());

    // A refused assertion keeps the mode out.
    assertions().setRefusing(true);
    EXPECT_EQ(controller->startRestSceneIfAvailable(a).code(), "power_unavailable");
    EXPECT_EQ(controller->activeRestScene->id, plain.id);
}

TEST_F(ModeMenu, ModeShortcutIdentifiersIncludeEachCustomMode)
{
    const NimboRestScene a = saveScene("A", {{first, calmStyle}});
    const NimboRestScene b = saveScene("B", {{second, calmStyle}});
    EXPECT_EQ(controller->modeShortcutIDs(),
              QStringList({"mode.picker", "mode.daily", "mode.meeting", "mode.black_screen",
                           "mode." + NimboRestScene::uuidString(a.id), "mode." + NimboRestScene::uuidString(b.id)}));
}

TEST_F(ModeMenu, NoItemOfRestsModesOrRestPowerWaitsForItsCommand)
{
    controller->applicationDidFinishLaunching();
    controller->refreshMenu();
    QStringList waiting;
    for (const NimboStatusMenu::UnboundItem &unbound : controller->statusMenu()->unboundItems())
        if (unbound.owner == QLatin1String("rest sessions and custom modes")
            || unbound.owner == QLatin1String("rest scenes and power"))
            waiting << unbound.path;
    EXPECT_TRUE(waiting.isEmpty()) << waiting.join(QStringLiteral(", ")).toStdString();
}
