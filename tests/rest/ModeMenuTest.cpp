// The mode submenu: custom modes with their summaries and commands, the
// built-in rows' state, key equivalents, the picker's place, and the mode's
// keep-awake hold through the platform.
#include "rest/ModesTestSupport.h"

#include "main/shell/Localization.h"

#include "main/rest/NimboRestSceneMenuSummary.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/fake/FakePowerAssertions.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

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
        for (qsizetype i = controller->statusMenu()->items().builtInModeMenuCount; i < actions.size(); ++i) {
            // A mode's summary is one view; its lines are read as a screen reader reads them.
            const auto *view = qobject_cast<QWidgetAction *>(actions.at(i));
            if (const auto *summary = view ? qobject_cast<NimboRestSceneMenuSummary *>(view->defaultWidget()) : nullptr)
                texts << summary->lines();
            else
                texts << (actions.at(i)->isSeparator() ? QStringLiteral("-") : actions.at(i)->text().trimmed());
        }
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
    // The keypad's 1 (code 83) is not the top row's 1.
    controller->hotKeys.insert("mode.meeting", {7, {83, 0x1000}});
    controller->refreshMenu();
    EXPECT_EQ(meeting->shortcut(), QKeySequence(Qt::CTRL | Qt::KeypadModifier | Qt::Key_1));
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

// The summary under a custom mode is one view of a fixed width: display
// names and styles in two columns, the note below, all in small grey text,
// read by assistive tools as one text.
TEST_F(ModeMenu, ACustomModesSummaryIsOneViewOfTwoColumnsAndANote)
{
    NimboRestScene::Policy quiet;
    quiet.pausesReminders = true;
    saveScene("Focus", {{first, calmStyle}, {second, calmStyle}}, quiet);
    controller->refreshMenu();
    QList<NimboRestSceneMenuSummary *> views;
    for (QAction *action : modeMenu()->actions())
        if (auto *view = qobject_cast<QWidgetAction *>(action))
            if (auto *summary = qobject_cast<NimboRestSceneMenuSummary *>(view->defaultWidget()))
                views << summary;
    ASSERT_EQ(views.size(), 1);
    NimboRestSceneMenuSummary *summary = views.first();
    EXPECT_EQ(summary->width(), 318);
    EXPECT_TRUE(summary->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a click goes to the menu item";
    EXPECT_FALSE(summary->isEnabled()) << "secondary text";

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(summary);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->text(QAccessible::Name), summary->lines().join(QLatin1Char('\n')));
    EXPECT_EQ(summary->lines().last(), L("暂停提醒"));
}

TEST(ModeMenuSummary, MeasuresItsRowsAndNote)
{
    struct Label
    {
        QRect frame;
        int pixels;
    };
    auto labels = [](const NimboRestSceneMenuSummary &view) {
        QList<Label> found;
        for (const QLabel *label : view.findChildren<QLabel *>())
            found.append({label->geometry(), label->font().pixelSize()});
        return found;
    };
    // Nothing: 4 high, no labels.
    const NimboRestSceneMenuSummary empty({}, std::nullopt);
    EXPECT_EQ(empty.size(), QSize(318, 4));
    EXPECT_TRUE(labels(empty).isEmpty());

    // A note alone is 11 points, above a bottom margin of 4.
    const NimboRestSceneMenuSummary noteOnly({}, QStringLiteral("Pauses reminders"));
    const QList<Label> alone = labels(noteOnly);
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone.first().pixels, 11);
    EXPECT_EQ(alone.first().frame.x(), 45);
    EXPECT_EQ(alone.first().frame.width(), 261);
    EXPECT_GE(alone.first().frame.height(), 14);
    EXPECT_EQ(noteOnly.height(), alone.first().frame.height() + 4);

    // A style that wraps makes its row taller; the display name stays on its first line.
    const QString longStyle = QStringLiteral("A style with a name long enough to wrap onto a second line");
    const QString longNote = QStringLiteral("Pauses reminders, timed rests and mode rules, and a note long enough to wrap");
    const NimboRestSceneMenuSummary view({{QStringLiteral("Built-in"), QStringLiteral("Calm")},
                                          {QStringLiteral("DELL U2720Q"), longStyle}},
                                         longNote);
    QList<Label> found = labels(view);
    ASSERT_EQ(found.size(), 5);
    std::sort(found.begin(), found.end(), [](const Label &a, const Label &b) {
        return std::pair(a.frame.y(), a.frame.x()) < std::pair(b.frame.y(), b.frame.x());
    });
    // First row: 15 high, at the top.
    EXPECT_EQ(found.at(0).frame, QRect(45, 0, 108, 15));
    EXPECT_EQ(found.at(1).frame, QRect(167, 0, 139, 15));
    // Second row: taller, its display label at its top.
    EXPECT_EQ(found.at(2).frame, QRect(45, 15, 108, 15));
    EXPECT_EQ(found.at(3).frame.topLeft(), QPoint(167, 15));
    EXPECT_GT(found.at(3).frame.height(), 15);
    EXPECT_EQ(found.at(3).pixels, 11);
    // The note: 10 points with rows, 3 below the rows, 6 above the bottom.
    EXPECT_EQ(found.at(4).pixels, 10);
    EXPECT_EQ(found.at(4).frame.y(), 15 + found.at(3).frame.height() + 3);
    EXPECT_GT(found.at(4).frame.height(), 14) << "the note wraps";
    EXPECT_EQ(view.height(), found.at(4).frame.bottom() + 1 + 6);
}
